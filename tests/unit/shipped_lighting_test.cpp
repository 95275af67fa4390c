// The shipped MS2 mouse and Sonix and Wismicro keyboards, attached from an emulation file: each
// driver finds its emulator, fills the device's block and writes the defaults.
#include <gtest/gtest.h>

#include "base/config.h"
#include "catalogue/catalogue.h"
#include "catalogue/profile.h"
#include "catalogue/sensors.h"
#include "devices/device_blocks.h"
#include "devices/init_hid_dev.h"
#include "emulation_file.h"
#include "log_capture.h"
#include "ms2_emulator.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "sonix_emulator.h"
#include "test_support.h"
#include "wismicro_emulator.h"

namespace vundro {
namespace {

TEST(ShippedLightingTest, DefaultsReachTheEmulatedDevices) {
  BuildSensorTables();
  gVar.OnlyShow.clear();
  const std::string programDir = test::ProgramDir();
  RecordingUi ui;
  ScopedUi useUi(ui);
  test::LogCapture log;
  VirtualClock clock;
  ScopedClock useClock(clock);
  CSupportDevList list;
  ScanDefinitions(programDir, list);

  test::TempDir dir;
  const std::string file = dir.Write("demo.ini",
                                     "[Device1]\nDefinition=Dev/ms/QRNM2207/QRNM2207.ini\n"
                                     "[Device2]\nDefinition=Dev/kb/VK61/VK61.ini\n"
                                     "[Device3]\nDefinition=Dev/kb/VK100/VK100.ini\n");
  emu::EmulatedHidSystem hid;
  ScopedHidSystem useHid(hid);
  ASSERT_TRUE(emu::LoadEmulationFile(hid, file, programDir).empty());

  CProList store;
  auto owned = NewProfile();
  SetSyncDefaults(owned.get());
  Profile* profile = store.Append(std::move(owned));
  store.SetCurrent(profile);
  ProfileStore.SetCurrent(profile);  // the Sonix keyboard writes the store's current choice
  int found = 0;
  for (DeviceDefinition* d : list.Items()) {
    if (!hid.Find(d->Name)) continue;
    CHidDev* driver = InitHidDev(d);
    ASSERT_NE(driver, nullptr) << d->Name;
    ASSERT_EQ(driver->FindDev(), 1) << d->Name;
    EnsureDeviceProfile(d, store);
    EXPECT_EQ(driver->ApplySetting(profile, 0, 1067, APPLY_LED), 1) << d->Name;
    ++found;
  }
  ProfileStore.SetCurrent(nullptr);
  EXPECT_EQ(found, 3);

  const auto* mouse = dynamic_cast<emu::MS2Emulator*>(hid.Find("QRNM2207").get());
  ASSERT_NE(mouse, nullptr);
  EXPECT_TRUE(mouse->initialised());
  EXPECT_EQ(mouse->effect(), 1);  // DefEffect 1

  const auto* sonix = dynamic_cast<emu::SonixEmulator*>(hid.Find("Vundro Strike VK61").get());
  ASSERT_NE(sonix, nullptr);
  // Shared choice 0: speed choice 1 gives SpeedHW[SyncSpeed[1]] = 8, brightness choice 2 LightHW[4] = 16.
  EXPECT_EQ(sonix->DescribeState(),
            "record 1: full colour 1 light 16 speed 8; record 5: colour #FF0000 full colour 1 light 16 speed 16 "
            "(1 writes)");

  const auto* wismicro = dynamic_cast<emu::WismicroEmulator*>(hid.Find("Vundro Strike VK100").get());
  ASSERT_NE(wismicro, nullptr);
  // Effect 1 of the definition: speed level 2, brightness level 4, option A 1.
  EXPECT_EQ(wismicro->DescribeState(), "effect 1, colour #000000, speed 3, brightness 5, direction 3");
  list.RemoveAll();
}

}  // namespace
}  // namespace vundro
