/*
 * Checks the shared apply steps through a probe driver whose whole job is one output report.
 * ApplySession looks up the profile block that matches the driver's definition, logs the device
 * line, handles the progress window and the reset flag, and decides through GoOnAfterFailure
 * whether a failed write ends the apply. Before each test the fixture plugs one emulated device
 * with a vendor output interface into a scoped HID system and opens it. The headset driver's
 * LoadDefault is checked on its own.
 */
#include "devices/apply_steps.h"

#include <gtest/gtest.h>

#include "base/config.h"
#include "catalogue/definition.h"
#include "catalogue/profile.h"
#include "devices/headset/dev_headset.h"
#include "devices/hid_access.h"
#include "emulated_hid_system.h"
#include "log_capture.h"
#include "platform/ui.h"

namespace vundro {
namespace {

// A driver whose work is one output report, built on the shared steps.
class CDevProbe : public CHidDev {
 public:
  explicit CDevProbe(DeviceDefinition* definition) : m_pDefinition(definition) {}
  // Returns 0 when no profile block matches the definition. Otherwise, with APPLY_LED, it writes
  // the same 8-byte report twice, with byte 1 taken from mode 0's current effect (5 in the
  // fixture), and a failed write returns 0 unless the session lets the apply go on.
  int ApplySetting(Profile* profile, WindowHandle progress, unsigned, uint32_t flags) override {
    ApplySession apply(*this, m_pDefinition, {"CDevProbe::ApplySetting"}, profile, progress, flags);
    if (!apply.block()) return 0;
    // Copied while the session is alive, so the tests can see that APPLY_RESET sets the flag for
    // the work and that the flag is back to 0 afterwards.
    resetSeen = m_nResetFlag;
    if (apply.lighting()) {
      uint8_t report[8] = {0, static_cast<uint8_t>(apply.block()->modes[0].nCurEffect)};
      if (!GetHidSystem().Write(m_hDevice, report, sizeof report) && !apply.GoOnAfterFailure()) return 0;
      if (!GetHidSystem().Write(m_hDevice, report, sizeof report) && !apply.GoOnAfterFailure()) return 0;
    }
    return 1;
  }
  HidHandle m_hDevice = 0;
  DeviceDefinition* m_pDefinition;
  int resetSeen = -1;
};

class ApplyStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    def.VID = 0x1A2C;
    def.PID = 0x0001;
    def.DevCode[0] = 7;
    def.Name = "Probe";
    profile = NewProfile();
    // Slot 3 rather than slot 0, and the tests still find it: the session matches the block by
    // VID, PID and DevCode.
    DeviceProfile& slot = profile->devices[3];
    slot.VID = def.VID;
    slot.PID = def.PID;
    slot.DevCode[0] = 7;
    slot.modes[0].nCurEffect = 5;
    device = std::make_shared<emu::EmulatedDevice>(def.VID, def.PID, "probe");
    AddOutputInterface();
    hid.Add(device);
    // Opens the interface by its lower-case VID/PID text, usage page 0xFF01 and usage 1, with
    // read-write access; a 0 handle fails the setup before any test body runs.
    driver.m_hDevice =
        FindHidInterface(&driver, nullptr, "VID_1a2c&PID_0001", 0xFF01, 1, nullptr, 0, kHidAccessReadWrite, 0);
    ASSERT_NE(driver.m_hDevice, 0u);
  }
  void TearDown() override {
    hid.Close(driver.m_hDevice);
    // GoWithNoDev is global configuration, so it is put back to 0 to keep the failure test's
    // setting out of later tests.
    gVar.GoWithNoDev = 0;
  }
  void AddOutputInterface() {
    emu::InterfaceSpec spec;
    spec.usagePage = 0xFF01;
    spec.usage = 1;
    spec.outputLength = 8;
    device->AddInterface(spec);
  }

  DeviceDefinition def;
  std::unique_ptr<Profile> profile;
  emu::EmulatedHidSystem hid;
  // Declared after hid, so the scoped system is installed once hid exists and is removed before
  // hid is destroyed.
  ScopedHidSystem scope{hid};
  std::shared_ptr<emu::EmulatedDevice> device;
  CDevProbe driver{&def};
  test::LogCapture log;
};

TEST_F(ApplyStepsTest, DeviceWithoutBlockGetsNothing) {
  for (Profile* p : {static_cast<Profile*>(nullptr), profile.get()}) {
    if (p) p->devices[3].DevCode[0] = 8;  // another model with the same VID and PID
    log.Clear();
    // Both the missing profile and the mismatching DevCode give 0, no report, a cleared reset flag
    // and only the identity line in the log.
    EXPECT_EQ(driver.ApplySetting(p, 0, 1067, APPLY_LED | APPLY_RESET), 0);
    EXPECT_EQ(device->ReportCount(), 0);
    EXPECT_EQ(driver.m_nResetFlag, 0);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"CDevProbe::ApplySetting: VID=1A2C PID=0001 Name=Probe"});
  }
}

TEST_F(ApplyStepsTest, WithoutProgressWindowLogsAndStillWrites) {
  EXPECT_EQ(driver.ApplySetting(profile.get(), 0, 1067, APPLY_LED), 1);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"CDevProbe::ApplySetting: VID=1A2C PID=0001 Name=Probe", "hWnd=0"}));
  ASSERT_EQ(device->Trace().size(), 2u);
  EXPECT_EQ(device->Trace()[0].data[1], 5);
  EXPECT_EQ(driver.resetSeen, 0);

  // A reset is noted for the work and undone at the end; without APPLY_LED nothing is written.
  log.Clear();
  EXPECT_EQ(driver.ApplySetting(profile.get(), 0, 1067, APPLY_RESET), 1);
  EXPECT_EQ(driver.resetSeen, 1);
  EXPECT_EQ(driver.m_nResetFlag, 0);
  EXPECT_TRUE(log.Contains("Apply Reset..."));
  EXPECT_EQ(device->ReportCount(), 2);

  // A progress window that exists is taken without the line.
  RecordingUi ui;
  ScopedUi useUi(ui);
  log.Clear();
  EXPECT_EQ(driver.ApplySetting(profile.get(), 0x55, 1067, APPLY_LED), 1);
  EXPECT_FALSE(log.Contains("hWnd=0"));
}

TEST_F(ApplyStepsTest, FailedStepEndsTheApplyUnlessGoWithNoDev) {
  // The first write fails. The emulator still counts it, so the count is 1, and the second write
  // is never tried because the apply returns.
  device->faults.failAfterReports = 0;
  EXPECT_EQ(driver.ApplySetting(profile.get(), 0, 1067, APPLY_LED | APPLY_RESET), 0);
  EXPECT_EQ(device->ReportCount(), 1);
  EXPECT_EQ(driver.m_nResetFlag, 0);
  gVar.GoWithNoDev = 1;
  // With GoWithNoDev both writes are tried after a failure, taking the count from 1 to 3, and the
  // apply reports success.
  EXPECT_EQ(driver.ApplySetting(profile.get(), 0, 1067, APPLY_LED), 1);
  EXPECT_EQ(device->ReportCount(), 3);
}

TEST(LoadDefaultTest, ClearingKeepsIdentityModeAndUseCount) {
  auto profile = NewProfile();
  DeviceProfile& block = profile->devices[0];
  block.VID = 0x1234;
  block.nCurMode = 2;
  block.modes[0].nCurEffect = 3;
  block.modes[4].nDpiLevelNum = 6;
  block.nUseCount = 9;
  block.reserved[0] = 1;
  DeviceDefinition def;
  CDevHeadset headset(&def);
  // Zeroes the mode data (effects, DPI levels) but keeps the VID, the current mode, the use count
  // and the reserved bytes; the later call with a null block is expected to return quietly.
  headset.LoadDefault(&block);
  EXPECT_EQ(block.VID, 0x1234);
  EXPECT_EQ(block.nCurMode, 2);
  EXPECT_EQ(block.modes[0].nCurEffect, 0);
  EXPECT_EQ(block.modes[4].nDpiLevelNum, 0);
  EXPECT_EQ(block.nUseCount, 9);
  EXPECT_EQ(block.reserved[0], 1);
  headset.LoadDefault(nullptr);
}

}  // namespace
}  // namespace vundro
