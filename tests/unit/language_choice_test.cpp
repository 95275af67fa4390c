// The language of the first start: chosen from the Windows UI language among the configured
// ones, stored in lang.ini, and never chosen over a LangIndex the user has.
#include "base/language_choice.h"

#include <gtest/gtest.h>

#include "base/globals.h"
#include "log_capture.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "test_support.h"

namespace vundro {
namespace {

constexpr const char* kThirteen =
    "[OPT]\nappdir=VS\nLang1=English en\nLang2=Deutsch de\nLang3=Français fr\nLang4=Español es\n"
    "Lang5=Italiano it\nLang6=Português pt-br\nLang7=Polski pl\nLang8=Русский ru\nLang9=Türkçe tr\n"
    "Lang10=简体中文 zh-cn\nLang11=繁體中文 zh-tw\nLang12=日本語 ja\nLang13=한국어 ko\n";

class LanguageChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gszExeDir = exe.Dir();
    OverrideUserFolders(desktop.Dir(), appData.Dir());
    exe.Write("cfg.ini", kThirteen);
  }
  void TearDown() override { OverrideUserFolders("", ""); }
  std::string AppDataDir() const { return appData.Dir() + "VS" + kPathSep; }

  test::TempDir exe, desktop, appData;
  RecordingUi ui;
  ScopedUi scopedUi{ui};
};

TEST_F(LanguageChoiceTest, UiLanguageTagsPickTheirLanguage) {
  ReadConfig();
  const struct {
    const char* tag;
    const char* folder;
  } cases[] = {
      {"de-AT", "de"},    {"de-DE", "de"},         {"pt-BR", "pt-br"}, {"pt-PT", "pt-br"}, {"zh-HK", "zh-tw"},
      {"zh-TW", "zh-tw"}, {"zh-Hant-MO", "zh-tw"}, {"zh-CN", "zh-cn"}, {"zh-SG", "zh-cn"}, {"ja-JP", "ja"},
      {"ru_RU", "ru"},    {"ko-KR", "ko"},         {"fr-CA", "fr"},    {"sv-SE", "en"},    {"", "en"},
  };
  for (const auto& c : cases) {
    const int slot = LanguageForUiTag(c.tag);
    ASSERT_GE(slot, 0) << c.tag;
    EXPECT_EQ(gVar.Lang[static_cast<size_t>(slot)].folder, c.folder) << c.tag;
  }
}

TEST_F(LanguageChoiceTest, FirstStartStoresTheChoiceAndAnExistingIndexIsKept) {
  test::LogCapture log;
  CreateDirWithParents(AppDataDir());
  ReadConfig();
  EXPECT_EQ(ChooseStartLanguage(AppDataDir(), "ja-JP"), "Language ja for the user interface language ja-JP");
  EXPECT_EQ(SelectedLangFolder(), "ja");
  ReadConfig();  // the next start reads it back and keeps it, whatever Windows says now
  EXPECT_TRUE(gVar.LangIndexStored);
  EXPECT_EQ(ChooseStartLanguage(AppDataDir(), "ru-RU"), "");
  EXPECT_EQ(SelectedLangFolder(), "ja");
  EXPECT_NE(ReadFileBytes(AppDataDir() + "lang.ini")->find("LangIndex=11"), std::string::npos);

  // One past the list: chosen anew (no box), and stored.
  appData.Write("VS/lang.ini", "[OPT]\nLangIndex=13\n");
  ReadConfig();
  EXPECT_TRUE(ui.Boxes().empty());
  ChooseStartLanguage(AppDataDir(), "ru-RU");
  EXPECT_EQ(SelectedLangFolder(), "ru");
  EXPECT_NE(ReadFileBytes(AppDataDir() + "lang.ini")->find("LangIndex=7"), std::string::npos);
}

}  // namespace
}  // namespace vundro
