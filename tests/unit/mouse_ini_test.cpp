/*
 * Checks how ReadMouseIni turns a mouse definition's text into MouseCaps and sensor configs:
 * defaults for missing keys, key assignments, marks, the effect tables DevFlag chooses, DPI tables
 * from built-in sensor tables or from DPIRANGE, DPISET and DPIHW, and default DPI checks.
 * Malformed files must still pass through ScanDefinitions. Warnings go through the fixture's
 * recording UI, so ui.Boxes() holds each message shown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/sensors.h"
#include "definition_fixture.h"

namespace vundro {
namespace {

using test::DefinitionTest;
using MouseTest = DefinitionTest;

// kJx differs from kNonJx only by DevFlag=2; the sensor tests show this is what lets a sensor take
// its built-in table.
constexpr const char* kJx = "[OPT]\nDevNo=258A,2E\nDevFlag=2\n";
constexpr const char* kNonJx = "[OPT]\nDevNo=258A,2E\n";

// A negative count is treated as empty so the copy never runs backwards.
std::vector<int> Dpis(const DpiTable& t) { return std::vector<int>(t.dpi, t.dpi + std::max(t.count, 0)); }
std::vector<int> Codes(const DpiTable& t) { return std::vector<int>(t.code, t.code + std::max(t.count, 0)); }
// Inclusive: Seq(100, 1000, 100) gives the ten values 100 to 1000.
std::vector<int> Seq(int first, int last, int step = 1) {
  std::vector<int> v;
  for (int x = first; x <= last; x += step) v.push_back(x);
  return v;
}

TEST_F(MouseTest, MissingKeysGiveTheDefaults) {
  const DeviceDefinition* d = Read(ReadMouseIni, kNonJx);
  const MouseCaps& m = d->pCaps->mouse;
  const DeviceCapsHeader& h = d->pCaps->header;
  EXPECT_EQ(h.MacroBufferSize, 512);
  EXPECT_EQ(h.MaxLoopCnt, 255);
  EXPECT_EQ(h.MaxDelay, 65535);
  EXPECT_EQ(h.MaxAction, 70);
  EXPECT_EQ(m.ColorGridSize, 4382);
  EXPECT_EQ(m.KeyMask, 1);
  EXPECT_EQ(m.DR, 0x500);
  EXPECT_EQ(m.DR_2, 0x500);
  EXPECT_EQ(std::vector<int>(m.RATE, m.RATE + 4), (std::vector<int>{0x125, 0x250, 0x500, 0x1000}));
  EXPECT_EQ(m.ApplyMode, 255);
  EXPECT_EQ(std::vector<int>(m.RGBIndex, m.RGBIndex + 4), (std::vector<int>{0, 1, 2, 0}));
  EXPECT_EQ(std::vector<int>(m.DPIRGBIndex, m.DPIRGBIndex + 3), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(std::vector<int>(m.Navi, m.Navi + 8), (std::vector<int>{322, 14, 130, 140, 100, 150, 0, 0}));
  EXPECT_EQ(m.Enhance, 1);
  // Six display switches default to 1, so their sum is 6.
  EXPECT_EQ(m.ShowLED + m.ShowXY + m.ShowDpiColor + m.ShowDpiCheck + m.ShowUsbRate + m.DpiRGB, 6);
  EXPECT_EQ(m.ShowEffect, 0);
  EXPECT_EQ(m.ptKeyMsDlg.x, 500);
  EXPECT_EQ(m.ptKeyMsDlg.y, 40);
  EXPECT_EQ(m.ptMsMarkDlg.x, 190);
  EXPECT_EQ(m.sensors[0].Sensor, 0);
  EXPECT_EQ(d->nCurSensor, 0);
  EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(MouseTest, GivenKeysAreRead) {
  const DeviceDefinition* d = Read(ReadMouseIni, std::string(kJx) +
                                                     "USBString=QRNM2207\nSensor=13093\nApplyMode=1\nApplyAllLed=257\n"
                                                     "LedOffVal=3\nRGBIndex=1,0,2\nNavi=1,2\nptKeyMsDlg=7,8\n"
                                                     "MDNUM=3\nDR=0x1000\nDR_2=0x250\nRATE=125,500\n"
                                                     "Debounce=8\nDebounceUI=2,4,8\nDebounceHW=1,2,4\n"
                                                     "[SENSOR_1]\nSensor=13093\n");
  const MouseCaps& m = d->pCaps->mouse;
  EXPECT_EQ(d->USBString, "QRNM2207");
  EXPECT_EQ(m.Sensor, 13093);
  EXPECT_EQ(d->nCurSensor, 13093);
  EXPECT_EQ(m.ApplyMode, 1);
  EXPECT_EQ(m.ApplyAllLed, 1);  // truncated to a byte
  EXPECT_EQ(m.LedOffVal, 3);
  EXPECT_EQ(std::vector<int>(m.RGBIndex, m.RGBIndex + 3), (std::vector<int>{1, 0, 2}));
  // A shorter list replaces the whole default: Navi=1,2 leaves the later entries 0, not the
  // defaults.
  EXPECT_EQ(std::vector<int>(m.Navi, m.Navi + 3), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(m.ptKeyMsDlg.x, 7);
  EXPECT_EQ(m.MDNUM, 3);
  EXPECT_EQ(m.DR, 0x1000);
  EXPECT_EQ(m.DR_2, 0x250);
  // RATE values are read as hex digits, so 125 becomes 0x125 and 500 becomes 0x500; the missing
  // slots become 0.
  EXPECT_EQ(std::vector<int>(m.RATE, m.RATE + 4), (std::vector<int>{0x125, 0x500, 0, 0}));
  EXPECT_EQ(m.Debounce, 8);
  EXPECT_EQ(m.DebounceUI[2], 8);
  EXPECT_EQ(m.DebounceHW[2], 4);
}

TEST_F(MouseTest, DebounceListsNeedADebounceValue) {
  // Without a Debounce key, DebounceUI and DebounceHW are not read.
  const MouseCaps& m = ReadMouse(std::string(kNonJx) + "DebounceUI=2,4\nDebounceHW=1,2\n");
  EXPECT_EQ(m.DebounceUI[0], 0);
  EXPECT_EQ(m.DebounceHW[0], 0);
}

TEST_F(MouseTest, KeyTableEntries) {
  const MouseCaps& m = ReadMouse(std::string(kNonJx) +
                                 "K2_1=1,12,0,2\nK1_2=2,4142,3,1\nK3_1=5,0,7,3\nK4_3=C,1FF,9,4\n"
                                 "K5_1=8,A4,10203,5\nK6_1=8,12,5,6\nK7_1=9,33,44,7\nK21_3=1,2\nK8_1=\n");
  // Key Kb_l is stored at (l - 1) * 21 + (b - 1): K2_1 at 1, K1_2 at 21, K4_3 at 45 and K21_3 at
  // 62.
  const KeyAssign& b2 = m.keys[1];
  // The first field goes to the top byte of function; for type 1 the second field, read as hex,
  // fills the low bits, so 1,12 gives 0x01000012. The last field is matrixIndex.
  EXPECT_EQ(b2.function, 0x01000012u);
  EXPECT_EQ(b2.matrixIndex, 2);
  const KeyAssign& l2b1 = m.keys[21];
  EXPECT_EQ(l2b1.function, 0x02000000u);
  // For type 2 the second field 4142 is split: low byte 0x42 to key1, next byte 0x41 to key2, and
  // the third field to modifiers.
  EXPECT_EQ(l2b1.key1, 0x42);
  EXPECT_EQ(l2b1.key2, 0x41);
  EXPECT_EQ(l2b1.modifiers, 3);
  EXPECT_EQ(l2b1.matrixIndex, 1);
  const KeyAssign& l3b1 = m.keys[2];  // button 3 of layer 1
  EXPECT_EQ(l3b1.function, 0x05000000u);
  // For types 5 and C the third field becomes macroId and function keeps only the type byte.
  EXPECT_EQ(l3b1.macroId, 7);
  EXPECT_EQ(l3b1.matrixIndex, 3);
  const KeyAssign& macro12 = m.keys[42 + 3];
  EXPECT_EQ(macro12.function, 0x0C000000u);
  EXPECT_EQ(macro12.macroId, 9);
  EXPECT_EQ(m.keys[4].function, 0x080000A4u);
  EXPECT_EQ(m.keys[4].parameter, 0x10203u);
  EXPECT_EQ(m.keys[5].parameter, 0u);  // type 8 keeps its parameter only for codes A4 and A6
  EXPECT_EQ(m.keys[6].function, 0x09000033u);
  // Type 9 keeps its code in function and its third field, read as hex, as parameter.
  EXPECT_EQ(m.keys[6].parameter, 0x44u);
  // With only two fields, function is set and matrixIndex stays 0.
  EXPECT_EQ(m.keys[62].function, 0x01000002u);
  EXPECT_EQ(m.keys[62].matrixIndex, 0);
  EXPECT_EQ(m.keys[7].function, 0u);
}

TEST_F(MouseTest, MarksStopAtTheFirstMissingOne) {
  // Mark2 is missing, so Mark3 is never read.
  const MouseCaps& m = ReadMouse(std::string(kNonJx) + "Mark1=10,20,30,40\nMark3=1,1,1,1\n");
  EXPECT_EQ(m.Mark[0].left, 10);
  EXPECT_EQ(m.Mark[0].top, 20);
  // The third and fourth fields add to left and top: right is 10 + 30 and bottom 20 + 40.
  EXPECT_EQ(m.Mark[0].right, 40);
  EXPECT_EQ(m.Mark[0].bottom, 60);
  EXPECT_EQ(m.Mark[2].right, 0);
  std::string all = kNonJx;
  for (int n = 1; n <= 22; ++n) all += "Mark" + std::to_string(n) + "=300,1,2,3\n";  // 300 is cut to 44
  const MouseCaps& full = ReadMouse(all);
  EXPECT_EQ(full.Mark[20].left, 44);
  EXPECT_EQ(full.Mark[20].right, 46);
}

TEST_F(MouseTest, DefaultEffectTableFollowsTheVariant) {
  struct Case {
    int devFlag;
    int effectNum;
    std::vector<int> filled;
  };
  const Case cases[] = {
      {0, 10, Seq(0, 9)},
      {0x110000, 10, Seq(0, 9)},  // outside the JX family
      {2, 11, Seq(0, 10)},        // table 2
      {4, 11, Seq(0, 10)},
      {0x102, 0, {}},                                // variant 2 above 0xFF: none
      {3, 11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11}},  // table 3: position 9 empty
      {0x103, 11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11}},
      {5, 10, Seq(0, 9)},  // table 4
      {1, 0, {}},
  };
  // Each row appends DevFlag to kNonJx, so the flag alone decides which default table, if any,
  // fills the effects.
  for (const Case& c : cases) {
    const MouseCaps& m = ReadMouse(std::string(kNonJx) + "DevFlag=" + std::to_string(c.devFlag) + "\n");
    std::vector<int> filled;
    for (int i = 0; i < kEffectSlots; ++i)
      if (m.effects[i].present) filled.push_back(i);
    EXPECT_EQ(filled, c.filled) << c.devFlag;
    EXPECT_EQ(m.EffectNum, c.effectNum) << c.devFlag;
  }
}

TEST_F(MouseTest, DefaultEffectEntries) {
  const MouseCaps& t2 = ReadMouse(std::string(kNonJx) + "DevFlag=2\n");
  EXPECT_EQ(t2.effects[9].effectCode, 9);
  EXPECT_EQ(t2.effects[9].defSpeed, 2);
  EXPECT_EQ(t2.effects[10].defSpeed, 0x80);
  EXPECT_EQ(t2.effects[2].colorCount, 7);
  EXPECT_EQ(t2.effects[6].colorCount, 2);
  EXPECT_EQ(t2.effects[0].optionA, 2);
  EXPECT_EQ(t2.effects[1].defLight, 4);
  EXPECT_EQ(t2.effects[3].colors[4], 0x03C6FAu);
  const MouseCaps& t3 = ReadMouse(std::string(kNonJx) + "DevFlag=3\n");
  EXPECT_EQ(t3.effects[10].defSpeed, 2);
  EXPECT_EQ(t3.effects[11].effectCode, 11);
  EXPECT_EQ(t3.effects[5].colorCount, 8);
  // Without DevFlag, position 9 is filled with effect code 0 and no colours.
  const MouseCaps& t1 = ReadMouse(kNonJx);
  EXPECT_EQ(t1.effects[9].effectCode, 0);
  EXPECT_EQ(t1.effects[9].defSpeed, 0x80);
  EXPECT_EQ(t1.effects[9].colorCount, 0);
  EXPECT_EQ(t1.effects[4].colorCount, 1);
  // A LedOpt key replaces the default entry at its position.
  const MouseCaps& over = ReadMouse(std::string(kNonJx) + "DevFlag=3\nLedOpt10=20,1\n");
  EXPECT_EQ(over.effects[9].effectCode, 0x20);
  // LedOpt10 fills position 9, the one table 3 leaves empty, so EffectNum rises from 11 to 12.
  EXPECT_EQ(over.EffectNum, 12);
}

TEST_F(MouseTest, SensorTakesTheBuiltInTableOnlyInTheJxFamily) {
  const std::string section = "[SENSOR_1]\nSensor=13093\n";
  const MouseCaps& jx = ReadMouse(std::string(kJx) + section);
  const DpiTable& t = jx.sensors[0].dpiTable;
  // Sensor=13093 is 0x3325, a built-in table of 59 entries with codes 1 to 59.
  EXPECT_EQ(t.sensorId, 0x3325);
  EXPECT_EQ(t.count, 59);
  EXPECT_EQ(Codes(t), Seq(1, 59));
  EXPECT_EQ(t.dpi[58], 10000);
  EXPECT_TRUE(ui.Boxes().empty());

  const MouseCaps& other = ReadMouse(std::string(kNonJx) + section);
  EXPECT_EQ(other.sensors[0].dpiTable.count, 0);
  // Without DevFlag=2 the table stays empty and a Warning box names the sensor id in hex and the
  // text DeviceIdText gives for the device.
  EXPECT_EQ(ui.Boxes(), std::vector<std::string>{"Unassigned 3325 value for dev: 258A002E00000000"});
  EXPECT_EQ(ui.Calls()[0].caption, "Warning");
}

TEST_F(MouseTest, SensorSectionsEndAtTheFirstWithoutId) {
  const MouseCaps& m = ReadMouse(std::string(kJx) +
                                 "[SENSOR_1]\nSensor=12368\nDM=4\nDEFLEVEL=2\nFixLine=1\nLOD=2\nLODUI=1,2\nLODHW=3,4\n"
                                 "DC=255,0,0,0,255,0,1\n"
                                 "[SENSOR_2]\nSensor=0\n[SENSOR_3]\nSensor=13093\n");
  const SensorCfg& s = m.sensors[0];
  EXPECT_EQ(s.DM, 4);
  EXPECT_EQ(s.DEFLEVEL, 2);
  EXPECT_EQ(s.FixLine, 1);
  EXPECT_EQ(s.LODHW[1], 4);
  // DC is read in groups of three as red, green and blue; the trailing 1 is an incomplete group,
  // so DC[2] stays 0.
  EXPECT_EQ(s.DC[0], Rgb(255, 0, 0));
  EXPECT_EQ(s.DC[1], Rgb(0, 255, 0));
  EXPECT_EQ(s.DC[2], 0u);  // an incomplete group of three is no colour
  // 12368 is 0x3050, whose built-in table has 11 entries.
  EXPECT_EQ(s.dpiTable.count, 11);
  // Section 2 has Sensor=0, so reading stops there and section 3 leaves sensors[2] untouched.
  EXPECT_EQ(m.sensors[2].Sensor, 0);
  EXPECT_EQ(m.sensors[0].dpiTable.count, 11);
}

TEST_F(MouseTest, DpiTableFromTheSectionKeys) {
  struct Case {
    const char* keys;
    std::vector<int> dpi, codes;
    std::vector<std::string> boxes;
  };
  // DPIRANGE is first, last, step and first code, with further fields ignored. A step of 0 or
  // below, or only two fields, leaves one entry and a Wrong DPIRANGE warning; a last below first
  // gives only the first value. DPIHW replaces the codes, each cut to a byte (300 becomes 44), and
  // a count mismatch warns and leaves missing codes 0. With no usable DPISET or DPIRANGE the table
  // is empty and the sensor is reported as unassigned.
  const Case cases[] = {
      {"DPIRANGE=100,1000,100,1\nDPIHW=5,5\n", Seq(100, 1000, 100), Seq(1, 10), {}},
      {"DPIRANGE=800,400,100,7\n", {800}, {7}, {}},
      {"DPIRANGE=100,1000,300,0,99\n", {100, 400, 700, 1000}, {0, 1, 2, 3}, {}},
      {"DPIRANGE=100,1000\n", {100}, {0}, {"Wrong DPIRANGE"}},
      {"DPIRANGE=100,1000,0,1\n", {100}, {1}, {"Wrong DPIRANGE"}},
      {"DPIRANGE=100,1000,-100,1\n", {100}, {1}, {"Wrong DPIRANGE"}},
      {"DPISET=400,800,1600\n", {400, 800, 1600}, {1, 2, 3}, {}},
      {"DPISET=400,800,1600\nDPIHW=10,20,300\n", {400, 800, 1600}, {10, 20, 44}, {}},
      {"DPISET=400,800,1600\nDPIHW=10,20\n", {400, 800, 1600}, {10, 20, 0}, {"DPISET Num != DPIHW Num"}},
      {"DPIHW=1,2\n", {}, {}, {"Unassigned 1234 value for dev: 258A002E00000000", "DPISET Num != DPIHW Num"}},
      {"DPISET=x\n", {}, {}, {"Unassigned 1234 value for dev: 258A002E00000000"}},
  };
  for (const Case& c : cases) {
    ui.Clear();
    // 4660 = 0x1234 has no built-in table.
    const MouseCaps& m = ReadMouse(std::string(kJx) + "[SENSOR_1]\nSensor=4660\n" + c.keys);
    EXPECT_EQ(Dpis(m.sensors[0].dpiTable), c.dpi) << c.keys;
    EXPECT_EQ(Codes(m.sensors[0].dpiTable), c.codes) << c.keys;
    EXPECT_EQ(ui.Boxes(), c.boxes) << c.keys;
  }
}

TEST_F(MouseTest, DpiRangeLongerThanTheTableIsCut) {
  // Steps of 10 from 100 to 60000 would need 5991 entries, so the table is cut at kDpiTableMax;
  // the last one kept is 100 + 319 * 10 with code 320.
  const MouseCaps& m = ReadMouse(std::string(kJx) + "[SENSOR_1]\nSensor=4660\nDPIRANGE=100,60000,10,1\n");
  const DpiTable& t = m.sensors[0].dpiTable;
  EXPECT_EQ(t.count, kDpiTableMax);
  EXPECT_EQ(t.dpi[319], 100 + 319 * 10);
  EXPECT_EQ(t.code[319], 320);
  EXPECT_EQ(ui.Boxes(), std::vector<std::string>{"Wrong DPIRANGE"});
  // Exactly 320 entries fit without a warning.
  ui.Clear();
  // From 10 to 3200 in steps of 10 is (3200 - 10) / 10 + 1 = 320 entries.
  ReadMouse(std::string(kJx) + "[SENSOR_1]\nSensor=4660\nDPIRANGE=10,3200,10,1\n");
  EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(MouseTest, DefaultDpiValuesAreCheckedAgainstTheTable) {
  struct Case {
    const char* keys;
    std::vector<int> dpi;
    std::vector<std::string> boxes;
  };
  // With DM=2 both defaults are in the DPISET table and kept; with DM=3 each value not in it warns
  // once but is still stored; with DM=6 nothing is stored.
  const Case cases[] = {
      {"DM=6\nDPI=800,1600\n", {0, 0}, {}},
      {"DM=2\nDPI=800,1600\n", {800, 1600}, {}},
      {"DM=3\nDPI=800,1234,1601\n",
       {800, 1234, 1601},
       {"Wrong default dpi value: 1234", "Wrong default dpi value: 1601"}},
  };
  for (const Case& c : cases) {
    ui.Clear();
    const MouseCaps& m = ReadMouse(std::string(kJx) + "[SENSOR_1]\nSensor=4660\nDPISET=400,800,1600\n" + c.keys);
    EXPECT_EQ(std::vector<int>(m.sensors[0].DPI, m.sensors[0].DPI + c.dpi.size()), c.dpi) << c.keys;
    EXPECT_EQ(ui.Boxes(), c.boxes) << c.keys;
  }
  // A second section of the same sensor is checked against the first section's table.
  ui.Clear();
  ReadMouse(std::string(kJx) +
            "[SENSOR_1]\nSensor=4660\nDPISET=400,800\n"
            "[SENSOR_2]\nSensor=4660\nDPISET=1000,2000\nDM=1\nDPI=1000\n");
  EXPECT_EQ(ui.Boxes(), std::vector<std::string>{"Wrong default dpi value: 1000"});
}

TEST_F(MouseTest, VariantThreeWithoutLedOptHasElevenEffects) {
  const MouseCaps& m = ReadMouse("[OPT]\nDevNo=258A,2E\nDevFlag=3\n");
  EXPECT_EQ(m.EffectNum, 11);
  EXPECT_EQ(m.effects[9].present, 0);
  EXPECT_EQ(m.effects[11].present, 1);
}

TEST_F(MouseTest, BadFilesAreReadSafelyAndTheScanGoesOn) {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  std::string manyValues;
  for (int i = 0; i < 10000; ++i) {
    if (i) manyValues += ',';
    manyValues += std::to_string(100 + i);
  }
  const std::string longLine(2000, '7');
  WriteFile("Dev/ms/a/empty.ini", "");
  WriteFile("Dev/ms/b/binary.ini", binary);
  // Every list key gets 10000 values or a 2000-character line, and sections 2 and 3 get DPIRANGE
  // steps of 0 and -1.
  WriteFile("Dev/ms/c/lists.ini", std::string(kJx) + "Name=lists\nLedOpt1=" + manyValues + "\nRATE=" + manyValues +
                                      "\nMark1=" + manyValues + "\nK1_1=" + manyValues + "\nNavi=" + longLine +
                                      "\nSpeedNum=5\nSpeedUI=" + manyValues + "\nDevNo=" + manyValues +
                                      "\n[SENSOR_1]\nSensor=4660\nDPISET=" + manyValues + "\nDPIHW=" + manyValues +
                                      "\nDPI=" + manyValues + "\nDC=" + manyValues + "\nLOD=1\nLODUI=" + manyValues +
                                      "\n[SENSOR_2]\nSensor=4661\nDPIRANGE=1,65535,0,1\n"
                                      "[SENSOR_3]\nSensor=4662\nDPIRANGE=1,65535,-1,1\n"
                                      "[SENSOR_4]\nSensor=4663\nDPIRANGE=" +
                                      manyValues + "\n[SENSOR_5]\nSensor=" + longLine + "\n");
  WriteFile("Dev/ms/d/good.ini", std::string(kJx) + "Name=good\n");
  ScanDefinitions(dir.Dir(), list);
  // All four files, the empty and the binary one included, still give a definition.
  ASSERT_EQ(list.GetCount(), 4);
  for (const DeviceDefinition* d : list.Items()) {
    if (d->Name != "lists") continue;
    const MouseCaps& m = d->pCaps->mouse;
    EXPECT_LE(m.sensors[0].dpiTable.count, kDpiTableMax);
    EXPECT_GT(m.sensors[0].dpiTable.count, 0);
    // Steps of 0 and -1 each leave a single entry.
    EXPECT_EQ(m.sensors[1].dpiTable.count, 1);
    EXPECT_EQ(m.sensors[2].dpiTable.count, 1);
    EXPECT_EQ(m.SpeedNum, 5);
  }
  std::vector<std::string> names = Names();
  EXPECT_NE(std::find(names.begin(), names.end(), "good"), names.end());
}

// --- sensors ---

TEST(SensorTablesTest, BuiltInTables) {
  // BuildSensorTables fills the tables FindBuiltinDpiTable searches, so it runs first.
  BuildSensorTables();
  struct Row {
    int id, count, first, last, firstCode;
  };
  // Each row is id, count, first and last dpi, and first code; codes must run on from firstCode
  // without gaps and dpi must strictly rise.
  const Row rows[] = {
      {0x3050, 11, 500, 4000, 1},   {0x5050, 10, 500, 2750, 1},   {0x9800, 21, 500, 16400, 1},
      {0x3310, 100, 50, 5000, 1},   {0x3212, 16, 500, 7200, 1},   {0x3320, 18, 500, 7000, 1},
      {0x3325, 59, 200, 10000, 1},  {0x3330, 19, 500, 14400, 1},  {0x3610, 14, 400, 6400, 1},
      {0x7350, 8, 600, 3200, 1},    {0x3327, 73, 200, 12400, 1},  {0x3606, 12, 400, 6800, 0},
      {0x3389, 170, 100, 26000, 1}, {0x6400, 134, 200, 12400, 1}, {0x3335, 160, 100, 16000, 0},
      {0x3360, 121, 100, 24000, 0},
  };
  for (const Row& r : rows) {
    const DpiTable* t = FindBuiltinDpiTable(r.id);
    ASSERT_NE(t, nullptr) << std::hex << r.id;
    EXPECT_EQ(t->count, r.count) << std::hex << r.id;
    EXPECT_EQ(t->dpi[0], r.first) << std::hex << r.id;
    EXPECT_EQ(t->dpi[r.count - 1], r.last) << std::hex << r.id;
    EXPECT_EQ(t->code[0], r.firstCode) << std::hex << r.id;
    EXPECT_EQ(t->code[r.count - 1], r.firstCode + r.count - 1) << std::hex << r.id;
    for (int i = 1; i < r.count; ++i) ASSERT_GT(t->dpi[i], t->dpi[i - 1]) << std::hex << r.id << " " << i;
  }
  EXPECT_EQ(FindBuiltinDpiTable(0x9800)->dpi[15], 4500);
  EXPECT_EQ(FindBuiltinDpiTable(0x6400)->dpi[121], 6500);
  EXPECT_EQ(FindBuiltinDpiTable(0x1234), nullptr);
  EXPECT_EQ(FindBuiltinDpiTable(0), nullptr);
}

TEST_F(MouseTest, SensorLookups) {
  DeviceDefinition* d = const_cast<DeviceDefinition*>(
      Read(ReadMouseIni, std::string(kJx) + "[SENSOR_1]\nSensor=12368\n[SENSOR_2]\nSensor=13093\n"));
  // Lookups match each section's Sensor id, not its position.
  EXPECT_EQ(FindSensorCfg(d, 13093), &d->pCaps->mouse.sensors[1]);
  EXPECT_EQ(FindDpiTable(d, 12368), &d->pCaps->mouse.sensors[0].dpiTable);
  EXPECT_EQ(FindSensorCfg(d, 0), nullptr);
  EXPECT_EQ(FindSensorCfg(nullptr, 13093), nullptr);
  EXPECT_EQ(FindDpiTable(d, 1), nullptr);
  DeviceDefinition noCaps;
  EXPECT_EQ(FindSensorCfg(&noCaps, 13093), nullptr);

  SetCurSensor(13093, d);
  EXPECT_EQ(d->nCurSensor, 13093);
  EXPECT_TRUE(ui.Boxes().empty());
  // An id with no section still becomes nCurSensor but shows an Error box; id 0 shows one too,
  // while a null definition shows none, so two boxes in all.
  SetCurSensor(0x1234, d);
  EXPECT_EQ(d->nCurSensor, 0x1234);
  SetCurSensor(0, d);
  SetCurSensor(5, nullptr);
  EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"set_cur_sensor:  pSensorCfg=null for 0x1234",
                                                  "set_cur_sensor:  pSensorCfg=null for 0x0000"}));
  EXPECT_EQ(ui.Calls()[0].caption, "Error");
}

TEST(DeviceIdTextTest, FormatsIdentity) {
  DeviceDefinition d;
  d.VID = 0x258A;
  d.PID = 0x2F;
  d.DevCode[0] = 1;
  d.DevCode[3] = 0xAB;
  // VID and PID as four hex digits each, then DevCode bytes as two each: 258A, 002F, then 01, 00,
  // 00, AB.
  EXPECT_EQ(DeviceIdText(d), "258A002F010000AB");
}

}  // namespace
}  // namespace vundro
