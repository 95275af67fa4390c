/*
 * Tests for the keyboard, fan and headset definition readers. Each test passes ini text to the
 * fixture's Read with one reader function, then checks the resulting DeviceDefinition and its caps
 * block, together with the message boxes that the fixture's ui recorded. The keyboard tests cover
 * defaults, the [KBKEY] key table and its checks, Gaoshou groups, the UnRectKey outline, and the
 * JX-only LedOpt and [FN] handling. The fan and headset tests cover the effect tables and which
 * keys each reader ignores.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/keyboard.h"
#include "definition_fixture.h"
#include "platform/text.h"

namespace vundro {
namespace {

using KeyboardTest = test::DefinitionTest;
using FanHeadsetTest = test::DefinitionTest;

// DevFlag 655360 is 10 << 16, the same shift FanEffectTables uses to put a family number into
// DevFlag. These two headers are the only [OPT] difference between the non-JX and JX keyboard
// tests.
constexpr const char* kSonix = "[OPT]\nDevNo=3A2D,3010\nDevFlag=655360\n";
constexpr const char* kJxKb = "[OPT]\nDevNo=258A,49\nDevFlag=2\n";

// Builds one line per key number with the same value, so KeyLines(1, 3, "x") gives
// "K1=x\nK2=x\nK3=x\n".
std::string KeyLines(int first, int last, const char* value) {
  std::string s;
  for (int n = first; n <= last; ++n) s += Format("K%d=%s\n", n, value);
  return s;
}

// With only the [OPT] header, every keyboard field takes its built-in default and no message box
// appears.
TEST_F(KeyboardTest, MissingKeysGiveTheDefaults) {
  const DeviceDefinition* d = Read(ReadKeyboardIni, kSonix);
  const KeyboardCaps& kb = d->pCaps->keyboard;
  EXPECT_EQ(d->DevType, kDevTypeKeyboard);
  EXPECT_EQ(d->pCaps->header.MacroBufferSize, 512);
  EXPECT_EQ(kb.clrKeyOv, 0xFFFFFFu);
  EXPECT_EQ(kb.clrKeyDn, 0xFFFFFFu);
  EXPECT_EQ(kb.clrKeyHasFunc, 0x1D45E8u);
  EXPECT_EQ(kb.clrGaoshou, 0xFFFFFFu);
  EXPECT_EQ(std::vector<int>(kb.Navi, kb.Navi + 8), (std::vector<int>{322, 14, 130, 140, 100, 150, 0, 0}));
  EXPECT_EQ(kb.rcKB.left, 330);
  EXPECT_EQ(kb.rcKB.bottom, 422);
  EXPECT_EQ(kb.ShowEffect, 65535);
  EXPECT_EQ(kb.SyncKB, 1);
  EXPECT_EQ(kb.GaoshouIndex, 255);
  EXPECT_EQ(kb.GaoshouGroupNum, 5);
  EXPECT_EQ(kb.keyCount, 0);
  EXPECT_EQ(kb.EffectNum, 0);
  EXPECT_EQ(kb.SpeedNum, 0);  // levels are made up for JX family keyboards only
  EXPECT_TRUE(ui.Boxes().empty());
}

// Shows how given keys are parsed. rcKB's last two values are added to its first two, so
// 10,20,300,100 gives right 10 + 300 = 310 and bottom 20 + 100 = 120. Colour and Navi values that
// are not given become 0. GaoshouKey values are read as hex.
TEST_F(KeyboardTest, GivenKeysAreRead) {
  const KeyboardCaps& kb =
      Read(ReadKeyboardIni, std::string(kSonix) +
                                "clrKeyOv=255,0,0\nclrKeyDn=0,255\nrcKB=10,20,300,100\nNavi=5\nShowEffect=1\n"
                                "SyncKB=0\nGaoshouIndex=2\nGaoshouGroupNum=2\nclrGaoshou=0,0,255\n"
                                "GaoshouKey1=1A,1B,FF\nGaoshouKey2=2\nGaoshouKey3=3\n"
                                "SpeedNum=5\nSpeedUI=1,2,3,4,5\nSpeedHW=2,4,6,8,10\n")
          ->pCaps->keyboard;
  EXPECT_EQ(kb.clrKeyOv, Rgb(255, 0, 0));
  EXPECT_EQ(kb.clrKeyDn, Rgb(0, 255, 0));
  EXPECT_EQ(kb.rcKB.left, 10);
  EXPECT_EQ(kb.rcKB.top, 20);
  EXPECT_EQ(kb.rcKB.right, 310);
  EXPECT_EQ(kb.rcKB.bottom, 120);
  EXPECT_EQ(std::vector<int>(kb.Navi, kb.Navi + 3), (std::vector<int>{5, 0, 0}));
  EXPECT_EQ(kb.SyncKB, 0);
  EXPECT_EQ(kb.GaoshouIndex, 2);
  EXPECT_EQ(kb.clrGaoshou, Rgb(0, 0, 255));
  EXPECT_EQ(kb.GaoshouKeys[0][1], 0x1B);
  EXPECT_EQ(kb.GaoshouKeys[0][2], 0xFF);
  EXPECT_EQ(kb.GaoshouKeys[1][0], 2);
  EXPECT_EQ(kb.GaoshouKeys[2][0], 0);  // only the given number of groups
  EXPECT_EQ(kb.SpeedNum, 5);
  EXPECT_EQ(kb.SpeedHW[4], 10);
}

// GaoshouGroupNum bounds how many GaoshouKey lines are read. 0 reads none, and 200 is cut to 10.
// GaoshouKey10=10 is read as hex, giving 0x10.
TEST_F(KeyboardTest, GaoshouGroups) {
  const KeyboardCaps& none =
      Read(ReadKeyboardIni, std::string(kSonix) + "GaoshouGroupNum=0\nGaoshouKey1=5\n")->pCaps->keyboard;
  EXPECT_EQ(none.GaoshouGroupNum, 0);
  EXPECT_EQ(none.GaoshouKeys[0][0], 0);
  // More groups than the block holds: ten are read, the rest of the block is untouched.
  std::string body = std::string(kSonix) + "GaoshouGroupNum=200\nclrGaoshou=1,2,3\n";
  for (int g = 1; g <= 12; ++g) body += Format("GaoshouKey%d=%d\n", g, g);
  const KeyboardCaps& many = Read(ReadKeyboardIni, body)->pCaps->keyboard;
  EXPECT_EQ(many.GaoshouGroupNum, 10);
  EXPECT_EQ(many.GaoshouKeys[9][0], 0x10);
  EXPECT_EQ(many.clrGaoshou, Rgb(1, 2, 3));
}

// A key line's first four values are stored as the rect's left, top, right and bottom exactly as
// given, unlike rcKB. The fifth value goes into the function's top byte and the eighth into
// matrixIndex. The sixth and seventh values are read by function. With function 2, A0 and A5
// become a modifier bit plus ownModifierKey, and 4241 splits into key1 0x41 and key2 0x42. With
// function 3, the low 24 bits of the code are kept. With function 9, the seventh value becomes the
// parameter.
TEST_F(KeyboardTest, KeyTableEntries) {
  const KeyboardCaps& kb = Read(ReadKeyboardIni, std::string(kSonix) +
                                                     "[KBKEY]\n"
                                                     "K1=10,20,30,30,2,41,0,5,0\n"
                                                     "K2=10,20,30,30,2,A0,0,6,0\n"
                                                     "K3=50,20,30,30,2,A5,3,7\n"  // right Alt
                                                     "K4=90,20,30,30,3,1234567,9,8,9\n"
                                                     "K5=1,2,3,4,9,20,55,9\n"
                                                     "K6=1,2,3,4,2,4241,5,10\n")
                               ->pCaps->keyboard;
  ASSERT_EQ(kb.keyCount, 6);
  EXPECT_EQ(kb.keyRects[0].left, 10);
  EXPECT_EQ(kb.keyRects[0].top, 20);
  EXPECT_EQ(kb.keyRects[0].right, 30);
  EXPECT_EQ(kb.keyRects[0].bottom, 30);
  const KeyAssign& a = kb.keys[0];
  EXPECT_EQ(a.function, 0x02000000u);
  EXPECT_EQ(a.key1, 0x41);
  EXPECT_EQ(a.modifiers, 0);
  EXPECT_EQ(a.matrixIndex, 5);
  EXPECT_EQ(a.matrixIndex2, 0);
  EXPECT_EQ(a.fnSlot, -1);
  const KeyAssign& shift = kb.keys[1];
  EXPECT_EQ(shift.key1, 0);
  EXPECT_EQ(shift.modifiers, 0x02);
  EXPECT_EQ(shift.ownModifierKey, 16);
  EXPECT_EQ(kb.keys[2].modifiers, 0x40);  // the modifier bit replaces the given bits
  EXPECT_EQ(kb.keys[2].ownModifierKey, 165);
  EXPECT_EQ(kb.keys[3].function, 0x03234567u);
  EXPECT_EQ(kb.keys[3].parameter, 0u);
  EXPECT_EQ(kb.keys[3].matrixIndex2, 9);
  EXPECT_EQ(kb.keys[4].function, 0x09000020u);
  EXPECT_EQ(kb.keys[4].parameter, 0x55u);
  EXPECT_EQ(kb.keys[4].matrixIndex2, 0);  // value 9 not given: 0
  EXPECT_EQ(kb.keys[5].key1, 0x41);
  EXPECT_EQ(kb.keys[5].key2, 0x42);
  EXPECT_EQ(kb.keys[5].modifiers, 5);
  EXPECT_TRUE(ui.Boxes().empty());
}

// K4 is missing, so reading stops after K3 and the K5 line is never seen.
TEST_F(KeyboardTest, KeyTableEndsAtTheFirstMissingKey) {
  const KeyboardCaps& kb = Read(ReadKeyboardIni, std::string(kSonix) + "[KBKEY]\n" +
                                                     KeyLines(1, 3, "1,1,1,1,2,41,0,1") + "K5=1,1,1,1,2,41,0,9\n")
                               ->pCaps->keyboard;
  EXPECT_EQ(kb.keyCount, 3);
}

// K2 gives only two values. It takes right, key1 and matrixIndex from K1, but matrixIndex2 is 0
// rather than K1's 6. K3 stops at zz, so only its values before zz are applied.
TEST_F(KeyboardTest, MissingValuesComeFromTheKeyBefore) {
  const KeyboardCaps& kb =
      Read(ReadKeyboardIni, std::string(kSonix) + "[KBKEY]\nK1=1,2,3,4,2,41,0,5,6\nK2=7,8\nK3=9,9,9,9,2,zz,1,1\n")
          ->pCaps->keyboard;
  ASSERT_EQ(kb.keyCount, 3);
  EXPECT_EQ(kb.keyRects[1].left, 7);
  EXPECT_EQ(kb.keyRects[1].right, 3);
  EXPECT_EQ(kb.keys[1].key1, 0x41);
  EXPECT_EQ(kb.keys[1].matrixIndex, 5);
  EXPECT_EQ(kb.keys[1].matrixIndex2, 0);
  // A bad value ends the conversion; the values before it and the earlier ones count.
  EXPECT_EQ(kb.keyRects[2].left, 9);
  EXPECT_EQ(kb.keys[2].key1, 0x41);
  EXPECT_EQ(kb.keys[2].matrixIndex, 5);
  ASSERT_FALSE(ui.Calls().empty());
  EXPECT_EQ(ui.Calls()[0].text, "Data parse error!");
  EXPECT_EQ(ui.Calls()[0].caption, "Error");
}

// Matrix index 140 in K2 and matrixIndex2 132 in K4 each drop their key with a warning. K3 then
// fills slot 1, and its key1 is 0 because the dropped K2's slot was cleared.
TEST_F(KeyboardTest, WrongMatrixIndexDropsTheKeyAndFreesItsSlot) {
  const KeyboardCaps& kb = Read(ReadKeyboardIni, std::string(kSonix) +
                                                     "[KBKEY]\nK1=1,1,1,1,2,41,0,1\nK2=2,2,2,2,2,42,0,140\n"
                                                     "K3=3,3,3,3,3,43,0,3\nK4=4,4,4,4,2,44,0,4,132\n")
                               ->pCaps->keyboard;
  EXPECT_EQ(kb.keyCount, 2);
  EXPECT_EQ(kb.keyRects[1].left, 3);
  EXPECT_EQ(kb.keys[1].function, 0x03000043u);
  EXPECT_EQ(kb.keys[1].key1, 0);  // nothing left over from the dropped key
  EXPECT_EQ(kb.keys[2].function, 0u);
  EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Wrong matrix index value!", "Wrong matrix index value!"}));
  EXPECT_EQ(ui.Calls()[0].caption, "Warning");
}

// K3 and K6 share matrix index 7. The boxes name them Key2 and Key5, numbering from zero, and the
// pair is reported once from each side. K7 also uses 7 but has function 0, so it is skipped.
TEST_F(KeyboardTest, DuplicateMatrixIndexesShowBothPairs) {
  std::string keys = "[KBKEY]\n";
  for (int n = 1; n <= 6; ++n) {
    const int matrix = (n == 3 || n == 6) ? 7 : 10 + n;
    keys += Format("K%d=1,1,1,1,2,41,0,%d\n", n, matrix);
  }
  keys += "K7=1,1,1,1,0,0,0,7\n";  // no function: not compared
  Read(ReadKeyboardIni, kSonix + keys);
  EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Key2 and Key5 has the same matrix index",
                                                  "Key5 and Key2 has the same matrix index"}));
}

// 500 lines are given, but only kKeyboardKeys records are stored. Nothing spills into UnRectKey,
// which follows the table.
TEST_F(KeyboardTest, KeyTableHoldsAtMost132Records) {
  const KeyboardCaps& kb =
      Read(ReadKeyboardIni, std::string(kSonix) + "[KBKEY]\n" + KeyLines(1, 500, "1,1,1,1,1,1,0,3"))->pCaps->keyboard;
  EXPECT_EQ(kb.keyCount, kKeyboardKeys);
  EXPECT_EQ(kb.UnRectKey, 0);  // the field after the table is untouched
}

// UnRectKey is a key number followed by x,y pairs. A box appears when the last point differs from
// the first. For example, 1,1 9,1 9,9 1,2 closes on (1,2), which is not (1,1).
TEST_F(KeyboardTest, UnRectKeyOutline) {
  struct Case {
    const char* value;
    int key, points;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"40,1,1,9,1,9,9,1,1", 40, 4, {}},
      {"40,1,1,9,1,9,9,1,2", 40, 4, {"EnterPt[0]!=EnterPt[Last] "}},
      {"40,1,1,9,1,9,9,0,5,7,7", 40, 3, {"EnterPt[0]!=EnterPt[Last] "}},  // an x of 0 ends the outline
      {"40,1,1,9,1,9,9", 0, 0, {}},                                       // fewer than nine values
  };
  for (const Case& c : cases) {
    ui.Clear();
    const KeyboardCaps& kb =
        Read(ReadKeyboardIni, std::string(kSonix) + "UnRectKey=" + c.value + "\n")->pCaps->keyboard;
    EXPECT_EQ(kb.UnRectKey, c.key) << c.value;
    int points = 0;
    while (points < kUnRectPoints && kb.UnRectOutline[points].x != 0) ++points;
    EXPECT_EQ(points, c.points) << c.value;
    EXPECT_EQ(ui.Boxes(), c.boxes) << c.value;
  }
  // 24 points fit the list of 50 values but not the outline: cut at 22, before GaoshouIndex.
  std::string value = "40";
  for (int i = 1; i <= 24; ++i) value += Format(",%d,%d", i, i);
  const KeyboardCaps& kb = Read(ReadKeyboardIni, std::string(kSonix) + "UnRectKey=" + value + "\n")->pCaps->keyboard;
  EXPECT_EQ(kb.UnRectOutline[21].x, 22);
  EXPECT_EQ(kb.GaoshouIndex, 255);
}

// JX keyboards get made-up speed and light levels and 14 effects. Effects that no LedOpt key names
// keep built-in values, as positions 0, 4, 11 and 12 show. LedOpt14 sets position 13, and its hex
// D gives code 13.
TEST_F(KeyboardTest, JxKeyboardDefaultsAndLedOpt) {
  const DeviceDefinition* d =
      Read(ReadKeyboardIni, std::string(kJxKb) +
                                "LedOpt14=D,0,80,80,80,80,0\n"
                                "LedOpt2=1,2,3,4,5,6,8,1,1,1,2,2,2,3,3,3,4,4,4,5,5,5,6,6,6,7,7,7,8,8,8,9,9,9\n");
  const KeyboardCaps& kb = d->pCaps->keyboard;
  EXPECT_EQ(kb.SpeedNum, 4);
  EXPECT_EQ(std::vector<int>(kb.SpeedHW, kb.SpeedHW + 4), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(kb.LightNum, 4);
  EXPECT_EQ(kb.LightUI[3], 100);
  EXPECT_EQ(kb.EffectNum, 14);
  EXPECT_EQ(kb.effects[0].value2, 5);
  EXPECT_EQ(kb.effects[4].defSpeed, 0x80);
  EXPECT_EQ(kb.effects[4].defLight, 4);
  EXPECT_EQ(kb.effects[11].optionB, 0x80);
  EXPECT_EQ(kb.effects[12].effectCode, 12);
  EXPECT_EQ(kb.effects[12].colors[9], 0xFA8000u);
  EXPECT_EQ(kb.effects[13].effectCode, 13);
  // 32 values at most: eight colours, the ninth colour keeps the default.
  EXPECT_EQ(kb.effects[1].colors[7], Rgb(8, 8, 8));
  EXPECT_EQ(kb.effects[1].colors[8], 0xFAFA00u);
}

// Slots written explicitly are reserved before free ones are handed out. So K1, which comes first
// but gives no slot, still avoids slots 0 and 2 and gets 1. Values above 47, including -1, become
// 47. [FN] lines are matched to keys[n - 1] even though K4 is absent.
TEST_F(KeyboardTest, FnSection) {
  const DeviceDefinition* d = Read(ReadKeyboardIni, std::string(kJxKb) +
                                                        "[FN]\nK1=2,A2,0\nK2=3,1E3,7,0\nK3=2,70,0,60\nK5=9,12,34,2\n"
                                                        "K6=2,41,0,-1\n");
  const KeyAssign* k = d->pCaps->keyboard.keys;
  EXPECT_EQ(k[0].fnKey, 0);
  EXPECT_EQ(k[0].fnModifiers, 0x01);
  EXPECT_EQ(k[0].fnOwnModifierKey, 17);
  EXPECT_EQ(k[0].fnFunction, 0x02000000u);
  EXPECT_EQ(k[0].fnSlot, 1);  // slots 0, 2 and 47 are taken: the smallest free one
  EXPECT_EQ(k[1].fnSlot, 0);
  EXPECT_EQ(k[1].fnFunction, 0x030000E3u);  // the code's low byte
  EXPECT_EQ(k[1].fnParameter, 7u);
  EXPECT_EQ(k[2].fnSlot, 47);
  EXPECT_EQ(k[2].fnKey, 0x70);
  EXPECT_EQ(k[3].fnSlot, -1);  // no Fn key
  EXPECT_EQ(k[4].fnSlot, 2);
  EXPECT_EQ(k[4].fnFunction, 0x09000012u);
  EXPECT_EQ(k[5].fnSlot, 47);  // -1 compared without sign
  EXPECT_EQ(NextFreeFnSlot(*d), 3);
  EXPECT_TRUE(ui.Boxes().empty());
}

// The first 64 keys take slots 0 to 63. After that, one "k>=64" box is shown for every remaining
// key position up to kKeyboardKeys, not just for the six extra lines.
TEST_F(KeyboardTest, FnSectionOfMoreThan64KeysStopsWithOneBoxPerRemainingKey) {
  const DeviceDefinition* d = Read(ReadKeyboardIni, std::string(kJxKb) + "[FN]\n" + KeyLines(1, 70, "2,41,0"));
  const KeyAssign* k = d->pCaps->keyboard.keys;
  EXPECT_EQ(k[63].fnSlot, 63);
  EXPECT_EQ(k[64].fnSlot, -1);
  EXPECT_EQ(NextFreeFnSlot(*d), -1);
  const auto boxes = ui.Boxes();
  EXPECT_EQ(boxes.size(), static_cast<size_t>(kKeyboardKeys - 64));
  EXPECT_TRUE(std::all_of(boxes.begin(), boxes.end(), [](const std::string& b) { return b == "k>=64"; }));
  EXPECT_EQ(ui.Calls()[0].caption, "Warning");
}

TEST_F(KeyboardTest, FnSlotsRunOutAtSixtyFour) {
  // 48 keys with slots 0 to 47 and 20 without: 16 get the free slots 48 to 63, the rest none.
  std::string fn = "[FN]\n";
  for (int n = 1; n <= 48; ++n) fn += Format("K%d=2,41,0,%d\n", n, n - 1);
  fn += KeyLines(49, 64, "2,42,0");
  const DeviceDefinition* d = Read(ReadKeyboardIni, std::string(kJxKb) + fn);
  const KeyAssign* k = d->pCaps->keyboard.keys;
  EXPECT_EQ(k[48].fnSlot, 48);
  EXPECT_EQ(k[63].fnSlot, 63);
  EXPECT_EQ(NextFreeFnSlot(*d), -1);
}

// A non-JX DevFlag skips the [FN] section and the made-up effect table, so the key keeps fnSlot
// -1.
TEST_F(KeyboardTest, FnSectionIsReadForJxKeyboardsOnly) {
  const DeviceDefinition* d =
      Read(ReadKeyboardIni, std::string(kSonix) + "[KBKEY]\nK1=1,1,1,1,2,41,0,1\n[FN]\nK1=2,42,0\n");
  EXPECT_EQ(d->pCaps->keyboard.keys[0].fnSlot, -1);
  EXPECT_EQ(d->pCaps->keyboard.keys[0].fnFunction, 0u);
  EXPECT_EQ(d->pCaps->keyboard.EffectNum, 0);
}

// --- fans and headsets ---

TEST_F(FanHeadsetTest, FanEffectTables) {
  struct Case {
    int family;
    const char* keys;
    int effectNum;
  };
  // Families 14 and 15 default to 10 effects and family 16 to none. For family 16, three LedOpt
  // keys give 3 effects. An explicit EffectNum replaces the default count.
  const Case cases[] = {
      {14, "", 10}, {15, "", 10}, {16, "", 0}, {16, "LedOpt1=1\nLedOpt2=2\nLedOpt5=5\n", 3}, {14, "EffectNum=4\n", 4},
  };
  for (const Case& c : cases) {
    const DeviceDefinition* d =
        Read(ReadFanIni, "[OPT]\nDevNo=3A2D,5014\nDevFlag=" + std::to_string(c.family << 16) + "\n" + c.keys);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->DevType, kDevTypeFan);
    EXPECT_EQ(d->pCaps->fan.EffectNum, c.effectNum) << c.family << " " << c.keys;
  }
  // 917504 is 14 << 16. Positions 8 and 9 here show the built-in defaults.
  const FanCaps& fan = Read(ReadFanIni, "[OPT]\nDevNo=1,2\nDevFlag=917504\n")->pCaps->fan;
  EXPECT_EQ(fan.effects[8].effectCode, 8);
  EXPECT_EQ(fan.effects[8].defSpeed, 5);
  EXPECT_EQ(fan.effects[8].defLight, 9);
  EXPECT_EQ(fan.effects[9].defSpeed, 0x80);
  EXPECT_EQ(fan.effects[9].colorCount, 0);
  EXPECT_EQ(fan.effects[0].colors[1], 0xFF0000u);
  EXPECT_EQ(fan.SpeedNum, 0);  // no default levels for fans
  EXPECT_EQ(fan.LightNum, 0);
  // Without DevFlag the fan reader leaves MacroBufferSize at 0, whereas the keyboard default is
  // 512.
  EXPECT_EQ(Read(ReadFanIni, "[OPT]\nDevNo=1,2\n")->pCaps->header.MacroBufferSize, 0);
}

// 983040 is 15 << 16. LedOpt3 gives only code, option and hex speed and light, so position 2 keeps
// its default colours. SpeedUI is read up to twelve values even though SpeedNum is 2.
TEST_F(FanHeadsetTest, FanShortLedOptKeepsTheDefaultColours) {
  const FanCaps& fan = Read(ReadFanIni,
                            "[OPT]\nDevNo=1,2\nDevFlag=983040\nLedMask=3\nLedOpt3=9,0,80,80\n"
                            "SpeedNum=2\nSpeedUI=1,2,3,4,5,6,7,8,9,10,11,12,13\nLightNum=1\nLightHW=30\n")
                           ->pCaps->fan;
  const LedEffectDef& e = fan.effects[2];
  EXPECT_EQ(e.effectCode, 9);
  EXPECT_EQ(e.defSpeed, 0x80);
  EXPECT_EQ(e.defLight, 0x80);
  EXPECT_EQ(e.colors[0], 0x0000FFu);
  EXPECT_EQ(e.colors[7], 0xFFFFFFu);
  EXPECT_EQ(fan.LedMask, 3);
  EXPECT_EQ(fan.SpeedUI[11], 12);
  EXPECT_EQ(fan.SpeedUI[12], 0);  // twelve values at most
  EXPECT_EQ(fan.LightHW[0], 30);
}

// 1179648 is 18 << 16. Only SyncMode is taken from this text: SyncSpeed keeps {0, 1, 2}, while
// EffectNum, LedOpt1 and MacroBufferSize are ignored, and typeData stays all zero.
TEST_F(FanHeadsetTest, HeadsetReadsOnlyTheSyncKeys) {
  const DeviceDefinition* d = Read(ReadHeadsetIni,
                                   "[OPT]\nDevNo=3A2D,6018\nDevFlag=1179648\nName=Echo\nSyncMode=2,1\nEffectNum=5\n"
                                   "LedOpt1=1,2,3\nMacroBufferSize=9\n");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->DevType, kDevTypeHeadset);
  const DeviceCapsHeader& h = d->pCaps->header;
  EXPECT_EQ(std::vector<int>(h.SyncMode, h.SyncMode + 4), (std::vector<int>{2, 1, 0, 0}));
  EXPECT_EQ(std::vector<int>(h.SyncSpeed, h.SyncSpeed + 3), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(h.MacroBufferSize, 0);
  const uint8_t* type = d->pCaps->typeData;
  EXPECT_TRUE(std::all_of(type, type + kTypeDataSize, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(ui.Boxes().empty());
}

}  // namespace
}  // namespace vundro
