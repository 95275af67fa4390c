// Start-up steps that run without a window: skin title test, title completion, language file,
// OS classification.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/config.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/skin_title.h"
#include "base/texts.h"
#include "log_capture.h"
#include "test_support.h"

namespace vundro {
namespace {

// SetUp points gszExeDir at a fresh temporary folder, so IfMatch reads skins/mak.skn from there.
// SetUp and TearDown both reset gVar, so a title set by one test never reaches the next.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gszExeDir = exe.Dir();
    gVar = GlobalConfig{};
    SetDebugValue(1);
  }
  void TearDown() override {
    SetDebugValue(0);
    gVar = GlobalConfig{};
  }
  // Each call overwrites the same skins/mak.skn, so every case reads only its own bytes.
  void WriteSkin(const std::vector<uint8_t>& bytes) {
    exe.Write("skins/mak.skn", std::string(bytes.begin(), bytes.end()));
  }

  test::TempDir exe;
  test::LogCapture log;
};

TEST_F(StartupTest, SkinTitleTest) {
  const auto valid = BuildSkinTitleFile("Vundro Sync");
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::string title;
    int result;
    std::string log;
  };
  // Copies the valid file with one byte changed, so each broken case differs from a matching file
  // in that byte alone.
  auto with = [&](size_t at, uint8_t value) {
    auto f = valid;
    f[at] = value;
    return f;
  };
  // Pads to 600 bytes so the file is long enough for the offset or length being tried, and the
  // rejection comes from the range check rather than from the file ending early.
  auto padded = [](std::vector<uint8_t> f) {
    f.resize(600, 0x5A);
    return f;
  };
  // The offset and length bytes are read as signed: 141 logs -115 (141 - 256) and 0xA0 logs -96.
  // Offset 20 is refused while the empty-title files at 21 match, and length 100 passes while 101
  // fails. Titles compare without regard to case, and the single-byte Latin-1 title in the file
  // matches the same title given in UTF-8.
  const Case cases[] = {
      {"same title", valid, "Vundro Sync", 1, ""},
      {"case differs", valid, "VUNDRO sync", 1, ""},
      {"other title", valid, "Other Tool", 0, "IfMatch: gVar.pszTitle=Other Tool, FileTitle=Vundro Sync"},
      {"offset 20", with(kSkinOffsetByte, 20), "Vundro Sync", 0, "Error: nOffset=20, nSize=11"},
      {"offset 141", padded(with(kSkinOffsetByte, 141)), "Vundro Sync", 0, "Error: nOffset=-115, nSize=11"},
      {"offset negative", with(kSkinOffsetByte, 0xA0), "Vundro Sync", 0, "Error: nOffset=-96, nSize=11"},
      {"length 101", padded(with(kSkinLengthByte, 101)), "Vundro Sync", 0, "Error: nOffset=32, nSize=101"},
      {"length 0x80", padded(with(kSkinLengthByte, 0x80)), "Vundro Sync", 0, "Error: nOffset=32, nSize=-128"},
      {"shorter than offset plus length", std::vector<uint8_t>(valid.begin(), valid.end() - 1), "Vundro Sync", 0,
       "Error: nOffset=32, nSize=11"},
      {"shorter than the header", {0, 0, 0, 0, 32}, "", 0, "Error: nOffset=32, nSize=0"},
      {"empty title matches empty", BuildSkinTitleFile("", 21), "", 1, ""},
      {"empty title against a title", BuildSkinTitleFile("", 21), "Vundro Sync", 0,
       "IfMatch: gVar.pszTitle=Vundro Sync, FileTitle="},
      {"largest offset and length", BuildSkinTitleFile(std::string(100, 'x'), kSkinMaxWritableOffset),
       std::string(100, 'X'), 1, ""},
      {"Latin-1 title",
       BuildSkinTitleFile("Gr\xFC\xDF"
                          "e"),
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       1, ""},
  };
  for (const Case& c : cases) {
    WriteSkin(c.file);
    gVar.pszTitle = c.title;
    // Cleared for each case, so each expectation sees only the lines of its own IfMatch call.
    log.Clear();
    EXPECT_EQ(IfMatch(), c.result) << c.what;
    if (c.log.empty()) {
      EXPECT_TRUE(log.lines().empty()) << c.what;
    } else {
      EXPECT_EQ(log.lines(), std::vector<std::string>{c.log}) << c.what;
    }
  }
}

// No skin file is written here, so the open fails, IfMatch returns 0 and logs only that line.
TEST_F(StartupTest, MissingSkinFile) {
  gVar.pszTitle = "Vundro Sync";
  EXPECT_EQ(IfMatch(), 0);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"open skn file err"});
}

TEST_F(StartupTest, TitleAndVersionCompletion) {
  tc_title = "Text Title";
  tc_version = "Version";
  // With gVar.pszTitle empty the title comes from tc_title; with gVar.Ver empty the version label
  // stays empty.
  CompleteTitleAndVersion();
  EXPECT_EQ(gVar.pszTitle, "Text Title");
  EXPECT_EQ(VersionLabel(), "");

  gVar.pszTitle = "Configured";
  gVar.Ver = "1.0.0";
  CompleteTitleAndVersion();
  EXPECT_EQ(gVar.pszTitle, "Configured");
  EXPECT_EQ(VersionLabel(), "Version 1.0.0");
  // Another language chosen while the program runs: the label follows it.
  tc_version = "バージョン";
  // The label changes without another CompleteTitleAndVersion call, so VersionLabel reads
  // tc_version each time it runs.
  EXPECT_EQ(VersionLabel(), "バージョン 1.0.0");

  gVar = GlobalConfig{};
  tc_title = std::string(60, 't');
  tc_version = "Version";
  gVar.Ver = std::string(45, 'v');
  CompleteTitleAndVersion();
  // A 60-character tc_title is cut to 49 characters, and a 45-character Ver is cut to 41 in the
  // label.
  EXPECT_EQ(gVar.pszTitle, std::string(49, 't'));
  EXPECT_EQ(VersionLabel(), "Version " + std::string(41, 'v'));
  // TearDown resets only gVar, so the texts set here are cleared by hand.
  tc_title.clear();
  tc_version.clear();
}

TEST_F(StartupTest, LanguageFileFollowsTheConfiguration) {
  EXPECT_EQ(TextFilePath(), exe.Dir() + "text.xml");
  gVar.Lang[0] = {"English", "en"};
  gVar.Lang[1] = {"Deutsch", "de"};
  gVar.nLangCount = 2;
  gVar.LangIndex = 1;
  const std::string sep(1, kPathSep);
  // With languages listed, the file sits in Text/<code>/ under the program folder; with none
  // listed, text.xml lies beside the program.
  EXPECT_EQ(TextFilePath(), exe.Dir() + "Text" + sep + "de" + sep + "text.xml");
  gVar.LangIndex = 5;  // out of the list: the first language
  EXPECT_EQ(TextFilePath(), exe.Dir() + "Text" + sep + "en" + sep + "text.xml");
}

// A start whose window cannot be made tries again after short pauses, with a fresh look at
// the desktop before each try, and gives up once the pauses are used up.
TEST(WindowRetries, TriesAgainAfterShortPausesThenGivesUp) {
  struct Case {
    const char* what;
    int failures;  // tries that make no window before one succeeds
    bool made;
    std::vector<uint32_t> pauses;
  } const cases[] = {
      {"first try", 0, true, {}},
      {"second try", 1, true, {100}},
      {"last try", 4, true, {100, 300, 600, 1000}},
      {"never", 1000, false, {100, 300, 600, 1000}},
  };
  for (const Case& c : cases) {
    VirtualClock clock;
    test::LogCapture log;
    std::vector<int> attempts;
    int refreshed = 0;
    // Attempts are numbered from 0 and succeed once the number reaches c.failures. With 1 failure,
    // try 0 fails, one pause of 100 follows and try 1 succeeds. The cases show at most four pauses
    // and five tries.
    const bool made = MakeWindowWithRetries(
        clock,
        [&](int attempt) {
          // refreshed equals the attempt number, so the refresh callback runs between tries and
          // not before the first one.
          EXPECT_EQ(refreshed, attempt) << c.what << ": the desktop looked at afresh before each new try";
          attempts.push_back(attempt);
          return attempt >= c.failures;
        },
        [&] { ++refreshed; });
    EXPECT_EQ(made, c.made) << c.what;
    EXPECT_EQ(clock.Pauses(), c.pauses) << c.what;
    // There is one more try than pauses, because no pause follows the last try.
    EXPECT_EQ(attempts.size(), c.pauses.size() + 1) << c.what;
    EXPECT_EQ(log.Count("No window could be made: trying again in "), static_cast<int>(c.pauses.size())) << c.what;
  }
}

TEST(OsVersion, Classification) {
  struct Case {
    unsigned long platform, major, minor;
    int code;
  } const cases[] = {{2, 5, 0, 3},  {2, 5, 1, 4}, {2, 5, 2, 4},  {2, 6, 0, 5}, {2, 6, 1, 6},
                     {2, 6, 2, 7},  {2, 6, 3, 0}, {2, 10, 0, 0}, {2, 4, 0, 0}, {1, 4, 10, 1},
                     {1, 4, 90, 2}, {1, 5, 0, 0}, {0, 6, 1, 0}};
  // Platform, major and minor map to a code. The 6.3, 10.0, 4.0 and platform 0 rows show that
  // combinations outside the table give 0.
  for (const Case& c : cases)
    EXPECT_EQ(OsVersionCode(c.platform, c.major, c.minor), c.code) << c.platform << " " << c.major << "." << c.minor;
  // 3000 is the lowest width counted as 4K.
  EXPECT_EQ(Is4KScreenWidth(2999), 0);
  EXPECT_EQ(Is4KScreenWidth(3000), 1);
}

}  // namespace
}  // namespace vundro
