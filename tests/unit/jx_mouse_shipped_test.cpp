// The shipped JX mouse models against mice emulated from their own definition files, as the
// demo mode attaches them: found, given defaults and written.
#include <gtest/gtest.h>

#include "base/config.h"
#include "catalogue/catalogue.h"
#include "catalogue/profile.h"
#include "catalogue/sensors.h"
#include "devices/jx/dev_jx.h"
#include "emulation_file.h"
#include "jx_mouse_emulator.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "test_support.h"

namespace vundro {
namespace {

// Builds the path of a shipped definition under the program directory, where each model has a
// folder and an .ini of its own name: "VM300" gives Dev/ms/VM300/VM300.ini.
std::string ShippedMouse(const std::string& model) {
  return test::ProgramPath("Dev/ms/" + model + "/" + model + ".ini");
}

class ShippedJxMiceTest : public ::testing::Test {
 protected:
  // The sensor tables are built before each test body runs, ahead of any emulation file,
  // definition reading or FindDev below.
  void SetUp() override { BuildSensorTables(); }

  // Writes a one-device emulation file that points at the shipped definition and loads it into the
  // emulated HID system. It returns the loader's messages, and the tests take an empty list as a
  // clean load.
  std::vector<std::string> Emulate(const std::string& model) {
    const std::string file = dir.Write("emulation.ini", "[Device1]\nDefinition=" + ShippedMouse(model) + "\n");
    return emu::LoadEmulationFile(hid, file, dir.Dir());
  }

  test::TempDir dir;
  emu::EmulatedHidSystem hid;
  // Each scope member follows the object it installs, so it is built after that object and
  // destroyed before it: hid, clock and ui outlive their installation.
  ScopedHidSystem hidScope{hid};
  VirtualClock clock;
  ScopedClock clockScope{clock};
  RecordingUi ui;
  ScopedUi uiScope{ui};
  // Collects the definitions that ReadMouseIni reads; GetTail gives the one read last.
  CSupportDevList list;
};

TEST_F(ShippedJxMiceTest, WiredMiceAreFoundAndWritten) {
  struct Case {
    const char* model;
    int variant;
  };
  // Each shipped wired model with the JX variant its definition gives, checked on both the
  // emulator and the definition read by the driver.
  for (const Case& c : {Case{"VM200", 2}, Case{"VM300", 3}, Case{"VM400", 4}}) {
    SCOPED_TRACE(c.model);
    ASSERT_TRUE(Emulate(c.model).empty());
    // The last attached device is the one just emulated, because every pass unplugs its mouse at
    // the end.
    auto mouse = std::dynamic_pointer_cast<emu::JxMouseEmulator>(hid.Devices().back());
    ASSERT_NE(mouse, nullptr);
    EXPECT_EQ(mouse->variant(), c.variant);
    ReadMouseIni(ShippedMouse(c.model), list);
    DeviceDefinition* def = list.GetTail();
    // The emulator and the definition must agree on the variant; otherwise the report shapes below
    // would differ.
    ASSERT_EQ(def->JxVariant(), c.variant);

    CDevJXMS_8948 driver(def);
    // FindDev returns how many matching devices it found, so exactly one plugged mouse gives 1.
    ASSERT_EQ(driver.FindDev(), 1);
    std::unique_ptr<Profile> profile = NewProfile();
    DeviceProfile& slot = profile->devices[0];
    driver.LoadDefault(&slot);
    // The slot takes VID, PID and DevCode from the definition so that ApplySetting accepts it as
    // this device's slot; a DevCode that differs makes the apply fail before any report is sent.
    slot.VID = def->VID;
    slot.PID = def->PID;
    std::copy(std::begin(def->DevCode), std::end(def->DevCode), slot.DevCode);
    const emu::JxSettingsBlock before = mouse->Block(0);
    // APPLY_RESET makes the apply write the block of every mode, not only the current one.
    ASSERT_EQ(driver.ApplySetting(profile.get(), 0, 1067, APPLY_LED | APPLY_RESET), 1);

    const int modes = def->pCaps->mouse.MDNUM;
    // Under reset one settings block is written per mode, so the count equals MDNUM.
    EXPECT_EQ(mouse->BlocksWritten(), modes);
    // The effect code written is looked up in the definition's effect table through mode 0's
    // current effect.
    const uint8_t effectId = static_cast<uint8_t>(def->pCaps->mouse.effects[slot.modes[0].nCurEffect].effectCode);
    // Variant 4 gets its block back unchanged; the other variants put the current effect's code at
    // byte 0x2D of the block.
    if (c.variant == 4)
      EXPECT_EQ(mouse->Block(0), before);
    else
      EXPECT_EQ(mouse->Block(0)[0x2D], effectId);
    // gtest builds the streamed message only when the check fails, so Calls()[0] is read only when
    // a call exists.
    EXPECT_TRUE(ui.Calls().empty()) << ui.Calls()[0].text;
    // Unplugging keeps the next pass's FindDev to one device and makes Devices().back() the next
    // mouse.
    hid.Unplug(mouse);
  }
}

TEST_F(ShippedJxMiceTest, TheEmulationFileSetsSensorAndMode) {
  // The VM300 entry overrides its sensor code and mode, and the VW500 entry keeps the values its
  // own definition gives.
  const std::string file =
      dir.Write("emulation.ini", "[Device1]\nDefinition=" + ShippedMouse("VM300") +
                                     "\nSensorCode=10\nMode=3\n[Device2]\nDefinition=" + ShippedMouse("VW500") + "\n");
  EXPECT_EQ(emu::LoadEmulationFile(hid, file, dir.Dir()), std::vector<std::string>{});
  ASSERT_EQ(hid.Devices().size(), 2u);
  auto mouse = std::dynamic_pointer_cast<emu::JxMouseEmulator>(hid.Devices()[0]);
  ASSERT_NE(mouse, nullptr);
  EXPECT_EQ(mouse->Mode(), 3);
  // The sensor code sits at byte 1 of the current mode's block; mode 3 is block 2, since modes
  // count from 1 and blocks from 0.
  EXPECT_EQ(mouse->Block(2)[1], 10);
  // One state line per device, in the order attached; the 2.4 GHz mouse adds receiver, online and
  // online-check fields that the wired one lacks.
  EXPECT_EQ(hid.StateText(),
            "JX wired mouse    Vundro Glide VM300 [VID_258A&PID_0035] plugged in: effect 3, colours #D0F51A #3F6489 "
            "#AED3F8 #1D4267 #8CB1D6 #FB2045 #6A8FB4, speed 70, mode 3, sensor code 10, effects by mode 1 2 3, "
            "0 settings blocks written\n"
            "JX 2.4 GHz mouse  Vundro Air VW500 [VID_258A&PID_002F] plugged in: receiver, mouse online, effect 2, "
            "colour #668BB0, brightness 4, mode 2, sensor code 17, effects by mode 1 2 3, 0 settings blocks written, "
            "0 online checks\n");
}

}  // namespace
}  // namespace vundro
