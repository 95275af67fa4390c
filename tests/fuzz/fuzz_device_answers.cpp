// What a device answers, as each driver reads it: a shipped model is found, given its defaults
// and written, against its family's emulator whose answers the input rewrites. The first byte
// picks the model; the rest is consumed as the driver calls: for every report call one control
// byte (fail the call, keep the emulator's answer, or answer with the next input bytes instead),
// and before detection whether each interface's product string is replaced. JX mice also run
// their service thread, which gets input reports from the input.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "catalogue/catalogue.h"
#include "catalogue/profile.h"
#include "catalogue/sensors.h"
#include "devices/device_blocks.h"
#include "devices/hid_dev.h"
#include "devices/init_hid_dev.h"
#include "emulated_device.h"
#include "emulated_hid_system.h"
#include "emulation_file.h"
#include "fuzz_support.h"

using namespace vundro;

namespace {

struct Model {
  DefinitionReader reader;
  const char* file;  // below the program folder
  bool jxMouse;
};
const Model kModels[] = {
    {ReadMouseIni, "Dev/ms/VM200/VM200.ini", true},        {ReadMouseIni, "Dev/ms/VM300/VM300.ini", true},
    {ReadMouseIni, "Dev/ms/VM400/VM400.ini", true},        {ReadMouseIni, "Dev/ms/VW500/VW500.ini", true},
    {ReadMouseIni, "Dev/ms/QRNM2207/QRNM2207.ini", false}, {ReadKeyboardIni, "Dev/kb/VK61/VK61.ini", false},
    {ReadKeyboardIni, "Dev/kb/VK100/VK100.ini", false},    {ReadFanIni, "Dev/fan/VF120/VF120.ini", false},
};
constexpr size_t kModelCount = sizeof kModels / sizeof kModels[0];

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  size_t Take(uint8_t* out, size_t n) {
    const size_t got = std::min(n, size_ - pos_);
    std::memcpy(out, data_ + pos_, got);
    pos_ += got;
    return got;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The family's emulator behind a device whose answers the input decides. Called with the
// system locked, like every hook.
class AnswerDevice : public emu::EmulatedDevice {
 public:
  AnswerDevice(std::shared_ptr<emu::EmulatedDevice> inner, Input& input)
      : EmulatedDevice(inner->vid(), inner->pid(), inner->name()), inner_(std::move(inner)), input_(input) {
    for (emu::InterfaceSpec spec : inner_->interfaces()) {
      if (input_.Byte() & 1) {
        char product[16] = {};
        spec.product.assign(product, input_.Take(reinterpret_cast<uint8_t*>(product), input_.Byte() % sizeof product));
      }
      AddInterface(spec);
    }
  }
  bool OnSetFeature(int i, const uint8_t* data, size_t length) override {
    const bool ok = inner_->OnSetFeature(i, data, length);
    return Control(i, ok);
  }
  bool OnWrite(int i, const uint8_t* data, size_t length) override {
    const bool ok = inner_->OnWrite(i, data, length);
    return Control(i, ok);
  }
  bool OnGetFeature(int i, uint8_t* data, size_t length) override {
    const uint8_t c = input_.Byte();
    bool ok = inner_->OnGetFeature(i, data, length);
    if (c % 4 == 1) return false;
    // Replaces the answer after the report ID, or only its first bytes.
    if (c % 4 == 2) input_.Take(data + 1, length - 1);
    if (c % 4 == 3) input_.Take(data + 1, std::min<size_t>(length - 1, c >> 2));
    return ok || c % 4 >= 2;
  }

 private:
  // After a report is taken: maybe fail it, maybe queue an input report on some interface.
  bool Control(int, bool ok) {
    const uint8_t c = input_.Byte();
    if (c & 0x10) {
      const int target = (c >> 5) % static_cast<int>(interfaces().size());
      const int length = interfaces()[static_cast<size_t>(target)].inputLength;
      if (length > 0) {
        std::vector<uint8_t> report(static_cast<size_t>(length), 0);
        input_.Take(report.data(), report.size());
        PushInputLocked(target, std::move(report));
      }
    }
    if (c % 4 == 1) return false;
    if (c % 4 == 2) return true;
    return ok;
  }
  std::shared_ptr<emu::EmulatedDevice> inner_;
  Input& input_;
};

const emu::EmulatedDeviceConfig& ConfigOf(size_t model) {
  static std::vector<emu::EmulatedDeviceConfig> configs = [] {
    std::vector<emu::EmulatedDeviceConfig> all;
    for (const Model& m : kModels) {
      const std::string path =
          fuzz::WriteScratch("emu/model.ini", std::string("[Device1]\nDefinition=") + m.file + "\n");
      emu::EmulationConfig config = emu::ReadEmulationFile(path, VUNDRO_PROGRAM_ASSETS "/");
      if (config.devices.size() != 1) std::abort();
      all.push_back(config.devices[0]);
    }
    return all;
  }();
  return configs[model];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::DefinitionEnvironment env;
  gVar.GoWithNoDev = 0;
  const size_t modelIndex = data[0] % kModelCount;
  const Model& model = kModels[modelIndex];
  Input input(data + 1, size - 1);

  std::string problem;
  std::shared_ptr<emu::EmulatedDevice> inner = emu::CreateDeviceEmulator(ConfigOf(modelIndex), &problem);
  if (!inner) std::abort();
  emu::EmulatedHidSystem hid;
  ScopedHidSystem useHid(hid);
  hid.Add(std::make_shared<AnswerDevice>(inner, input));

  CSupportDevList list;
  model.reader(std::string(VUNDRO_PROGRAM_ASSETS "/") + model.file, list);
  if (list.GetCount() != 1) std::abort();
  DeviceDefinition* def = list.GetTail();
  CProList store;
  auto owned = NewProfile();
  SetSyncDefaults(owned.get());
  Profile* profile = store.Append(std::move(owned));
  store.SetCurrent(profile);
  ProfileStore.SetCurrent(profile);  // the Sonix keyboard writes the store's current choice
  CHidDev* driver = InitHidDev(def);
  if (!driver) std::abort();
  if (driver->FindDev() == 1) {
    const bool thread = model.jxMouse && (input.Byte() & 1);
    if (thread) driver->AttachWnd(0x4242);
    EnsureDeviceProfile(def, store);
    const uint32_t flags = (input.Byte() & 1) ? APPLY_LED | APPLY_RESET : APPLY_LED;
    driver->ApplySetting(profile, 0, 1067, flags);
    if (thread) driver->StopDev();
  }
  driver->CloseDev();
  ProfileStore.SetCurrent(nullptr);
  list.RemoveAll();
  return 0;
}
