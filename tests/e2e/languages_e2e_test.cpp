// The program's language with the real program: the first start speaks the Windows UI language
// and keeps it, and the tray menu changes it while the program runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/texts.h"
#include "e2e/e2e_harness.h"
#include "platform/win32/wide.h"

namespace vundro::e2e {
namespace {

constexpr WPARAM kTrayLanguageFirst = 0x6020;
constexpr const char* kMouse = "[Device1]\nDefinition=Dev\\ms\\VM200\\VM200.ini\n";

// The Apply button in the main window's client area.
constexpr RECT kApplyButton{308, 488, 483, 514};

// The caption's characters as drawn in the rectangle: runs of columns with light pixels (the
// caption's grey on the button's orange), each as its mask. A font without the script draws
// nothing, or the same box for every character.
std::vector<std::vector<bool>> DrawnCharacters(const Screenshot& shot, const RECT& r) {
  const auto ink = [&](int x, int y) {
    const uint32_t p = shot.At(x, y);
    return std::min({p & 0xFF, p >> 8 & 0xFF, p >> 16 & 0xFF}) > 150;
  };
  std::vector<std::vector<bool>> characters;
  std::vector<bool> current;
  for (int x = r.left; x < r.right && x < shot.width; ++x) {
    std::vector<bool> column;
    bool any = false;
    for (int y = r.top; y < r.bottom && y < shot.height; ++y) {
      column.push_back(ink(x, y));
      any = any || column.back();
    }
    if (any) {
      current.insert(current.end(), column.begin(), column.end());
    } else if (!current.empty()) {
      characters.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) characters.push_back(current);
  return characters;
}

class LanguagesE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(run.Folder() / "Dev" / "kb" / "VK80");
    run.WriteEmulation(kMouse);
    run.SetConfig("Debug", "2");
  }
  // The Apply caption of the language's shipped texts.
  std::string ApplyIn(const std::string& folder) {
    LoadTexts((run.Folder() / "Text" / folder / "text.xml").string());
    return tc_apply;
  }
  // The Apply button's text as the window shows it.
  std::string ShownApply() const {
    for (HWND c = GetWindow(main, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      RECT r{};
      GetWindowRect(c, &r);
      POINT p{r.left + 2, r.top + 2};
      ScreenToClient(main, &p);
      if (p.x >= 308 && p.x < 320 && p.y >= 488 && p.y < 500) return Narrow(WindowText(c));
    }
    return {};
  }

  ProgramRun run;
  HWND main = nullptr;
};

// Started under the Windows UI language the test runs with (the locale Wine takes it from,
// VUNDRO_E2E_UI_LANGUAGE names the folder it must pick): the window speaks it from the first
// start on, the choice is stored, and a screenshot goes to docs/ when asked.
TEST_F(LanguagesE2eTest, TheFirstStartSpeaksTheWindowsLanguage) {
  const char* expected = getenv("VUNDRO_E2E_UI_LANGUAGE");
  if (!expected) GTEST_SKIP() << "runs under a locale of its own: ctest -R e2e_language";
  const std::string folder = expected;
  ASSERT_TRUE(run.Start());
  main = run.WaitForWindow();
  ASSERT_NE(main, nullptr) << run.Diagnosis();
  EXPECT_TRUE(WaitUntil([&] { return ShownApply() == ApplyIn(folder); })) << ShownApply() << run.Diagnosis();
  EXPECT_NE(run.ReadAppData("lang.ini").find("LangIndex="), std::string::npos) << run.ReadAppData("lang.ini");
  // Once the device is shown and the picture has settled.
  EXPECT_TRUE(WaitUntil([&] { return DeviceIcons(main).size() == 1; })) << run.Diagnosis();
  Screenshot shot;
  EXPECT_TRUE(WaitUntil([&] {
    const Screenshot before = shot;
    shot = Screenshot::Of(main);
    return shot.DistinctColours() > 50u && shot.pixels == before.pixels;
  }));
  // Real glyphs: the caption has at least two characters and they do not all look alike.
  const auto characters = DrawnCharacters(shot, kApplyButton);
  ASSERT_GE(characters.size(), 2u) << ApplyIn(folder);
  EXPECT_NE(std::count(characters.begin(), characters.end(), characters[0]),
            static_cast<std::ptrdiff_t>(characters.size()))
      << "every character of the caption is drawn alike";
  if (const char* keep = getenv("VUNDRO_E2E_SCREENSHOTS")) {
    EXPECT_TRUE(shot.SavePng(fs::path(keep) / ("main-window-" + folder + ".png")));
  }
  run.Stop();
  // The next start reads it back.
  ASSERT_TRUE(run.Start());
  main = run.WaitForWindow();
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return ShownApply() == ApplyIn(folder); })) << ShownApply();
}

// Chosen from the tray menu while the program runs: stored, and the window speaks it at once.
TEST_F(LanguagesE2eTest, TheTrayMenuChangesTheLanguageAtOnce) {
  ASSERT_TRUE(run.Start());
  main = run.WaitForWindow();
  ASSERT_NE(main, nullptr) << run.Diagnosis();
  EXPECT_TRUE(WaitUntil([&] { return ShownApply() == ApplyIn("en"); })) << ShownApply();
  PostMessageW(main, WM_COMMAND, kTrayLanguageFirst + 1, 0);  // Deutsch
  EXPECT_TRUE(run.WaitForLog("Texts reloaded")) << run.Diagnosis();
  EXPECT_TRUE(WaitUntil([&] { return ShownApply() == ApplyIn("de"); })) << ShownApply();
  EXPECT_NE(run.ReadAppData("lang.ini").find("LangIndex=1"), std::string::npos);
  EXPECT_TRUE(Responds(main));
}

}  // namespace
}  // namespace vundro::e2e
