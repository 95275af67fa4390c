// Device icons: picture loading over the window's background, placement in both layouts, the
// selected look and the name, drawn into memory contexts.
#include "controls/dev_ico_btn.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include "platform/win32/wide.h"
#include "unit/test_support.h"
#include "win32/skin_support.h"

namespace vundro {
namespace {

using test::Argb;

constexpr COLORREF kRed = RGB(220, 0, 0);
constexpr COLORREF kGreen = RGB(0, 200, 0);
constexpr COLORREF kBlue = RGB(0, 0, 210);

std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

class DevIcoBtnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_parent.Create());
    m_font = test::CreateSharpFont(14);
  }
  void TearDown() override {
    m_parent.DestroyWindow();
    DeleteObject(m_font);
  }

  // A picture file of one colour; a transparent left column when asked.
  std::wstring Picture(const std::string& name, int w, int h, COLORREF c, bool clearLeftColumn = false) {
    SkinImagePtr image = test::MakeImage(w, h, [=](int x, int) {
      return clearLeftColumn && x == 0 ? Argb(0, 0, 0, 0) : Argb(GetRValue(c), GetGValue(c), GetBValue(c));
    });
    const std::wstring path = Widen(m_dir.Path(name));
    EXPECT_TRUE(test::SaveImagePng(*image, path));
    return path;
  }

  void Create(CDevIcoBtn& icon, int w, int h) {
    ASSERT_TRUE(icon.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT{0, 0, w, h}, &m_parent, 0));
  }

  void Draw(CDevIcoBtn& icon, UINT itemState, test::MemoryCanvas& canvas) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.itemState = itemState;
    item.hwndItem = icon.m_hWnd;
    item.hDC = canvas.dc();
    icon.DrawItem(&item);
  }

  test::TempDir m_dir;
  CDialog m_parent{kIddPopup};
  HFONT m_font = nullptr;
};

TEST_F(DevIcoBtnTest, PictureIsCentredAndEnlargedIn4K) {
  CDevIcoBtn icon;
  Create(icon, 150, 100);
  ASSERT_EQ(icon.SetImage(CDevIcoBtn::kStateAll, nullptr, nullptr, Picture("icon.png", 100, 50, kRed).c_str()), 1);
  struct Case {
    int uhd;
    int left, right;  // first and last column of the picture
    int bottom;       // last row of the picture
  };
  for (const Case& c : {Case{0, 25, 124, 49}, Case{1, 15, 134, 59}}) {
    icon.m_look.is4K = c.uhd;
    test::MemoryCanvas canvas(150, 100, RGB(1, 2, 3));
    Draw(icon, 0, canvas);
    EXPECT_EQ(canvas.Pixel(c.left, 0), kRed) << c.uhd;
    EXPECT_EQ(canvas.Pixel(c.right, c.bottom), kRed) << c.uhd;
    // Around the picture the icon shows its own (black) buffer, never what was there before.
    EXPECT_EQ(canvas.Pixel(c.left - 1, 0), RGB(0, 0, 0)) << c.uhd;
    EXPECT_EQ(canvas.Pixel(c.right + 1, 0), RGB(0, 0, 0)) << c.uhd;
    EXPECT_EQ(canvas.Pixel(75, c.bottom + 1), RGB(0, 0, 0)) << c.uhd;
  }
}

TEST_F(DevIcoBtnTest, SetImagePutsThePictureOnTheBackground) {
  SkinImagePtr background = test::MakeImage(50, 40, [](int x, int y) { return Argb(x * 4, y * 4, 77); });
  const RECT r{10, 5, 30, 25};
  const std::wstring path = Picture("icon.png", 6, 4, kBlue, true);
  CDevIcoBtn icon;
  Create(icon, 20, 20);
  ASSERT_EQ(icon.SetImage(CDevIcoBtn::kStateAll, background.get(), &r, path.c_str()), 1);
  ASSERT_NE(icon.m_pNormal, nullptr);
  EXPECT_EQ(icon.m_pHover, icon.m_pNormal);
  EXPECT_EQ(icon.m_pSelected, icon.m_pNormal);
  EXPECT_EQ(icon.m_pNormal->GetWidth(), 6u);
  // Drawn: the background's rectangle R under the whole icon, the picture over it (the name
  // line, the bottom 20 rows, is all this small icon has below the picture).
  test::MemoryCanvas canvas(20, 20);
  Draw(icon, 0, canvas);
  const auto backgroundAt = [&](int x, int y) {
    const uint32_t argb = test::ImagePixel(*background, r.left + x, r.top + y);
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
  };
  EXPECT_EQ(canvas.Pixel(0, 15), backgroundAt(0, 15));
  EXPECT_EQ(canvas.Pixel(19, 19), backgroundAt(19, 19));

  EXPECT_EQ(icon.SetImage(CDevIcoBtn::kStateAll, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(icon.SetImage(CDevIcoBtn::kStateAll, background.get(), nullptr, path.c_str()), 0);
  EXPECT_EQ(icon.SetImage(CDevIcoBtn::kStateAll, nullptr, nullptr, Widen(m_dir.Path("gone.png")).c_str()), 0);
  m_dir.Write("broken.png", "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(icon.SetImage(CDevIcoBtn::kStateHover, nullptr, nullptr, Widen(m_dir.Path("broken.png")).c_str()), 0);
  EXPECT_EQ(icon.m_pHover, icon.m_pNormal);  // failures change nothing
}

// A picture as large as the icon is scaled into the area above the name line, so the name never
// runs over it; over the background the see-through parts show the skin.
TEST_F(DevIcoBtnTest, PictureStaysAboveTheNameLine) {
  SkinImagePtr background = test::MakeImage(140, 100, [](int, int) { return Argb(0, 90, 0); });
  const RECT r{0, 0, 140, 100};
  CDevIcoBtn icon;
  Create(icon, 140, 100);
  ASSERT_EQ(icon.SetImage(CDevIcoBtn::kStateAll, background.get(), &r, Picture("big.png", 140, 100, kRed).c_str()), 1);
  for (int uhd : {0, 1}) {
    icon.m_look.is4K = uhd;
    test::MemoryCanvas canvas(140, 100);
    Draw(icon, 0, canvas);
    // 140 x 100 into 140 x 80: 112 x 80, centred across.
    EXPECT_EQ(canvas.Pixel(70, 2), kRed) << uhd;
    EXPECT_EQ(canvas.Pixel(16, 77), kRed) << uhd;
    EXPECT_EQ(canvas.Pixel(123, 77), kRed) << uhd;
    EXPECT_EQ(canvas.Pixel(12, 40), RGB(0, 90, 0)) << uhd;
    for (int x = 0; x < 140; ++x) ASSERT_NE(canvas.Pixel(x, 81), kRed) << uhd << " column " << x;
  }
  // The tight row's icons, and 4K: enlarged 1.2 times at most, less where that does not fit.
  struct Case {
    int width, height, imageWidth, imageHeight, uhd;
    RECT expected;
  };
  for (const Case& c : {Case{121, 100, 140, 100, 0, {4, 0, 116, 80}}, Case{220, 130, 140, 100, 1, {33, 0, 187, 110}},
                        Case{220, 130, 100, 50, 1, {50, 0, 170, 60}}}) {
    const RECT at = CDevIcoBtn::PictureRect(c.width, c.height, c.imageWidth, c.imageHeight, c.uhd);
    EXPECT_TRUE(EqualRect(&at, &c.expected))
        << c.width << " " << at.left << "," << at.top << "," << at.right << "," << at.bottom;
  }
}

// The name is the window text; one wider than the icon gets a tooltip with all of it.
TEST_F(DevIcoBtnTest, ANameThatDoesNotFitGetsATooltip) {
  CDevIcoBtn icon;
  Create(icon, 140, 100);
  icon.m_pFont = m_font;
  icon.SetName(L"VM200");
  EXPECT_EQ(TextOf(icon.m_hWnd), L"VM200");
  EXPECT_EQ(icon.m_hTooltip, nullptr);

  const std::wstring longName = L"Vundro Breeze VF120 with a much longer model name";
  icon.SetName(longName);
  EXPECT_EQ(TextOf(icon.m_hWnd), longName);
  ASSERT_NE(icon.m_hTooltip, nullptr);
  wchar_t text[128] = {};
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.hwnd = icon.m_hWnd;
  tool.uId = 1;
  tool.lpszText = text;
  SendMessageW(icon.m_hTooltip, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
  EXPECT_EQ(std::wstring(text), longName);

  icon.SetName(L"VM200");
  EXPECT_EQ(icon.m_hTooltip, nullptr);
}

TEST_F(DevIcoBtnTest, SelectedLookAndName) {
  CDevIcoBtn icon;
  Create(icon, 60, 50);
  icon.SetImage(CDevIcoBtn::kStateNormal, nullptr, nullptr, Picture("n.png", 20, 20, kRed).c_str());
  icon.SetImage(CDevIcoBtn::kStateHover, nullptr, nullptr, Picture("h.png", 20, 20, kGreen).c_str());
  icon.SetImage(CDevIcoBtn::kStateSelected, nullptr, nullptr, Picture("s.png", 20, 20, kBlue).c_str());
  icon.m_strName = L"HHH";
  icon.m_pFont = m_font;
  icon.m_clrTextNormal = RGB(255, 255, 255);
  icon.m_clrTextHover = RGB(255, 255, 0);
  icon.m_clrTextSelected = RGB(0, 255, 255);
  icon.m_clrSelectionMark = RGB(255, 0, 255);

  struct Case {
    const char* name;
    int sticky, selected, hovering;
    UINT itemState;
    COLORREF image, text;
  };
  const Case cases[] = {
      {"sticky, pressed but not selected", 1, 0, 0, ODS_SELECTED, kRed, RGB(255, 255, 255)},
      {"sticky, selected", 1, 1, 1, 0, kBlue, RGB(0, 255, 255)},
      {"sticky, hovered", 1, 0, 1, 0, kGreen, RGB(255, 255, 0)},
      {"momentary, pressed", 0, 0, 1, ODS_SELECTED, kBlue, RGB(0, 255, 255)},
      {"momentary, selected but not pressed", 0, 1, 0, 0, kRed, RGB(255, 255, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    icon.m_bStickySelection = c.sticky;
    icon.m_bSelected = c.selected;
    icon.m_bHovering = c.hovering;
    test::MemoryCanvas canvas(60, 50);
    Draw(icon, c.itemState, canvas);
    EXPECT_EQ(canvas.Pixel(30, 10), c.image);
    // Only the row's sticky selection is marked, by a bar along the bottom edge.
    const bool marked = c.sticky && c.selected;
    EXPECT_EQ(canvas.Pixel(30, 49) == icon.m_clrSelectionMark, marked);
    EXPECT_EQ(canvas.Pixel(30, 47) == icon.m_clrSelectionMark, false);
    int textPixels = 0;
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 60; ++x) {
        if (canvas.Pixel(x, y) == c.text) {
          ++textPixels;
          EXPECT_GE(y, 30);  // the name sits in the bottom 20 pixels
        }
      }
    }
    EXPECT_GT(textPixels, 0);
  }

  icon.m_bUiDebug = 1;
  test::MemoryCanvas framed(60, 50);
  Draw(icon, 0, framed);
  EXPECT_EQ(framed.Pixel(0, 0), kUiDebugColour);
  EXPECT_EQ(framed.Pixel(59, 49), kUiDebugColour);
}

// The row shows a device whose picture is missing as well: its name and the selection bar.
TEST_F(DevIcoBtnTest, WithoutPictureStillShowsNameAndSelection) {
  CDevIcoBtn icon;
  Create(icon, 60, 50);
  EXPECT_EQ(icon.SetImage(CDevIcoBtn::kStateAll, nullptr, nullptr, Widen(m_dir.Path("missing.png")).c_str()), 0);
  icon.m_strName = L"HHH";
  icon.m_pFont = m_font;
  icon.m_clrTextNormal = RGB(255, 255, 255);
  icon.m_clrSelectionMark = RGB(255, 0, 255);
  icon.m_bStickySelection = 1;
  icon.m_bSelected = 1;
  icon.m_clrTextSelected = RGB(0, 255, 255);
  test::MemoryCanvas canvas(60, 50);
  Draw(icon, 0, canvas);
  EXPECT_EQ(canvas.Pixel(30, 49), icon.m_clrSelectionMark);
  int textPixels = 0;
  for (int y = 30; y < 48; ++y)
    for (int x = 0; x < 60; ++x) textPixels += canvas.Pixel(x, y) == RGB(0, 255, 255);
  EXPECT_GT(textPixels, 0);
}

}  // namespace
}  // namespace vundro
