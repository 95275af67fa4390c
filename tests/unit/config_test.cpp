/*
 * Tests that ReadConfig fills gVar, the debug value and the message boxes from cfg.ini. SetUp
 * points the executable folder and the user folders at fresh temporary folders. Each test writes
 * cfg.ini beside the executable, reads it, and checks the globals and the boxes RecordingUi
 * recorded. TearDown resets the shared globals that a read can change, so no test sees another's
 * values. ParseList calls the list parsers directly.
 */
#include "base/config.h"

#include <gtest/gtest.h>

#include "base/globals.h"
#include "base/ini_file.h"
#include "base/log.h"
#include "platform/ui.h"
#include "test_support.h"

namespace vundro {
namespace {

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gszExeDir = exe.Dir();
    OverrideUserFolders(desktop.Dir(), appData.Dir());
  }
  // A read with Debug=1 sets the debug value, so it is reset here, together with the user folders
  // and the log sink.
  void TearDown() override {
    OverrideUserFolders("", "");
    SetDebugValue(0);
    pfnLog = LogToDebugger;
  }
  void Read(const std::string& cfg) {
    exe.Write("cfg.ini", cfg);
    ReadConfig();
  }

  // Declaration order matters: scopedUi is built after ui, so ui exists for the whole time it is
  // installed.
  test::TempDir exe, desktop, appData;
  RecordingUi ui;
  ScopedUi scopedUi{ui};
};

// Without any file every default holds, but the missing appdir still raises the one Error box; the
// later tests give appdir=VS so that box stays away.
TEST_F(ConfigTest, MissingFileGivesEveryDefault) {
  ReadConfig();
  EXPECT_EQ(ui.Boxes(), std::vector<std::string>{"APPDATA=NULL"});
  EXPECT_EQ(ui.Calls()[0].caption, "Error");
  EXPECT_EQ(gVar.TrayIcon, 2);
  EXPECT_EQ(gVar.FontSize, 14);
  EXPECT_EQ(gVar.ShowDevList, 1);
  EXPECT_EQ(gVar.NoProfile, 1);
  EXPECT_EQ(gVar.DpiBarY, 10);
  EXPECT_EQ(gVar.AutoSaveMacro, 1);
  EXPECT_EQ(gVar.ptMinBtn, (Point32{991, 8}));
  EXPECT_EQ(gVar.rcSubDlg, (Rect32{160, 80, 1115, 568}));
  EXPECT_EQ(gVar.rcWeb, (Rect32{}));
  EXPECT_EQ(gVar.rcMacroList, (Rect32{311, 80, 549, 557}));
  EXPECT_EQ(gVar.rcKeyList, (Rect32{550, 80, 790, 557}));
  EXPECT_EQ(gVar.Macro_Opt_X, 810);
  EXPECT_EQ(gVar.Txt_clr, Rgb(200, 200, 200));
  EXPECT_EQ(gVar.Btn_txt_clr_ov, Rgb(255, 255, 255));
  EXPECT_EQ(gVar.Menu_txt_clr_dn, Rgb(255, 255, 255));
  EXPECT_EQ(gVar.LstBox_txt_clr_dn, 0u);
  EXPECT_EQ(gVar.clrMask, 0u);
  EXPECT_EQ(gVar.nLangCount, 0);
  EXPECT_TRUE(gVar.pszTitle.empty());
  EXPECT_EQ(GetDebugValue(), 0);
}

TEST_F(ConfigTest, ReadsKeysColoursRectanglesAndPoints) {
  Read("[OPT]\nTitle=" + std::string(80, 'T') + "\nVer=2.1\nappdir=VS\nFontName=" + std::string(40, 'F') +
       "\nTrayIcon=1\nTxt_clr=300,0,0\nBtn_txt_clr_nr=255,128,0\nBtn_txt_clr_ov=7\n"
       "rcSubDlg=1,2,3,4,5\nrcWeb=1,2,3\nptMinBtn=5\nrcMacroList=10,20,30,40\nListTrans=70000\n"
       "clrMask=255,0,255\nDebug=1\n");
  // Long values are cut to a fixed length: 80 T's keep 49 and 40 F's keep 29.
  EXPECT_EQ(gVar.pszTitle, std::string(49, 'T'));
  EXPECT_EQ(gVar.FontName, std::string(29, 'F'));
  EXPECT_EQ(gVar.Ver, "2.1");
  EXPECT_EQ(gVar.appdir, "VS");
  EXPECT_EQ(gVar.TrayIcon, 1);
  // Colour parts keep their low 8 bits: 300 & 0xFF = 44. A missing part is 0, so Btn_txt_clr_ov=7
  // gives Rgb(7, 0, 0).
  EXPECT_EQ(gVar.Txt_clr, Rgb(44, 0, 0));  // 300 cut to 8 bits
  EXPECT_EQ(gVar.Btn_txt_clr_nr, Rgb(255, 128, 0));
  EXPECT_EQ(gVar.Btn_txt_clr_ov, Rgb(7, 0, 0));
  EXPECT_EQ(gVar.clrMask, Rgb(255, 0, 255));
  // Five numbers for a rectangle are accepted, and the first four are used. Three numbers keep the
  // old value and raise a box.
  EXPECT_EQ(gVar.rcSubDlg, (Rect32{1, 2, 3, 4}));
  EXPECT_EQ(gVar.rcWeb, (Rect32{}));
  EXPECT_EQ(gVar.ptMinBtn, (Point32{991, 8}));
  // The key list takes its top and bottom from rcMacroList, 20 and 40, and keeps its own x values.
  EXPECT_EQ(gVar.rcKeyList, (Rect32{550, 20, 790, 40}));
  EXPECT_EQ(gVar.Macro_Opt_X, 810);
  EXPECT_EQ(gVar.ListTrans, 70000 & 0xFFFF);
  EXPECT_EQ(GetDebugValue(), 1);
  // The boxes come in the reader's key order, not the file's: ptMinBtn's box comes before rcWeb's,
  // although rcWeb is written first.
  EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Wrong POINT num", "Wrong rect num"}));
}

TEST_F(ConfigTest, BadRectangleKeepsDefault) {
  Read("[OPT]\nappdir=VS\nrcSubDlg=1,2,3\n");
  EXPECT_EQ(gVar.rcSubDlg, (Rect32{160, 80, 1115, 568}));
  EXPECT_EQ(ui.Boxes(), std::vector<std::string>{"Wrong rect num"});
}

// LangIndex names a zero-based slot, not a place among the valid entries. An entry needs a word
// and a folder after it, or it is reported and left empty.
TEST_F(ConfigTest, LanguageList) {
  struct Case {
    std::string langs;
    std::string langIndex;
    std::vector<std::string> boxes;
    int count;
    std::vector<std::string> folders;  // per slot, "" for empty
    std::string selected;
  } cases[] = {
      {"Lang1=English en\n", "", {}, 1, {"en"}, "en"},
      {"Lang1=English\n", "", {"Lang1 is invalidate"}, 0, {""}, ""},
      {"Lang1=English \n", "", {"Lang1 is invalidate"}, 0, {""}, ""},  // trailing blank is trimmed
      // LangIndex names a slot: the third, whatever the count.
      {"Lang1=English en\nLang2=Bad\nLang3=Deutsch de\n",
       "LangIndex=2",
       {"Lang2 is invalidate"},
       2,
       {"en", "", "de"},
       "de"},
      {"Lang1=English en\nLang2=Deutsch de\n", "LangIndex=1", {}, 2, {"en", "de"}, "de"},
      // Outside the list: no box (start-up chooses anew), the first language meanwhile.
      {"Lang1=English en\nLang2=Deutsch de\n", "LangIndex=-1", {}, 2, {"en", "de"}, "en"},
      {"Lang1=English en\nLang2=Deutsch de\n", "LangIndex=2", {}, 2, {"en", "de"}, "en"},
      {"Lang2=Deutsch de\n", "LangIndex=5", {}, 0, {"", ""}, ""},  // the list ends at the first empty key
  };
  for (const auto& c : cases) {
    ui.Clear();
    // lang.ini lies under the user data folder in the folder named by appdir, so each cfg.ini here
    // sets appdir=VS.
    appData.Write("VS/lang.ini", "[OPT]\n" + c.langIndex + "\n");
    Read("[OPT]\nappdir=VS\n" + c.langs);
    EXPECT_EQ(ui.Boxes(), c.boxes) << c.langs;
    EXPECT_EQ(gVar.nLangCount, c.count) << c.langs;
    for (size_t i = 0; i < c.folders.size(); ++i) EXPECT_EQ(gVar.Lang[i].folder, c.folders[i]) << c.langs << i;
    EXPECT_EQ(SelectedLangFolder(), c.selected) << c.langs;
  }
  // Only the first space separates the two parts, so the folder keeps the second space.
  Read("[OPT]\nappdir=VS\nLang1=English  two words\n");
  EXPECT_EQ(gVar.Lang[0].firstWord, "English");
  EXPECT_EQ(gVar.Lang[0].folder, " two words");
}

// A 2,000,000-byte patterned file still leaves the defaults. A 10000-digit colour and a value of
// 10000 bare commas give no rectangle, so rcSubDlg keeps its default.
TEST_F(ConfigTest, HugeAndBinaryFilesAreReadSafely) {
  std::string junk;
  for (int i = 0; i < 2'000'000; ++i) junk += static_cast<char>((i * 131) & 0xFF);
  Read(junk);
  EXPECT_EQ(gVar.FontSize, 14);
  Read("[OPT]\nappdir=VS\nTxt_clr=" + std::string(10000, '9') + "\nrcSubDlg=" + std::string(10000, ',') + "\n");
  EXPECT_EQ(gVar.rcSubDlg, (Rect32{160, 80, 1115, 568}));
}

// Each parser returns the count of values it read and stops at the output capacity. A null output
// with capacity 0 only counts. A bad token such as "2x" ends the list, and empty tokens are
// skipped. Base 16 accepts a "0x" prefix.
TEST(ParseList, TokensAndLimits) {
  int32_t v[8] = {};
  EXPECT_EQ(ParseIntList(10, "1,2,3,4,5", v, 4), 4);
  EXPECT_EQ(v[3], 4);
  EXPECT_EQ(ParseIntList(10, " 7,-2", v, 4), 2);
  EXPECT_EQ(v[0], 7);
  EXPECT_EQ(v[1], -2);
  EXPECT_EQ(ParseIntList(10, "1,2x,3", v, 4), 1);
  EXPECT_EQ(ParseIntList(10, "1,,2", v, 4), 2);
  EXPECT_EQ(ParseIntList(10, "1,2,3,4,5,6,7,8,9", nullptr, 0), 9);
  EXPECT_EQ(ParseIntList(16, "ff,0x10", v, 4), 2);
  EXPECT_EQ(v[0], 255);
  EXPECT_EQ(v[1], 16);
  uint8_t b[3] = {};
  // Bytes keep their low 8 bits: 300 gives 44, 256 gives 0, and -1 gives 255.
  EXPECT_EQ(ParseByteList(10, "300,256,-1", b, 3), 3);
  EXPECT_EQ(b[0], 44);
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(b[2], 255);
  std::string many;
  for (int i = 0; i < 10000; ++i) many += "1,";
  EXPECT_EQ(ParseIntList(10, many, v, 8), 8);
  // The 10000 pairs "1," make 20000 characters, but only 1023 of them are read: 511 pairs plus a
  // final "1" give 512 values.
  EXPECT_EQ(ParseIntList(10, many, nullptr, 0), 512);  // the work buffer holds 1023 characters
}

}  // namespace
}  // namespace vundro
