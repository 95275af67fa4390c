// WM_DEVICECHANGE records handed to the device row (which takes the path out of the record and
// the VID and PID out of the path), with four shipped models in the catalogue and attached to
// the emulated HID system. First byte: bit 0 arrival or removal; bit 1 set, the rest is the
// whole record; clear, the rest is a device path put into a well-formed record.
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "catalogue/catalogue.h"
#include "catalogue/profile.h"
#include "catalogue/sensors.h"
#include "emulated_hid_system.h"
#include "emulation_file.h"
#include "fuzz_support.h"
#include "mainwnd/device_row.h"
#include "platform/text.h"

using namespace vundro;

namespace {

class View : public DeviceRowView {
 public:
  bool PlaceIcon(int, const Rect32&, const std::string&, const std::string&) override { return true; }
  void HideIcon(int) override {}
  bool IsIconSelected(int slot) override { return slot == selected; }
  void SetIconSelected(int slot, bool on) override { selected = on ? slot : -1; }
  void RunExitCommand() override {}
  WindowHandle OwnerWindow() override { return 0x4242; }
  int selected = -1;
};

std::vector<uint8_t> Record(const std::string& path) {
  const std::u16string wide = Utf8ToUtf16(path);
  std::vector<uint8_t> record(kDeviceRecordPathOffset + (wide.size() + 1) * 2, 0);
  const uint32_t recordSize = static_cast<uint32_t>(record.size());
  std::memcpy(record.data(), &recordSize, 4);
  std::memcpy(record.data() + kDeviceRecordTypeOffset, &kDbtDevTypDeviceInterface, 4);
  std::memcpy(record.data() + kDeviceRecordPathOffset, wide.data(), wide.size() * 2);
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::DefinitionEnvironment env;
  const std::string programDir = VUNDRO_PROGRAM_ASSETS "/";
  CSupportDevList list;
  ReadMouseIni(programDir + "Dev/ms/QRNM2207/QRNM2207.ini", list);
  ReadKeyboardIni(programDir + "Dev/kb/VK61/VK61.ini", list);
  ReadKeyboardIni(programDir + "Dev/kb/VK100/VK100.ini", list);
  ReadFanIni(programDir + "Dev/fan/VF120/VF120.ini", list);
  emu::EmulatedHidSystem hid;
  ScopedHidSystem useHid(hid);
  const std::string emulation = fuzz::WriteScratch(
      "emu.ini",
      "[Device1]\nDefinition=Dev/ms/QRNM2207/QRNM2207.ini\n[Device2]\nDefinition=Dev/kb/VK61/VK61.ini\n"
      "[Device3]\nDefinition=Dev/kb/VK100/VK100.ini\n[Device4]\nDefinition=Dev/fan/VF120/VF120.ini\n");
  if (!emu::LoadEmulationFile(hid, emulation, programDir).empty()) std::abort();

  CProList store;
  auto profile = NewProfile();
  SetSyncDefaults(profile.get());
  store.SetCurrent(store.Append(std::move(profile)));
  View view;
  {
    DeviceRow row(view, list, store);
    row.DetectDevices();
    const unsigned event = (data[0] & 1) ? kDbtDeviceRemoveComplete : kDbtDeviceArrival;
    const std::string_view rest = fuzz::AsText(data + 1, size - 1);
    (void)ParseVidPid(std::string(rest));
    if (data[0] & 2) {
      // Exactly the bytes given, so a read past them is seen.
      std::vector<uint8_t> record(rest.begin(), rest.end());
      row.OnDeviceChange(event, record.data(), record.size());
    } else {
      const std::vector<uint8_t> record = Record(std::string(rest));
      row.OnDeviceChange(event, record.data(), record.size());
    }
  }
  list.RemoveAll();
  return 0;
}
