// Image buttons: the state choice of DrawItem, captions, hover tracking, tooltips and the
// creator functions, drawn into memory contexts and checked pixel by pixel.
#include "controls/png_btn.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "app/vundro_app.h"
#include "platform/ui.h"
#include "unit/test_support.h"
#include "win32/skin_support.h"

namespace vundro {
namespace {

using test::Argb;

// One 60 by 20 rectangle serves as image size, canvas size and item rectangle, so a pixel
// coordinate means the same spot in the image and on the canvas.
constexpr int kW = 60, kH = 20;
// Each image state and each caption state has its own colour, and the text colours match no image
// or background colour, so one sampled pixel or one colour box shows which state DrawItem chose.
constexpr COLORREF kNormalImage = RGB(200, 0, 0);
constexpr COLORREF kHoverImage = RGB(0, 160, 0);
constexpr COLORREF kPressedImage = RGB(0, 0, 200);
constexpr COLORREF kDisabledImage = RGB(200, 200, 0);
constexpr COLORREF kBackground = RGB(90, 90, 90);
constexpr COLORREF kTextNormal = RGB(255, 255, 255);
constexpr COLORREF kTextHover = RGB(0, 255, 255);
constexpr COLORREF kTextPressed = RGB(255, 0, 255);

// Builds a w by h image with every pixel set to c, with the COLORREF channels turned into Argb.
SkinImagePtr Solid(COLORREF c, int w = kW, int h = kH) {
  return test::MakeImage(w, h, [c](int, int) { return Argb(GetRValue(c), GetGValue(c), GetBValue(c)); });
}

// Bounding box of the pixels in colour c over the whole canvas; the tests read a right edge of 0
// as the colour being absent.
RECT ColourBox(const test::MemoryCanvas& canvas, int w, int h, COLORREF colour) {
  return test::ColourBox(canvas, RECT{0, 0, w, h}, colour);
}

class PngBtnTest : public ::testing::Test {
 protected:
  // The parent dialog must exist before any button is created in it; uiDebug 0 keeps the debug
  // frame out of every drawing except where a test turns it on.
  void SetUp() override {
    ASSERT_TRUE(m_parent.Create());
    m_font = test::CreateSharpFont(16);
    m_look.buttonTextNormal = kTextNormal;
    m_look.buttonTextHover = kTextHover;
    m_look.buttonTextPressed = kTextPressed;
    m_look.uiDebug = 0;
  }
  void TearDown() override {
    m_parent.DestroyWindow();
    DeleteObject(m_font);
  }

  // A button over solid sheets, with its own disabled image and a background.
  void MakeButton(CPngBtn& button, const wchar_t* text) {
    // The sheets are locals released on return while the button lives on, so the button must keep
    // images of its own, which the sheet test checks pixel by pixel.
    SkinImagePtr normal = Solid(kNormalImage), hover = Solid(kHoverImage), pressed = Solid(kPressedImage);
    ASSERT_TRUE(CreatePngBtnFromSheets(m_look, button, &m_parent, normal.get(), hover.get(), pressed.get(), 0, text,
                                       RECT{0, 0, kW, kH}));
    // These replace what the creator set, giving a disabled drawing and the area uncovered by a
    // shifted image their own colours.
    button.m_pDisabled = Solid(kDisabledImage);
    button.m_pBackground = Solid(kBackground);
    button.m_pFont = m_font;
  }

  // Calls DrawItem directly for a whole-item draw of the full rectangle, with no paint message;
  // itemState carries the ODS_ flags under test.
  void Draw(CPngBtn& button, UINT itemState, test::MemoryCanvas& canvas) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = itemState;
    item.hwndItem = button.m_hWnd;
    item.hDC = canvas.dc();
    item.rcItem = RECT{0, 0, kW, kH};
    button.DrawItem(&item);
  }

  test::ScopedConfig m_config;
  CDialog m_parent{kIddPopup};
  HFONT m_font = nullptr;
  ControlLook m_look;
};

// The focused button shows a mark along its edge once the keyboard was used in its window;
// before that it looks as without focus.
TEST_F(PngBtnTest, FocusMarkShowsWithKeyboardCues) {
  CPngBtn button;
  MakeButton(button, nullptr);
  // plain has no focus, hidden is focused but drawn before keyboard cues, and shown is focused
  // after them, so the order of the three draws matters.
  test::MemoryCanvas plain(kW, kH), hidden(kW, kH), shown(kW, kH);
  Draw(button, 0, plain);
  Draw(button, ODS_FOCUS, hidden);
  ShowKeyboardCues(button.m_hWnd);
  Draw(button, ODS_FOCUS, shown);
  RemoveKeyboardCues(m_parent.m_hWnd);
  int marked = 0, hiddenMarked = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // The ring one pixel in from the edge: x is 1 or 58, or y is 1 or 18, within those bounds.
      const bool onMark =
          (x == 1 || x == kW - 2 || y == 1 || y == kH - 2) && x >= 1 && x <= kW - 2 && y >= 1 && y <= kH - 2;
      const bool differs = shown.Pixel(x, y) != plain.Pixel(x, y);
      if (differs) {
        EXPECT_TRUE(onMark) << x << "," << y;
        ++marked;
      }
      hiddenMarked += hidden.Pixel(x, y) != plain.Pixel(x, y);
    }
  // The full ring is 148 pixels (two rows of 58, two columns of 16), so even a dotted mark
  // changing every other pixel, 74, passes the 30 threshold.
  EXPECT_GT(marked, kW / 2);
  EXPECT_EQ(hiddenMarked, 0);
}

TEST_F(PngBtnTest, DrawItemChoosesImageAndTextColourByState) {
  struct Case {
    const char* name;
    // These ints are written straight into the button's members before drawing.
    int checkBox, checked, hovering, pressShift;
    UINT itemState;
    bool withPressedImage;
    COLORREF image;  // what shows away from the caption
    COLORREF text;
    bool shifted;  // image moved one left and one down
  };
  // Per the table, a check box ignores ODS_SELECTED and shows its checked state through the
  // pressed image, disabled wins over checked and hovering with the normal text colour, and a
  // pressed push button without a pressed image shows the background.
  const Case cases[] = {
      {"push normal", 0, 0, 0, 1, 0, true, kNormalImage, kTextNormal, false},
      {"push hovered", 0, 0, 1, 1, 0, true, kHoverImage, kTextHover, false},
      {"push checked and hovered", 0, 1, 1, 1, 0, true, kPressedImage, kTextPressed, false},
      {"push pressed with shift", 0, 0, 1, 1, ODS_SELECTED, true, kPressedImage, kTextPressed, true},
      {"push pressed without shift", 0, 0, 0, 0, ODS_SELECTED, true, kPressedImage, kTextPressed, false},
      {"push pressed, no pressed image", 0, 0, 0, 1, ODS_SELECTED, false, kBackground, kTextPressed, true},
      {"push disabled", 0, 0, 0, 1, ODS_DISABLED, true, kDisabledImage, kTextNormal, false},
      {"check box normal", 1, 0, 0, 1, 0, true, kNormalImage, kTextNormal, false},
      {"check box held down", 1, 0, 0, 1, ODS_SELECTED, true, kNormalImage, kTextNormal, false},
      {"check box hovered", 1, 0, 1, 1, 0, true, kHoverImage, kTextHover, false},
      {"check box checked and hovered", 1, 1, 1, 0, 0, true, kPressedImage, kTextPressed, false},
      {"check box checked with shift", 1, 1, 0, 1, 0, true, kPressedImage, kTextPressed, true},
      {"check box checked and disabled", 1, 1, 1, 1, ODS_DISABLED, true, kDisabledImage, kTextNormal, false},
      {"check box disabled", 1, 0, 0, 1, ODS_DISABLED, true, kDisabledImage, kTextNormal, false},
  };
  // A fresh button per case, so members set for one case cannot leak into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPngBtn button;
    MakeButton(button, L"HH");
    button.m_bCheckBox = c.checkBox;
    button.m_bChecked = c.checked;
    button.m_bHovering = c.hovering;
    button.m_bPressShift = c.pressShift;
    if (!c.withPressedImage) button.m_pPressed.reset();
    // The canvas starts in a colour used nowhere else, so any pixel DrawItem missed fails the
    // checks.
    test::MemoryCanvas canvas(kW, kH, RGB(1, 2, 3));
    Draw(button, c.itemState, canvas);

    // Column 3 lies left of the centred caption and stays inside the image even when it is shifted
    // one left and one down.
    EXPECT_EQ(canvas.Pixel(3, 10), c.image);
    // A shifted image leaves the top row and the right column to the background.
    const COLORREF edge = c.shifted ? kBackground : c.image;
    EXPECT_EQ(canvas.Pixel(3, 0), edge);
    EXPECT_EQ(canvas.Pixel(kW - 1, 10), edge);
    // The caption colour for the state must appear, and the other two caption colours must not.
    EXPECT_NE(ColourBox(canvas, kW, kH, c.text).right, 0);
    for (COLORREF other : {kTextNormal, kTextHover, kTextPressed}) {
      if (other != c.text) {
        EXPECT_EQ(ColourBox(canvas, kW, kH, other).right, 0);
      }
    }
  }
}

TEST_F(PngBtnTest, CaptionPlacement) {
  CPngBtn button;
  MakeButton(button, L"HH");

  test::MemoryCanvas centred(kW, kH);
  Draw(button, 0, centred);
  const RECT c = ColourBox(centred, kW, kH, kTextNormal);
  // The box's left and right edges summing to within 2 of 60 puts its centre within one pixel of
  // the middle.
  EXPECT_LE(std::abs(static_cast<int>(c.left + c.right) - kW), 2) << c.left << ".." << c.right;

  // With 1 as second argument the caption starts 1 to 3 pixels from the left edge, on the same
  // rows as the centred one.
  button.SetText(L"HH", 1);
  test::MemoryCanvas left(kW, kH);
  Draw(button, 0, left);
  const RECT l = ColourBox(left, kW, kH, kTextNormal);
  EXPECT_GE(l.left, 1);
  EXPECT_LE(l.left, 3);
  EXPECT_EQ(l.top, c.top);

  // Pressed with press shift: the caption moves one left and one down.
  test::MemoryCanvas plain(kW, kH), shifted(kW, kH);
  // Both drawings are pressed; only the press shift differs, so the boxes' offset is the shift
  // alone.
  button.m_bPressShift = 0;
  Draw(button, ODS_SELECTED, plain);
  button.m_bPressShift = 1;
  Draw(button, ODS_SELECTED, shifted);
  const RECT p = ColourBox(plain, kW, kH, kTextPressed);
  const RECT s = ColourBox(shifted, kW, kH, kTextPressed);
  EXPECT_EQ(s.left, p.left - 1);
  EXPECT_EQ(s.top, p.top + 1);
}

TEST_F(PngBtnTest, NoNormalImagePaintsNothingAndUiDebugFrames) {
  CPngBtn button;
  MakeButton(button, L"HH");
  // Without a normal image the fill colour still reaches the right and bottom edges of the canvas.
  button.m_pNormal.reset();
  test::MemoryCanvas untouched(kW, kH, RGB(1, 2, 3));
  Draw(button, 0, untouched);
  EXPECT_EQ(ColourBox(untouched, kW, kH, RGB(1, 2, 3)).right, kW);
  EXPECT_EQ(ColourBox(untouched, kW, kH, RGB(1, 2, 3)).bottom, kH);

  CPngBtn framed;
  // The look is changed before the button is made from it.
  m_look.uiDebug = 1;
  MakeButton(framed, nullptr);
  test::MemoryCanvas canvas(kW, kH);
  Draw(framed, 0, canvas);
  // The debug frame takes the outermost pixels; the image still shows one pixel in.
  EXPECT_EQ(canvas.Pixel(0, 0), kUiDebugColour);
  EXPECT_EQ(canvas.Pixel(kW - 1, kH - 1), kUiDebugColour);
  EXPECT_EQ(canvas.Pixel(1, 1), kNormalImage);
}

// Counts paints that reach the button through the parent's WM_DRAWITEM.
class CountingBtn : public CPngBtn {
 public:
  // Counts every DrawItem call, including those the parent's WM_DRAWITEM forwards during real
  // paints.
  void DrawItem(DRAWITEMSTRUCT* item) override {
    ++paints;
    CPngBtn::DrawItem(item);
  }
  int paints = 0;
};

TEST_F(PngBtnTest, HoverRepaintsOnceOnEnteringAndOnceOnLeaving) {
  CountingBtn button;
  MakeButton(button, L"HH");
  // Shown and topmost so the button is on screen; the following UpdateWindow flushes the first
  // paint, so before already includes it.
  SetWindowPos(m_parent.m_hWnd, HWND_TOPMOST, 100, 100, 200, 100, SWP_SHOWWINDOW);
  UpdateWindow(button.m_hWnd);
  POINT centre{kW / 2, kH / 2};
  ClientToScreen(button.m_hWnd, &centre);
  SetCursorPos(centre.x, centre.y);  // so the leave notification is not due at once
  const int before = button.paints;

  // Entering sets the hover flag and invalidates once; UpdateWindow forces that pending paint at
  // once, making the count exact.
  SendMessageW(button.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(button.m_bHovering, 1);
  UpdateWindow(button.m_hWnd);
  EXPECT_EQ(button.paints, before + 1);
  // Moves while already hovering must not invalidate again, so the count stays at one extra paint.
  SendMessageW(button.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(6, 5));
  SendMessageW(button.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(7, 6));
  UpdateWindow(button.m_hWnd);
  EXPECT_EQ(button.paints, before + 1);

  // Sent directly instead of waiting for tracking to post it; leaving clears the flag and causes
  // one more paint.
  SendMessageW(button.m_hWnd, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(button.m_bHovering, 0);
  UpdateWindow(button.m_hWnd);
  EXPECT_EQ(button.paints, before + 2);
}

// Reads the text of tool 1 on the button into an 80 character buffer; a missing tool leaves the
// buffer, and so the result, empty.
std::wstring ToolText(HWND tooltip, HWND button) {
  wchar_t text[80] = {};
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.hwnd = button;
  tool.uId = 1;
  tool.lpszText = text;
  SendMessageW(tooltip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&tool));
  return text;
}

TEST_F(PngBtnTest, TooltipHasOneToolWhoseTextFollowsSetTooltip) {
  CPngBtn button;
  MakeButton(button, L"Apply");
  // A null text creates no tooltip window.
  button.SetTooltip(nullptr);
  EXPECT_EQ(button.m_hTooltip, nullptr);

  button.SetTooltip(L"Apply");
  ASSERT_NE(button.m_hTooltip, nullptr);
  EXPECT_EQ(SendMessageW(button.m_hTooltip, TTM_GETTOOLCOUNT, 0, 0), 1);
  EXPECT_EQ(ToolText(button.m_hTooltip, button.m_hWnd), L"Apply");
  // A second call changes the existing tool's text instead of adding a tool.
  button.SetTooltip(L"Restore");
  EXPECT_EQ(SendMessageW(button.m_hTooltip, TTM_GETTOOLCOUNT, 0, 0), 1);
  EXPECT_EQ(ToolText(button.m_hTooltip, button.m_hWnd), L"Restore");

  // Every message to the button is relayed; a button without a tooltip gets one, inactive.
  CPngBtn plain;
  MakeButton(plain, nullptr);
  // PreTranslateMessage returns false so the message still goes on to normal dispatch; relaying it
  // creates a tooltip window that has no tools.
  MSG msg{plain.m_hWnd, WM_MOUSEMOVE, 0, 0, 0, {}};
  EXPECT_FALSE(plain.PreTranslateMessage(&msg));
  EXPECT_NE(plain.m_hTooltip, nullptr);
  EXPECT_EQ(SendMessageW(plain.m_hTooltip, TTM_GETTOOLCOUNT, 0, 0), 0);
}

TEST_F(PngBtnTest, SheetsGiveTheImagesUnderTheRectangle) {
  // Each pixel is (5x, 5y, 100), distinct per position, so comparing pixels tells where in the
  // sheet an image came from; (5,4) gives (25,20,100).
  SkinImagePtr sheet = test::MakeImage(40, 30, [](int x, int y) { return Argb(x * 5, y * 5, 100); });
  CPngBtn button;
  const RECT rect{5, 4, 25, 14};
  // The 20 by 10 rectangle at (5,4) decides both the window's place and the part cut from each
  // sheet.
  ASSERT_TRUE(CreatePngBtnFromSheets(m_look, button, &m_parent, sheet.get(), sheet.get(), sheet.get(), 1, L"Go", rect));
  const RECT placed = test::RectInParent(button.m_hWnd);
  EXPECT_EQ(placed.left, 5);
  EXPECT_EQ(placed.top, 4);
  EXPECT_EQ(placed.right, 25);
  EXPECT_EQ(placed.bottom, 14);
  // All four images, disabled included, are cut from the sheets: 20 wide, corners (0,0) and (19,9)
  // matching sheet pixels (5,4) and (24,13).
  for (const SkinImagePtr* image : {&button.m_pNormal, &button.m_pHover, &button.m_pPressed, &button.m_pDisabled}) {
    ASSERT_NE(*image, nullptr);
    EXPECT_EQ((*image)->GetWidth(), 20u);
    EXPECT_EQ(test::ImagePixel(**image, 0, 0), test::ImagePixel(*sheet, 5, 4));
    EXPECT_EQ(test::ImagePixel(**image, 19, 9), test::ImagePixel(*sheet, 24, 13));
  }
  const LONG_PTR style = GetWindowLongPtrW(button.m_hWnd, GWL_STYLE);
  EXPECT_EQ(style & (WS_TABSTOP | WS_BORDER), 0);
  EXPECT_EQ(style & 0x5000000B, 0x5000000B);
  EXPECT_EQ(GetDlgCtrlID(button.m_hWnd), 0);
  EXPECT_EQ(button.m_bCheckBox, 1);
  EXPECT_EQ(button.m_strText, L"Go");
  // The hover text colour is taken from the look when the button is created.
  EXPECT_EQ(button.m_clrTextHover, kTextHover);
  EXPECT_EQ(button.m_hTooltip, nullptr);
}

// Copies four skin files from the assets into a temporary folder under skins/ and points the
// program folder there, so loaders find them; message boxes go to a recorder instead of the
// screen.
class PngBtnFilesTest : public PngBtnTest {
 protected:
  void SetUp() override {
    PngBtnTest::SetUp();
    const std::string skins = test::AssetsProgramDir() + "skins" + kPathSep;
    for (const char* name : {"btn_nr.png", "btn_dn.png", "check_nr.png", "msg_nr.png"}) {
      std::ifstream in(skins + name, std::ios::binary);
      m_dir.Write(std::string("skins/") + name, std::string(std::istreambuf_iterator<char>(in), {}));
    }
  }
  test::TempDir m_dir;
  // Declared after m_dir because it is built from m_dir's folder, and members are constructed in
  // declaration order.
  test::ScopedExeDir m_exe{m_dir.Dir()};
  RecordingUi m_ui;
  ScopedUi m_scopedUi{m_ui};
};

TEST_F(PngBtnFilesTest, FromFilesPlacesTheButtonWithItsBackground) {
  SkinImagePtr background = LoadSkinImage(L"msg_nr.png");
  // The cut point equals the button's position, so background pixel (3,4) matches sheet pixel
  // (382,163).
  const POINT cut{379, 159};
  CPngBtn button;
  EXPECT_EQ(CreatePngBtnFromFiles(m_look, &m_parent, L"btn_nr.png", L"btn_nr.png", L"btn_dn.png", button, 0, 1, L"OK",
                                  379, 159, background.get(), &cut),
            1);
  EXPECT_TRUE(m_ui.Calls().empty());
  ASSERT_NE(button.m_hWnd, nullptr);
  const RECT placed = test::RectInParent(button.m_hWnd);
  EXPECT_EQ(placed.left, 379);
  EXPECT_EQ(placed.top, 159);
  // The size comes from btn_nr.png.
  EXPECT_EQ(placed.right - placed.left, 112);
  EXPECT_EQ(placed.bottom - placed.top, 32);
  ASSERT_NE(button.m_pBackground, nullptr);
  EXPECT_EQ(test::ImagePixel(*button.m_pBackground, 3, 4), test::ImagePixel(*background, 382, 163));
  EXPECT_EQ(ToolText(button.m_hTooltip, button.m_hWnd), L"OK");
  EXPECT_EQ(button.m_pFont, nullptr);  // no application font: the button's own

  ControlLook withFontLook = m_look;
  withFontLook.font = m_font;
  CPngBtn withFont;
  // Neither background nor cut point is given here; only the font is checked.
  CreatePngBtnFromFiles(withFontLook, &m_parent, L"btn_nr.png", L"btn_nr.png", L"btn_dn.png", withFont, 0, 0, nullptr,
                        0, 0);
  EXPECT_EQ(withFont.m_pFont, m_font);
}

TEST_F(PngBtnFilesTest, MismatchingAndMissingFiles) {
  // Different sizes: reported over the parent, and the button is still made.
  CPngBtn mixed;
  // Files of different sizes give one OK box over the parent with an empty caption, and the
  // creator still returns 1 and makes the window.
  EXPECT_EQ(CreatePngBtnFromFiles(m_look, &m_parent, L"btn_nr.png", L"check_nr.png", L"btn_dn.png", mixed, 0, 0,
                                  nullptr, 0, 0),
            1);
  ASSERT_EQ(m_ui.Calls().size(), 1u);
  EXPECT_EQ(m_ui.Calls()[0].text, "The size of btn_nr.png is not equal");
  EXPECT_EQ(m_ui.Calls()[0].caption, "");
  EXPECT_EQ(m_ui.Calls()[0].style, kMbOk);
  EXPECT_EQ(m_ui.Calls()[0].window, reinterpret_cast<WindowHandle>(m_parent.m_hWnd));
  EXPECT_NE(mixed.m_hWnd, nullptr);
  m_ui.Clear();

  // A missing hover file: its width 0 differs, so the message shows, but no button is made.
  CPngBtn missing;
  EXPECT_EQ(
      CreatePngBtnFromFiles(m_look, &m_parent, L"btn_nr.png", L"gone.png", L"btn_dn.png", missing, 0, 0, nullptr, 0, 0),
      1);
  EXPECT_EQ(m_ui.Boxes(), std::vector<std::string>{"The size of btn_nr.png is not equal"});
  EXPECT_EQ(missing.m_hWnd, nullptr);
  m_ui.Clear();

  CPngBtn missingRect;
  // The rectangle variant returns 1 for a missing hover file too, but shows no message and makes
  // no window.
  EXPECT_EQ(CreatePngBtnFromFilesRect(m_look, &m_parent, L"btn_nr.png", L"gone.png", L"btn_dn.png", missingRect, 0, 0,
                                      0, nullptr, 0, 0),
            1);
  EXPECT_TRUE(m_ui.Calls().empty());
  EXPECT_EQ(missingRect.m_hWnd, nullptr);

  CPngBtn unnamed;
  // A null hover name returns 0, while the rectangle variant with a null normal name returns 1;
  // neither shows a message or makes a window.
  EXPECT_EQ(
      CreatePngBtnFromFiles(m_look, &m_parent, L"btn_nr.png", nullptr, L"btn_dn.png", unnamed, 0, 0, nullptr, 0, 0), 0);
  EXPECT_EQ(CreatePngBtnFromFilesRect(m_look, &m_parent, nullptr, L"btn_nr.png", L"btn_dn.png", unnamed, 0, 0, 0,
                                      nullptr, 0, 0),
            1);
  EXPECT_EQ(unnamed.m_hWnd, nullptr);
  EXPECT_TRUE(m_ui.Calls().empty());
}

TEST_F(PngBtnFilesTest, FromFilesRectCutsTheFilesAsSheets) {
  SkinImagePtr sheet = LoadSkinImage(L"msg_nr.png");
  // A 40 by 30 cut at (100,60); each file is cut to it as a sheet, and the button takes that size
  // at (7,9).
  const RECT cut{100, 60, 140, 90};
  CPngBtn button;
  EXPECT_EQ(CreatePngBtnFromFilesRect(m_look, &m_parent, L"msg_nr.png", L"msg_nr.png", L"msg_nr.png", button, 0, 1, 0,
                                      &cut, 7, 9, L"Hi"),
            1);
  ASSERT_NE(button.m_hWnd, nullptr);
  const RECT placed = test::RectInParent(button.m_hWnd);
  EXPECT_EQ(placed.left, 7);
  EXPECT_EQ(placed.top, 9);
  EXPECT_EQ(placed.right - placed.left, 40);
  EXPECT_EQ(placed.bottom - placed.top, 30);
  EXPECT_EQ(test::ImagePixel(*button.m_pNormal, 0, 0), test::ImagePixel(*sheet, 100, 60));
  // Press shift follows the creator's argument; with no background and no tooltip text given,
  // neither is set.
  EXPECT_EQ(button.m_bPressShift, 1);
  EXPECT_EQ(button.m_pBackground, nullptr);
  EXPECT_EQ(button.m_hTooltip, nullptr);
}

}  // namespace
}  // namespace vundro
