// The apply engine under load with every thread the drivers start: the worker and dispatchers
// write shipped models while their devices are unplugged and plugged back on the window's
// thread, the fan's keep-alive thread runs on the virtual clock and the JX mouse's service
// thread waits for input. The ThreadSanitizer build runs it too.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/texts.h"
#include "catalogue/catalogue.h"
#include "catalogue/profile.h"
#include "catalogue/sensors.h"
#include "devices/device_blocks.h"
#include "emulated_hid_system.h"
#include "emulation_file.h"
#include "log_capture.h"
#include "mainwnd/apply_flow.h"
#include "mainwnd/device_row.h"
#include "platform/clock.h"
#include "platform/hid_system.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "test_support.h"

namespace vundro {
namespace {

constexpr WindowHandle kOwner = 0x99;

class View : public DeviceRowView {
 public:
  bool PlaceIcon(int, const Rect32&, const std::string&, const std::string&) override { return true; }
  void HideIcon(int) override {}
  bool IsIconSelected(int slot) override { return slot == selected; }
  void SetIconSelected(int slot, bool on) override {
    if (on)
      selected = slot;
    else if (selected == slot)
      selected = -1;
  }
  void RunExitCommand() override { ++exits; }
  WindowHandle OwnerWindow() override { return kOwner; }
  int selected = -1;
  int exits = 0;
};

// The record the system hands the window for an arrival or removal.
std::vector<uint8_t> Record(const std::string& path) {
  const std::u16string wide = Utf8ToUtf16(path);
  std::vector<uint8_t> record(kDeviceRecordPathOffset + (wide.size() + 1) * 2, 0);
  const uint32_t size = static_cast<uint32_t>(record.size());
  std::memcpy(record.data(), &size, 4);
  std::memcpy(record.data() + kDeviceRecordTypeOffset, &kDbtDevTypDeviceInterface, 4);
  std::memcpy(record.data() + kDeviceRecordPathOffset, wide.data(), wide.size() * 2);
  return record;
}

TEST(ApplyLoadTest, AppliesWhileDevicesComeAndGoWithEveryDriverThread) {
  BuildSensorTables();
  gVar.OnlyShow.clear();
  gVar.ExitOnPlugOut = 0;
  const std::string programDir = test::ProgramDir();
  VirtualClock clock;
  ScopedClock useClock(clock);
  RecordingUi ui;
  ui.foundWindow = 0x4242;  // the progress dialog
  ScopedUi useUi(ui);
  test::LogCapture log;
  emu::EmulatedHidSystem hid;
  ScopedHidSystem useHid(hid);
  std::vector<emu::DeviceEvent> events;
  std::mutex eventsMutex;
  hid.SetDeviceEventCallback([&](const emu::DeviceEvent& e) {
    std::lock_guard lock(eventsMutex);
    events.push_back(e);
  });

  const char* const models[] = {"ms/VM200/VM200.ini", "ms/QRNM2207/QRNM2207.ini", "kb/VK61/VK61.ini",
                                "kb/VK100/VK100.ini", "fan/VF120/VF120.ini"};
  CSupportDevList list;
  std::string emulation;
  for (size_t i = 0; i < std::size(models); ++i) {
    const std::string file = std::string("Dev/") + models[i];
    emulation += Format("[Device%zu]\nDefinition=%s\n", i + 1, file.c_str());
    const DefinitionReader reader = file.find("/ms/") != std::string::npos   ? ReadMouseIni
                                    : file.find("/kb/") != std::string::npos ? ReadKeyboardIni
                                                                             : ReadFanIni;
    reader(test::ProgramPath(file), list);
  }
  ASSERT_EQ(list.GetCount(), 5);
  test::TempDir dir;
  ASSERT_TRUE(emu::LoadEmulationFile(hid, dir.Write("emu.ini", emulation), programDir).empty());
  const std::vector<std::shared_ptr<emu::EmulatedDevice>> devices = hid.Devices();
  ASSERT_EQ(devices.size(), 5u);

  auto profile = NewProfile();
  InitProfile(profile.get(), "Load");
  SetSyncDefaults(profile.get());
  ProfileStore.SetCurrent(ProfileStore.Append(std::move(profile)));
  StartApplyThread(kOwner);
  View view;
  {
    DeviceRow row(view, list, ProfileStore);
    ASSERT_EQ(row.DetectDevices(), 5);
    for (DeviceDefinition* d : list.Items()) {
      EnsureDeviceProfile(d, ProfileStore);
      row.CreatePageForDev(d);  // starts the JX mouse's service thread
    }
    row.LayoutDeviceIcons(0, -1);
    const auto deliver = [&] {
      std::vector<emu::DeviceEvent> pending;
      {
        std::lock_guard lock(eventsMutex);
        pending.swap(events);
      }
      for (const emu::DeviceEvent& e : pending) {
        const std::vector<uint8_t> record = Record(e.usbPath);
        row.OnDeviceChange(e.arrival ? kDbtDeviceArrival : kDbtDeviceRemoveComplete, record.data(), record.size());
      }
    };

    constexpr int kRounds = 150;
    int started = 0;
    for (int round = 0; round < kRounds; ++round) {
      // An apply runs (the previous one may still be running: then this request starts nothing)
      // while two devices go and come back.
      if (StartApplyDispatch(row.ShownDefinitions(), list, APPLY_LED)) ++started;
      for (int k = 0; k < 2; ++k) {
        const auto& device = devices[static_cast<size_t>(round + k * 3) % devices.size()];
        hid.Unplug(device);
        deliver();
        clock.Advance(700);  // the keep-alive and the dispatcher's pauses move on
        hid.Plug(device);
        deliver();
      }
      if (round % 4 == 3) JoinApplyDispatchers();
    }
    JoinApplyDispatchers();
    EXPECT_GE(started, kRounds / 4);

    // Afterwards every device is present again and one more apply writes each of them.
    for (DeviceDefinition* d : list.Items()) EXPECT_EQ(d->bPresent, 1) << d->Name;
    std::map<std::string, int> before;
    for (const auto& device : devices) before[device->name()] = device->ReportCount();
    ASSERT_TRUE(StartApplyDispatch(row.ShownDefinitions(), list, APPLY_LED));
    JoinApplyDispatchers();
    for (const auto& device : devices) EXPECT_GT(device->ReportCount(), before[device->name()]) << device->name();
    EXPECT_TRUE(log.Contains("CDevJXMS_8948::ServiceThread start"));
    int keepAlives = 0;
    for (const emu::TraceEntry& t : hid.Find("Vundro Breeze VF120")->Trace())
      if (t.kind == emu::TraceKind::kWrite && t.data.size() > 6 && t.data[5] == 0x10) ++keepAlives;
    EXPECT_GT(keepAlives, 0);
  }
  EndApplyThread();
  list.RemoveAll();  // stops the drivers and their threads
  ProfileStore.RemoveAll();
  EXPECT_EQ(hid.OpenHandleCount(), 0);
  EXPECT_EQ(hid.OpenEventCount(), 0);
  EXPECT_EQ(view.exits, 0);
}

}  // namespace
}  // namespace vundro
