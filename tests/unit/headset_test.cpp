// The headset driver through the LED library, against the emulated headset.
#include <gtest/gtest.h>

#include <array>

#include "devices/headset/dev_headset.h"
#include "emulation_file.h"
#include "fan_emulator.h"
#include "headset_emulator.h"
#include "q714led.h"
#include "shipped_device_fixture.h"
#include "test_support.h"

namespace vundro {
namespace {

// Loads the VH70 model, adds a HeadsetEmulator for it and fills the profile's sync effects with
// their defaults; the driver reaches the headset through the Q714 library.
class HeadsetTest : public test::ShippedDeviceTest {
 protected:
  void SetUp() override {
    LoadModel(ReadHeadsetIni, "Dev/headset/VH70/VH70.ini");
    headset = std::make_shared<emu::HeadsetEmulator>(def->VID, def->PID, def->Name);
    hid.Add(headset);
    driver = std::make_unique<CDevHeadset>(def);
    SetSyncDefaults(profile.get());
  }
  // The library lets go of the headset while this test's system is still in force.
  void TearDown() override {
    // The library keeps its handle open until it is released here; only after that can the
    // open-handle count be 0.
    SetQ714HidAccess(nullptr);
    EXPECT_EQ(hid.OpenHandleCount(), 0);
    ShippedDeviceTest::TearDown();
  }
  int Apply(int choice) {
    // The sync choice selects which profile->sync entry the apply sends.
    profile->nSyncChoice = choice;
    return driver->ApplySetting(profile.get(), 0, 1067, APPLY_LED);
  }

  std::shared_ptr<emu::HeadsetEmulator> headset;
  std::unique_ptr<CDevHeadset> driver;
};

TEST_F(HeadsetTest, FindDevKeepsTheLibrarysCount) {
  EXPECT_EQ(driver->FindDev(), 1);
  // The handle value is the library's device count, 1, rather than a system handle.
  EXPECT_EQ(driver->GetDevHandle(), 1u);
  EXPECT_TRUE(log.Contains("CDevHeadset::FindHIDDevice = 1"));
  hid.Unplug(headset);
  EXPECT_EQ(driver->FindDev(), 0);
  EXPECT_EQ(driver->GetDevHandle(), 0u);
}

TEST_F(HeadsetTest, ChoicesBecomeModeColoursAndFeature) {
  ASSERT_EQ(driver->FindDev(), 1);
  struct Case {
    int choice;
    int mode;
    int colorReports;
  };
  // Choice 0 gives mode 4, 1 gives 1, 2 gives 2 and 3 gives 0. Every apply sends one mode report
  // and one feature report, and only choices 1 and 2 send a colour report.
  for (const Case& c : {Case{0, 4, 0}, Case{1, 1, 1}, Case{2, 2, 1}, Case{3, 0, 0}}) {
    SCOPED_TRACE(c.choice);
    const auto before = headset->lighting();
    EXPECT_EQ(Apply(c.choice), 1);
    const auto l = headset->lighting();
    EXPECT_EQ(l.mode, c.mode);
    EXPECT_EQ(l.apply, 1);
    EXPECT_EQ(l.modeReports - before.modeReports, 1);
    EXPECT_EQ(l.colorReports - before.colorReports, c.colorReports);
    EXPECT_EQ(l.featureReports - before.featureReports, 1);
  }
  // Defaults: speed choice 1, brightness choice 2.
  EXPECT_EQ(headset->lighting().speed, 2);
  EXPECT_EQ(headset->lighting().brightness, 6);
  EXPECT_TRUE(log.Contains("CDevHeadset: mode=0, light=6, speed=2, color=0000ff"));
  EXPECT_TRUE(log.Contains("CDevHeadset::ApplySetting: VID=3A2D PID=6018 Name=Vundro Echo VH70"));
  EXPECT_FALSE(log.Contains("hWnd=0"));
  const std::vector<uint32_t> pauses = clock.Pauses();
  // The four applies record eight pauses between them.
  EXPECT_EQ(pauses.size(), 8u);
}

TEST_F(HeadsetTest, ColoursAreInvertedFourBitAndOnlyFiveGo) {
  ASSERT_EQ(driver->FindDev(), 1);
  SyncEffect& e = profile->sync[1];
  e.nSpeed = 2;
  e.nLight = 1;
  // Component 0xFF becomes 0, 0x0F becomes 15, 0x80 becomes 7.
  e.clrColors[0] = 0x800FFF;
  EXPECT_EQ(Apply(1), 1);
  const auto l = headset->lighting();
  // There are seven colour slots of three values each, components taken low byte first; the first
  // slot comes from clrColors[0] and the next four from the defaults.
  const std::array<int, 21> expected = {0,  15, 7,             // 0x800FFF
                                        0,  7,  15,            // 0x0080FF orange
                                        0,  0,  15,            // 0x00FFFF yellow
                                        15, 0,  15,            // 0x00FF00 green
                                        15, 0,  0,             // 0xFFFF00 cyan
                                        0,  0,  0,  0, 0, 0};  // colours 6 and 7 stay 0
  EXPECT_EQ(l.colors, expected);
  // Speed choice 2 is sent as 3, and brightness choice 1 as 4.
  EXPECT_EQ(l.speed, 3);
  EXPECT_EQ(l.brightness, 4);

  // Choice 2 passes the first colour only.
  profile->sync[2].clrColors[0] = 0x00FF00;
  EXPECT_EQ(Apply(2), 1);
  const std::array<int, 21> single = {15, 0, 15};
  EXPECT_EQ(headset->lighting().colors, single);
}

TEST_F(HeadsetTest, FailedCallsEndTheApplyUnlessGoWithNoDev) {
  ASSERT_EQ(driver->FindDev(), 1);
  // The mode report fails first, so the apply stops before the colour; only that one report
  // reaches the headset.
  headset->faults.failAfterReports = 0;
  EXPECT_EQ(Apply(1), 0);
  EXPECT_TRUE(log.Contains("SetQ714LedMode failed"));
  EXPECT_FALSE(log.Contains("SetQ714LedColor failed"));
  EXPECT_EQ(headset->ReportCount(), 1);

  // With GoWithNoDev set, each of the three library calls fails and is logged, and the apply still
  // returns 1.
  gVar.GoWithNoDev = 1;
  log.Clear();
  EXPECT_EQ(Apply(1), 1);
  EXPECT_TRUE(log.Contains("SetQ714LedMode failed"));
  EXPECT_TRUE(log.Contains("SetQ714LedColor failed"));
  EXPECT_TRUE(log.Contains("SetQ714LedFeature failed"));
}

TEST_F(HeadsetTest, NoBlockOrAChoiceOutsideTheTablesSendsNothing) {
  ASSERT_EQ(driver->FindDev(), 1);
  EXPECT_EQ(driver->ApplySetting(nullptr, 0, 1067, APPLY_LED), 0);
  // Choice 4 is outside the sync tables, so 0 is returned and no report is sent.
  EXPECT_EQ(Apply(4), 0);
  EXPECT_EQ(headset->ReportCount(), 0);
  // A speed choice outside the table is refused by the library.
  profile->sync[0].nSpeed = 3;
  EXPECT_EQ(Apply(0), 0);
  EXPECT_TRUE(log.Contains("SetQ714LedFeature failed"));
}

TEST_F(HeadsetTest, ShippedModelsComeFromAnEmulationFile) {
  test::TempDir dir;
  // One definition uses backslashes and the other forward slashes; both resolve against the
  // program directory, and the devices are created in file order.
  const std::string file = dir.Write("demo.ini",
                                     "[Device1]\nDefinition=Dev\\fan\\VF120\\VF120.ini\n"
                                     "[Device2]\nDefinition=Dev/headset/VH70/VH70.ini\n");
  const std::string programDir = test::ProgramDir();
  emu::EmulatedHidSystem demo;
  ScopedHidSystem scoped(demo);
  // An empty result means every entry loaded.
  EXPECT_TRUE(emu::LoadEmulationFile(demo, file, programDir).empty());
  ASSERT_EQ(demo.Devices().size(), 2u);
  EXPECT_NE(std::dynamic_pointer_cast<emu::FanEmulator>(demo.Devices()[0]), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<emu::HeadsetEmulator>(demo.Devices()[1]), nullptr);

  // The driver and library find the headset through the demo system while scoped lives.
  EXPECT_EQ(driver->FindDev(), 1);
  EXPECT_EQ(Apply(2), 1);
  EXPECT_NE(demo.StateText().find("headset           Vundro Echo VH70 [VID_3A2D&PID_6018] plugged in: mode 2, "
                                  "colour #FF0000 (sent 0,15,15), brightness 6, speed 2"),
            std::string::npos)
      << demo.StateText();
  // The library is released while the demo system is still in force.
  SetQ714HidAccess(nullptr);
}

TEST(Q714Library, RejectsValuesOutsideItsRanges) {
  // Without a headset every call fails; the ranges are checked before anything is sent.
  const int bad[21] = {16};
  EXPECT_EQ(SetQ714LedColor(bad), 0);
  EXPECT_EQ(SetQ714LedColor(nullptr), 0);
  EXPECT_EQ(SetQ714LedMode(5, 1), 0);
  EXPECT_EQ(SetQ714LedFeature(7, 0, 0), 0);
}

}  // namespace
}  // namespace vundro
