// Every text of every shipped language where the main window draws it, measured with the fonts
// the window draws it with: nothing runs out of its place, and Chinese, Japanese and Korean come
// out as real glyphs, not as boxes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/config.h"
#include "base/globals.h"
#include "base/ini_file.h"
#include "base/texts.h"
#include "controls/skin.h"
#include "mainwnd/vundro_dlg.h"
#include "platform/text.h"
#include "platform/win32/wide.h"
#include "unit/test_support.h"

namespace vundro {
namespace {

// The drop-down's arrow at the right of its field.
constexpr int kDropDownArrow = 20;
// Buttons keep this much free at either end of their caption.
constexpr int kCaptionMargin = 2;

struct Language {
  std::string name, folder;
};

std::vector<Language> ShippedLanguages() {
  const IniFile cfg = IniFile::Load(test::ProgramPath("cfg.ini"));
  std::vector<Language> languages;
  for (int i = 1; i <= kMaxLanguages; ++i) {
    const std::string entry = cfg.GetString("OPT", Format("Lang%d", i), "", 260);
    if (entry.empty()) break;
    languages.push_back({entry.substr(0, entry.find(' ')), entry.substr(entry.find(' ') + 1)});
  }
  return languages;
}

int TextWidth(HDC dc, HFONT font, const std::string& text) {
  HGDIOBJ old = SelectObject(dc, font);
  const std::wstring wide = Widen(text);
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  SelectObject(dc, old);
  return size.cx;
}

// The pixels of a text drawn black on white in a 64x32 box.
std::vector<uint32_t> Drawn(HDC dc, HFONT font, const std::wstring& text) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 64, -32, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  RECT r{0, 0, 64, 32};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  TextOutW(dc, 2, 2, text.c_str(), static_cast<int>(text.size()));
  GdiFlush();
  std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + 64 * 32);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  return pixels;
}

// Puts back the texts, the configuration and the program folder that the test replaces.
class TextFit : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const TextEntry& e : TextEntries()) texts_.push_back(*e.text);
  }
  void TearDown() override {
    size_t i = 0;
    for (const TextEntry& e : TextEntries()) *e.text = texts_[i++];
    gVar = config_;
    gszExeDir = exeDir_;
  }

 private:
  std::vector<std::string> texts_;
  GlobalConfig config_ = gVar;
  std::string exeDir_ = gszExeDir;
};

TEST_F(TextFit, EveryLanguageFitsWhereTheWindowDrawsIt) {
  gszExeDir = test::ProgramDir();
  RecordingUi ui;
  ScopedUi scoped(ui);
  ReadConfig();
  const std::vector<Language> languages = ShippedLanguages();
  ASSERT_GE(languages.size(), 13u);
  HDC dc = CreateCompatibleDC(nullptr);
  // The shipped cfg.ini names no font: the window's labels take the fallback, the buttons and
  // the drop-down their caption font.
  ASSERT_TRUE(gVar.FontName.empty());
  HFONT label = CreateFallbackTextFont(gVar.FontSize);
  HFONT caption = CreateSkinFont(kButtonFontHeight, kButtonFontWeight);
  struct Place {
    const char* name;
    const std::string* text;
    int width;
    HFONT font;
  };
  for (const Language& language : languages) {
    LoadTexts(test::ProgramPath("Text/" + language.folder + "/text.xml"));
    const std::string version = tc_version + " " + gVar.Ver;
    for (const int uhd : {0, 1}) {
      const MainLayout& l = GetMainLayout(uhd);
      const auto width = [](const RECT& r) { return static_cast<int>(r.right - r.left); };
      const int customHeight = width(RECT{0, 0, l.custom.bottom - l.custom.top, 0});
      std::vector<Place> places = {
          {"tc_apply", &tc_apply, width(l.apply) - 2 * kCaptionMargin, caption},
          {"tc_restore", &tc_restore, width(l.restore) - 2 * kCaptionMargin, caption},
          {"tc_exit", &tc_exit, width(l.exit) - 2 * kCaptionMargin, caption},
          {"tc_adv_str1", &tc_adv_str[0], 99, label},
          {"tc_adv_str2", &tc_adv_str[1], 150, label},
          {"tc_adv_str3", &tc_adv_str[2], 150, label},
          {"tc_custom_colour", &tc_custom_colour, width(l.custom) - customHeight - (customHeight / 6 + 1), label},
          {"tc_version", &version, width(l.version), label},
      };
      for (int k = 0; k < 4; ++k)
        places.push_back({"tc_led", &tc_led[static_cast<size_t>(k)], width(l.mode) - 5 - kDropDownArrow, caption});
      for (int k = 3; k < 6; ++k)
        places.push_back({"tc_adv_str4-6", &tc_adv_str[static_cast<size_t>(k)], (uhd ? 180 : 80) - 7, label});
      for (const Place& p : places) {
        const int drawn = TextWidth(dc, p.font, *p.text);
        EXPECT_GT(drawn, 0) << language.folder << " " << p.name;
        const int overflow = drawn - p.width;
        EXPECT_LE(overflow, 0) << language.folder << (uhd ? " 4K " : " ") << p.name << " \"" << *p.text << "\" runs "
                               << overflow << " px out of its place";
      }
    }
  }
  // Real glyphs: two different characters of each of these scripts do not look alike, and none
  // looks like a character the font cannot have.
  const std::wstring missing(1, static_cast<wchar_t>(0xFFFF));
  for (const std::wstring& pair :
       {std::wstring(L"\u5149\u8272"), std::wstring(L"\u5149\u8272"), std::wstring(L"\u3042\u30AB"),
        std::wstring(L"\uC0C9\uC870"), std::wstring(L"\u0426\u0412")}) {
    for (HFONT font : {label, caption}) {
      const auto first = Drawn(dc, font, pair.substr(0, 1));
      const auto second = Drawn(dc, font, pair.substr(1, 1));
      EXPECT_NE(first, second) << Narrow(pair) << " drawn alike";
      EXPECT_NE(first, Drawn(dc, font, missing)) << Narrow(pair) << " drawn as a box";
    }
  }
  DeleteObject(label);
  DeleteObject(caption);
  DeleteDC(dc);
}

}  // namespace
}  // namespace vundro
