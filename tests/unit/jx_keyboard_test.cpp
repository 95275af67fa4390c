// The JX keyboard driver with the shipped model: present without an interface, given the
// definition's defaults, applied without a report.
#include <gtest/gtest.h>

#include <cstring>

#include "catalogue/catalogue.h"
#include "catalogue/sensors.h"
#include "devices/jx/dev_jx.h"
#include "emulation_file.h"
#include "jx24g_emulator.h"
#include "jx_keyboard_emulator.h"
#include "shipped_device_fixture.h"
#include "test_support.h"

namespace vundro {
namespace {

// Each test starts from the shipped VK80 definition, read through the keyboard reader; the def,
// block, profile, hid and log used below are the fixture's.
class JxKeyboardTest : public test::ShippedDeviceTest {
 protected:
  void SetUp() override { LoadModel(ReadKeyboardIni, "Dev/kb/VK80/VK80.ini"); }
};

// The driver reports the keyboard present and succeeds at attaching and stopping, yet opens no
// handle and no event on the emulated system.
TEST_F(JxKeyboardTest, IsPresentWithoutAHandle) {
  CDevJXKB_816 kb(def);
  EXPECT_EQ(kb.FindDev(), 1);
  EXPECT_EQ(kb.GetDevHandle(), 0u);
  EXPECT_EQ(hid.OpenHandleCount(), 0);
  EXPECT_EQ(kb.AttachWnd(0x10), 1);
  EXPECT_EQ(kb.StopDev(), 1);
  EXPECT_EQ(hid.OpenEventCount(), 0);
}

TEST_F(JxKeyboardTest, DefaultsFillTheFirstModeOnly) {
  const KeyboardCaps& caps = def->pCaps->keyboard;
  // What an earlier profile left behind.
  block->nCurMode = 3;
  for (ModeSettings& mode : block->modes) {
    mode.nCurEffect = 9;
    mode.keys[5].function = 0xDEAD;
    mode.effects[1].nSpeed = 7;
  }
  block->nUseCount = 4;

  CDevJXKB_816 kb(def);
  kb.LoadDefault(block);
  EXPECT_EQ(block->nCurMode, 0);
  EXPECT_EQ(block->nUseCount, 4);
  EXPECT_EQ(block->VID, 0x258A);
  const ModeSettings& mode = block->modes[0];
  // The nonzero first key rules out a pass where both the key table and the caps are all zero.
  EXPECT_EQ(std::memcmp(mode.keys, caps.keys, 6864), 0);
  EXPECT_NE(mode.keys[0].function, 0u);
  EXPECT_EQ(mode.nCurEffect, 4);
  // Stops here if the shipped model has fewer than 14 effects, so the loop below cannot pass over
  // an empty list.
  ASSERT_GE(caps.EffectNum, 14);
  for (int i = 0; i < caps.EffectNum; ++i) {
    SCOPED_TRACE(i);
    const LedEffectDef& d = caps.effects[i];
    const LedEffect& e = mode.effects[i];
    // Taken as they stand: 0x80 stays 0x80.
    EXPECT_EQ(e.nSpeed, d.defSpeed);
    EXPECT_EQ(e.nLight, d.defLight);
    EXPECT_EQ(e.nOptionA, d.optionA);
    EXPECT_EQ(e.nOptionB, d.optionB);
    EXPECT_EQ(e.nColorNum, d.colorCount);
    // One mask bit per colour, from bit 0: a count of 1 gives 0x1, a count of 3 gives 0x7.
    EXPECT_EQ(e.dwColorMask, (1u << d.colorCount) - 1);
    EXPECT_EQ(e.clrColors[0], d.colors[0]);
  }
  // VK80's own entries: position 1 at the highest speed code, position 4 one white colour.
  EXPECT_EQ(mode.effects[1].nLight, 0x80);
  EXPECT_EQ(mode.effects[4].nOptionB, 1);
  EXPECT_EQ(mode.effects[4].clrColors[0], 0xFFFFFFu);
  EXPECT_EQ(mode.effects[4].dwColorMask, 1u);

  // Value-initialised, so every byte of modes 1 onward must be zero: the 9, 0xDEAD and 7 written
  // above are gone.
  static const ModeSettings kEmpty{};
  for (int m = 1; m < kModeCount; ++m) EXPECT_EQ(std::memcmp(&block->modes[m], &kEmpty, sizeof kEmpty), 0) << m;
}

TEST_F(JxKeyboardTest, ApplySendsNothing) {
  CDevJXKB_816 kb(def);
  kb.LoadDefault(block);
  EXPECT_EQ(kb.ApplySetting(profile.get(), 0, 1067, APPLY_LED | APPLY_RESET), 1);
  // APPLY_RESET is logged but leaves the reset flag at 0.
  EXPECT_EQ(kb.m_nResetFlag, 0);
  for (const char* line : {"Apply_JX816: VID=258A PID=0049", "hWnd=0", "Apply Reset..."})
    EXPECT_TRUE(log.Contains(line)) << line;
  // Flags do not matter to it.
  EXPECT_EQ(kb.ApplySetting(profile.get(), 0, 1067, 0), 1);
  // A profile without the keyboard's block.
  block->VID = block->PID = 0;
  // With VID and PID zero the profile holds no block for the keyboard, and the apply fails.
  EXPECT_EQ(kb.ApplySetting(profile.get(), 0, 1067, APPLY_LED), 0);
}

TEST_F(JxKeyboardTest, TheEmulationFileAttachesTheKeyboardAndAnOfflineMouse) {
  test::TempDir dir;
  const std::string programDir = test::ProgramDir();
  const std::string file = dir.Write("emulation.ini",
                                     "[Device1]\nDefinition=Dev/kb/VK80/VK80.ini\n"
                                     "[Device2]\nDefinition=Dev/ms/VW500/VW500.ini\nOffline=1\n");
  // The empty list means the file loaded with nothing reported; the devices are then added in the
  // file's order.
  ASSERT_EQ(emu::LoadEmulationFile(hid, file, programDir), std::vector<std::string>{});
  ASSERT_EQ(hid.Devices().size(), 2u);
  // The cast checks that each definition chose the right emulator type.
  auto keyboard = std::dynamic_pointer_cast<emu::JxKeyboardEmulator>(hid.Devices()[0]);
  ASSERT_NE(keyboard, nullptr);
  EXPECT_TRUE(keyboard->interfaces().empty());
  auto mouse = std::dynamic_pointer_cast<emu::Jx24gEmulator>(hid.Devices()[1]);
  ASSERT_NE(mouse, nullptr);
  EXPECT_EQ(mouse->pid(), 0x002F);
  EXPECT_EQ(mouse->variant(), 5);
  EXPECT_EQ(hid.StateText(),
            "JX keyboard       Vundro Strike VK80 [VID_258A&PID_0049] plugged in: no interface, nothing received\n"
            "JX 2.4 GHz mouse  Vundro Air VW500 [VID_258A&PID_002F] plugged in: receiver, mouse offline, effect 2, "
            "colour #668BB0, brightness 4, mode 2, sensor code 17, effects by mode 1 2 3, 0 settings blocks written, "
            "0 online checks\n");

  // The shipped mouse is found behind its receiver, but the apply stops at the link.
  CSupportDevList mice;
  BuildSensorTables();
  ReadMouseIni(programDir + "Dev" + kPathSep + "ms" + kPathSep + "VW500" + kPathSep + "VW500.ini", mice);
  DeviceDefinition* vw500 = mice.GetTail();
  // The online check state is shared between drivers. Resetting it makes the first apply ask the
  // link, and the reset at the end keeps this test's timing out of later tests.
  ResetJx24gOnlineCheck();
  CDevJXMS_8948 driver(vw500);
  ASSERT_EQ(driver.FindDev(), 1);
  DeviceProfile& slot = profile->devices[3];
  // Gives the slot the definition's leading 8 bytes, as the mouse tests do, so the apply finds a
  // block for this mouse.
  std::memcpy(&slot, vw500, 8);
  driver.LoadDefault(&slot);
  EXPECT_EQ(driver.ApplySetting(profile.get(), 0, 1067, APPLY_LED), 0);
  ASSERT_EQ(ui.Calls().size(), 1u);
  EXPECT_EQ(ui.Calls()[0].text, "The mouse is now offline, please move or power on the mouse.");
  mouse->SetOffline(false);
  // A failed check is not remembered, so this apply asks the link again, finds the mouse online
  // and writes one block.
  EXPECT_EQ(driver.ApplySetting(profile.get(), 0, 1067, APPLY_LED), 1);
  EXPECT_EQ(mouse->BlocksWritten(), 1);
  EXPECT_EQ(mouse->Block(1)[0x90], 0xA5);
  ResetJx24gOnlineCheck();
}

}  // namespace
}  // namespace vundro
