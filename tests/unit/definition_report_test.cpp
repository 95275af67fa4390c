/*
 * Tests that ReadDefinitions-style reporting works through ReportDefinitions. It walks a program
 * folder's Dev tree, reads each definition and writes them as JSON, with paths made relative and
 * written with '/'. The warnings the readers raise are collected into a "messages" list with their
 * file, instead of being shown through the UI. An OnlyShow value in the folder's cfg.ini filters
 * the list without touching gVar.OnlyShow. A missing folder returns 1 and leaves the output string
 * untouched.
 */
#include "cli/definition_report.h"

#include <gtest/gtest.h>

#include "base/config.h"
#include "platform/ui.h"
#include "test_support.h"

namespace vundro {
namespace {

// The same folder gives the same report on every platform: paths are relative with "/".
TEST(DefinitionReportTest, ReportsDefinitionsAndMessagesInOrder) {
  test::TempDir program;
  // DevNo gives VID 258A and PID 2E, shown as 0x002E. The next four numbers pack into devCode, low
  // byte first, to give 0x04030201, and the last two fill devCodeExt. DPISET has two values but
  // DPIHW has one, which raises the DPISET warning.
  program.Write("Dev/ms/m/m.ini",
                "[OPT]\nDevNo=258A,2E,1,2,3,4,5,6\nDevFlag=17\nName=Fixture Mouse\nUSBString=FX-1\n"
                "SyncMode=1,2,3,0\nSpeedNum=2\nSpeedUI=1,2\nSpeedHW=10,20\nLedOpt2=2,0,1,2,80,80,1,FF,0,0\n"
                "MDNUM=1\nDR=0x1000\nDebounce=4\n"
                "[SENSOR_1]\nSensor=12368\nDPISET=500,1000\nDPIHW=1\nDM=2\nDPI=500,1000\n");
  // Without DevNo the ids stay zero, no driver is chosen, and a warning follows. The quotes in the
  // name must come out escaped, and the two sync modes are padded with zeros to four.
  program.Write("Dev/headset/h/h.ini", "[OPT]\nName=Quiet \"One\"\nSyncMode=2,1\n");
  RecordingUi ui;
  ScopedUi scoped(ui);
  std::string json;
  ASSERT_EQ(ReportDefinitions(program.Dir(), json), 0);
  // The messages appear only in the JSON, each with its file, in the same order as the
  // definitions.
  EXPECT_TRUE(ui.Calls().empty());  // collected, not shown
  EXPECT_EQ(json, R"({
  "onlyShow": "",
  "definitions": [
    {
      "file": "Dev/ms/m/m.ini",
      "type": "mouse",
      "vid": "0x258A",
      "pid": "0x002E",
      "devCode": "0x04030201",
      "devCodeExt": [5, 6],
      "devType": 0,
      "devFlag": "0x00000011",
      "driver": "CDevJXMS_8948",
      "name": "Fixture Mouse",
      "usbString": "FX-1",
      "folder": "Dev/ms/m",
      "sync": {
        "mode": [1, 2, 3, 0],
        "speed": [0, 1, 2],
        "light": [0, 1, 2]
      },
      "effectNum": 1,
      "defEffect": 0,
      "effects": [
        {"position": 1, "code": 2, "value2": 0, "speed": 1, "light": 2, "optionA": 128, "optionB": 128, "colorCount": 1, "colors": ["#ff0000", "#000000", "#000000", "#000000", "#000000", "#000000", "#000000", "#000000", "#000000", "#000000"]}
      ],
      "speedLevels": {
        "num": 2,
        "ui": [1, 2],
        "hw": [10, 20]
      },
      "lightLevels": {
        "num": 4,
        "ui": [25, 50, 75, 100],
        "hw": [1, 2, 3, 4]
      },
      "sensor": "0x0000",
      "sensors": [
        {"sensor": "0x3050", "DM": 2, "DPI": [500, 1000, 0, 0, 0, 0, 0, 0], "dpiTableCount": 2}
      ],
      "MDNUM": 1,
      "DR": "0x1000",
      "DR_2": "0x500",
      "Debounce": 4
    },
    {
      "file": "Dev/headset/h/h.ini",
      "type": "headset",
      "vid": "0x0000",
      "pid": "0x0000",
      "devCode": "0x00000000",
      "devCodeExt": [0, 0],
      "devType": 4,
      "devFlag": "0x00000000",
      "driver": "none",
      "name": "Quiet \"One\"",
      "usbString": "",
      "folder": "Dev/headset/h",
      "sync": {
        "mode": [2, 1, 0, 0],
        "speed": [0, 1, 2],
        "light": [0, 1, 2]
      }
    }
  ],
  "messages": [
    {"file": "Dev/ms/m/m.ini", "caption": "Warning", "text": "DPISET Num != DPIHW Num"},
    {"file": "Dev/headset/h/h.ini", "caption": "Warning", "text": "Unassigned VID or PID for ini: Dev/headset/h/h.ini"}
  ]
}
)");
}

TEST(DefinitionReportTest, ReportsKeyboardKeysFnSlotsAndFans) {
  test::TempDir program;
  program.Write("Dev/kb/k/k.ini",
                "[OPT]\nDevNo=258A,49\nDevFlag=2\nName=Fixture Keyboard\n"
                "[KBKEY]\nK1=0,0,40,40,2,1B,0,0\nK2=40,0,40,40,2,70,0,1\n[FN]\nK2=3,E2,0\nK1=2,70,0,5\n");
  // An Fn section outside the JX family adds no keys, so this keyboard reports a key count of 0.
  program.Write("Dev/kb/s/s.ini", "[OPT]\nDevNo=3A2D,3010\nDevFlag=655360\nName=Sonix\n[FN]\nK1=2,70,0,5\n");
  program.Write("Dev/fan/f/f.ini", "[OPT]\nDevNo=3A2D,5014\nDevFlag=917504\nLedMask=15\nLightNum=1\nLightHW=3\n");
  std::string json;
  ASSERT_EQ(ReportDefinitions(program.Dir(), json), 0);
  // The Fn slots follow key order, not the order of the [FN] section. K1's fourth field 5 gives
  // [0, 5], and K2 has no fourth field, so it gives [1, 0].
  EXPECT_NE(json.find("\"keyCount\": 2,\n      \"fnSlots\": [[0, 5], [1, 0]]\n"), std::string::npos) << json;
  EXPECT_NE(json.find("\"keyCount\": 0\n"), std::string::npos) << json;  // no Fn layer outside the JX family
  EXPECT_NE(json.find("\"ledMask\": 15,"), std::string::npos) << json;
  // A single light level from LightNum=1 and LightHW=3 gives ui [0] and hw [3].
  EXPECT_NE(json.find("\"lightLevels\": {\n        \"num\": 1,\n        \"ui\": [0],\n        \"hw\": [3]"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"messages\": []"), std::string::npos) << json;
  // The driver each model gets: JX keyboard, Sonix keyboard, fan.
  EXPECT_NE(json.find("\"driver\": \"CDevJXKB_816\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"driver\": \"CDevSonixKB\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"driver\": \"CDevFan\""), std::string::npos) << json;
}

TEST(DefinitionReportTest, AppliesTheFolderOnlyShowAndFailsForAMissingFolder) {
  test::TempDir program;
  // "keep me" also keeps "Keep Me", so the case of the letters does not matter for this match.
  program.Write("cfg.ini", "[OPT]\nOnlyShow=keep me\n");
  program.Write("Dev/ms/a/a.ini", "[OPT]\nDevNo=1,2\nName=Keep Me\n");
  program.Write("Dev/ms/b/b.ini", "[OPT]\nDevNo=1,2\nName=drop me\n");
  std::string json;
  ASSERT_EQ(ReportDefinitions(program.Dir(), json), 0);
  EXPECT_NE(json.find("\"onlyShow\": \"keep me\""), std::string::npos);
  EXPECT_NE(json.find("Keep Me"), std::string::npos);
  EXPECT_EQ(json.find("drop me"), std::string::npos);
  EXPECT_TRUE(gVar.OnlyShow.empty());  // the program's own setting is left as it was

  std::string none = "untouched";
  // The output string is checked afterwards to show that a failed report writes nothing into it.
  EXPECT_EQ(ReportDefinitions(program.Dir() + "missing", none), 1);
  EXPECT_EQ(none, "untouched");
}

}  // namespace
}  // namespace vundro
