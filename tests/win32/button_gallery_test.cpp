// A window on the default skin with image buttons and device icons in each state, shown and
// captured from the screen. The capture is written to button_states.png in the working folder
// (docs/button_states.png is a copy of it).
#include <gtest/gtest.h>

#include "app/vundro_app.h"
#include "base/config.h"
#include "controls/dev_ico_btn.h"
#include "controls/png_btn.h"
#include "mainwnd/vundro_dlg.h"
#include "platform/win32/wide.h"
#include "win32/skin_support.h"

namespace vundro {
namespace {

// The window holds every drawn part: the main skin at 1010x650 from the origin, the message dialog
// at (0,660) sized 520x210 and ending at y 870, and the progress dialog at (540,660) 525 wide and
// ending at x 1065.
constexpr int kWidth = 1070, kHeight = 870;
constexpr POINT kMsgAt{0, 660};
constexpr POINT kProgressAt{540, 660};
// Used as the selected icon's text colour; RGB(232,66,25) passes the isAccent test further down
// (red over 180, green under 140, blue under 100).
constexpr COLORREF kAccent = RGB(232, 66, 25);

// Turns a width and height into right and bottom edges, e.g. Box(10,540,140,100) gives
// {10,540,150,640}.
RECT Box(int left, int top, int width, int height) { return RECT{left, top, left + width, top + height}; }

// A popup dialog with one control per state; the skin images stay in members for the dialog's life
// because the buttons and OnPaint use their raw pointers.
class Gallery : public CDialog {
 public:
  Gallery() : CDialog(kIddPopup) {}

  SkinImagePtr m_main, m_msg, m_progress, m_fill;
  CPngBtn m_minimise, m_close, m_combo, m_apply, m_restore, m_exit, m_bright[3], m_speed[3];
  CPngBtn m_ok, m_cancel, m_msgClose, m_progressExit;
  CDevIcoBtn m_icons[4];
  HFONT m_messageFont = nullptr;

 protected:
  // States are set directly through fields, SetCheck and EnableWindow rather than by mouse input,
  // so the picture does not depend on where the cursor is.
  BOOL OnInitDialog() override {
    m_main = LoadSkinImage(L"main_nr.png");
    m_msg = LoadSkinImage(L"msg_nr.png");
    m_progress = LoadSkinImage(L"progress_nr.png");
    m_fill = LoadSkinImage(L"progress_ov.png");
    m_messageFont = CreateSkinFont(kMessageFontHeight, kMessageFontWeight);
    // FALSE skips the repaint here; the test forces a full redraw after showing the window.
    MoveWindow(m_hWnd, 0, 0, kWidth, kHeight, FALSE);
    const SkinImage* m = m_main.get();
    const ControlLook look = ConfiguredControlLook();

    // All three sheets are the main image, and the rect is both the button's place and the part of
    // the sheet it shows.
    CreatePngBtnFromSheets(look, m_minimise, this, m, m, m, 0, nullptr, RECT{960, 12, 978, 28});
    CreatePngBtnFromSheets(look, m_close, this, m, m, m, 0, nullptr, RECT{981, 12, 999, 28});
    CreatePngBtnFromSheets(look, m_combo, this, m, m, m, 0, nullptr, RECT{340, 163, 482, 189});
    m_combo.SetText(L"Breathing", 5);
    CreatePngBtnFromSheets(look, m_apply, this, m, m, m, 0, L"Apply", RECT{308, 488, 483, 514});
    // Forced hover gives Apply the hover caption colour, which the test sets to white and later
    // counts inside this rect.
    m_apply.m_bHovering = 1;
    CreatePngBtnFromSheets(look, m_restore, this, m, m, m, 0, L"Restore", RECT{494, 488, 592, 514});
    CreatePngBtnFromSheets(look, m_exit, this, m, m, m, 0, L"Exit", RECT{874, 603, 973, 629});
    for (int k = 0; k < 3; ++k) {
      // Each pair binds a button array and its row's top, so row[k] is the k-th box; the columns
      // fall at x 340, 439 and 538, and the rows at y 349 and 424.
      for (auto [row, top] : {std::pair{m_bright, 349}, std::pair{m_speed, 424}}) {
        const POINT at{340 + 99 * k, top};
        // The same point is passed as the position and as the slot cut from the main sheet.
        CreatePngBtnFromFiles(look, this, L"check_nr.png", L"check_nr.png", L"check_dn.png", row[k], 1, 0, nullptr,
                              at.x, at.y, m, &at);
      }
    }
    // The brightness row shows checked, hovered and plain; the speed row shows checked and
    // disabled, disabled, and plain.
    m_bright[0].SetCheck(1);      // checked
    m_bright[1].m_bHovering = 1;  // hovered
    m_speed[0].SetCheck(1);       // checked and disabled
    EnableWindow(m_speed[0].m_hWnd, FALSE);
    EnableWindow(m_speed[1].m_hWnd, FALSE);

    // Folders under the assets' Dev folder, e.g. "...Dev\ms\VM200\icon.png".
    const wchar_t* pictures[] = {L"ms\\VM200", L"kb\\VK100", L"fan\\VF120", L"headset\\VH70"};
    const wchar_t* names[] = {L"Glide VM200", L"Keys VK100", L"Breeze VF120", L"Echo VH70"};
    for (int k = 0; k < 4; ++k) {
      // Tiles are 140 wide on a 141 step, leaving a 1 px gap: lefts 10, 151, 292 and 433.
      const RECT r = Box(10 + 141 * k, 540, 140, 100);
      CDevIcoBtn& icon = m_icons[k];
      icon.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, r, this, 0);
      const std::wstring path = Widen(test::AssetsProgramDir()) + L"Dev\\" + pictures[k] + L"\\icon.png";
      icon.SetImage(CDevIcoBtn::kStateAll, m, &r, path.c_str());
      icon.m_strName = names[k];
      icon.m_pFont = gAppFont;
      icon.m_bStickySelection = 1;
      icon.m_clrTextNormal = RGB(200, 200, 200);
      icon.m_clrTextHover = RGB(255, 255, 255);
      icon.m_clrTextSelected = kAccent;
    }
    // Icon 0 is selected and draws its name in kAccent; icon 1 is hovered; the other two are
    // normal.
    m_icons[0].m_bSelected = 1;
    m_icons[1].m_bHovering = 1;

    // The message dialog's buttons, cut from its background at their slots.
    const POINT okSlot{258, 159}, cancelSlot{379, 159}, closeAt{479, 10};
    // Created at 0,0 with their slot in msg_nr.png and moved below, because the message image is
    // drawn at kMsgAt rather than at the origin.
    CreatePngBtnFromFiles(look, this, L"btn_nr.png", L"btn_nr.png", L"btn_dn.png", m_ok, 0, 0, L"OK", 0, 0, m_msg.get(),
                          &okSlot);
    CreatePngBtnFromFiles(look, this, L"btn_nr.png", L"btn_nr.png", L"btn_dn.png", m_cancel, 0, 0, L"Cancel", 0, 0,
                          m_msg.get(), &cancelSlot);
    CreatePngBtnFromFiles(look, this, L"exit_nr.png", L"exit_ov.png", L"exit_ov.png", m_msgClose, 0, 0, nullptr, 0, 0,
                          m_msg.get(), &closeAt);
    for (auto [button, at] :
         {std::pair{&m_ok, okSlot}, std::pair{&m_cancel, cancelSlot}, std::pair{&m_msgClose, closeAt}}) {
      RECT r{};
      GetClientRect(button->m_hWnd, &r);
      // The client rect starts at 0,0, so right and bottom are the size; OK ends up at (258,819).
      MoveWindow(button->m_hWnd, kMsgAt.x + at.x, kMsgAt.y + at.y, r.right, r.bottom, FALSE);
    }
    m_ok.m_bHovering = 1;
    m_msgClose.m_bHovering = 1;
    // Placed directly at kProgressAt plus (489,8), that is (1029,668); it is never set to hover.
    CreatePngBtnFromFilesRect(look, this, L"exit_nr.png", L"exit_ov.png", L"exit_ov.png", m_progressExit, 0, 0, 0,
                              nullptr, kProgressAt.x + 489, kProgressAt.y + 8);
    return TRUE;
  }

  // Returning TRUE skips clearing the background; OnPaint's buffered copy covers the client area.
  BOOL OnEraseBkgnd(HDC) override { return TRUE; }

  void OnPaint() override {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    {
      // The braces end the buffered paint before EndPaint runs.
      BufferedPaint paint(dc, kWidth, kHeight);
      GpGraphics* g = paint.GetGraphics();
      DrawImageStretched(g, m_main.get(), 0, 0, 1010, 650);
      DrawImageStretched(g, m_msg.get(), static_cast<float>(kMsgAt.x), static_cast<float>(kMsgAt.y), 520, 210);
      DrawImageStretched(g, m_progress.get(), static_cast<float>(kProgressAt.x), static_cast<float>(kProgressAt.y), 525,
                         130);
      // The fill spans 60% of the track from 50 to 482: 50 + 60*432/100 = 50 + 259 = 309 with
      // integer division.
      const int fillEnd = 50 + 60 * (482 - 50) / 100;
      DrawImagePart(g, m_fill.get(), static_cast<float>(kProgressAt.x), static_cast<float>(kProgressAt.y),
                    static_cast<float>(fillEnd), 130, 0, 0, static_cast<float>(fillEnd), 130);
      HDC mem = paint.GetDC();
      const COLORREF text = gVar.Txt_clr;
      // Swatches and the texts the main window draws, so the picture shows the whole layout.
      const COLORREF swatches[] = {RGB(255, 0, 0), RGB(255, 128, 0), RGB(255, 255, 0), RGB(0, 255, 0),
                                   RGB(0, 0, 255), RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};
      // Eight 24x24 swatches on a 38 px step from x 342, each with its number in the 17 px above.
      for (int k = 0; k < 8; ++k) {
        const RECT r = Box(342 + 38 * k, 270, 24, 24);
        HBRUSH brush = CreateSolidBrush(swatches[k]);
        FillRect(mem, &r, brush);
        DeleteObject(brush);
        DrawSkinText(mem, std::to_wstring(k + 1), RECT{r.left, r.top - 20, r.right, r.top - 3}, gAppFont, text,
                     kTextLineCentred);
      }
      // A 2 px white bar under the third swatch (left 418).
      const RECT bar{342 + 38 * 2, 298, 342 + 38 * 2 + 24, 300};
      FillRect(mem, &bar, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      DrawSkinText(mem, L"Colour", RECT{343, 228, 442, 242}, gAppFont, text, kTextLineLeft);
      DrawSkinText(mem, L"Brightness", RECT{340, 324, 490, 344}, gAppFont, text, kTextLineLeft);
      DrawSkinText(mem, L"Speed", RECT{340, 399, 490, 419}, gAppFont, text, kTextLineLeft);
      const wchar_t* labels[] = {L"Low", L"Middle", L"High"};
      for (int k = 0; k < 3; ++k) {
        // This is the box's left plus 19; the label starts 7 px past it, e.g. 366 to 439 for k =
        // 0.
        const int right = 340 + 99 * k + 19;
        DrawSkinText(mem, labels[k], RECT{right + 7, 349, right + 80, 369}, gAppFont, text, kTextLineLeft);
        // The labels of the two disabled speed boxes are dark grey.
        DrawSkinText(mem, labels[k], RECT{right + 7, 424, right + 80, 444}, gAppFont, k < 2 ? RGB(50, 50, 50) : text,
                     kTextLineLeft);
      }
      DrawSkinText(mem, L"Version " + Widen(gVar.Ver), RECT{20, 500, 170, 520}, gAppFont, text, kTextLineLeft);
      DrawSkinText(mem, L"Apply these lighting settings to every device?",
                   RECT{kMsgAt.x + 35, kMsgAt.y + 110, kMsgAt.x + 485, kMsgAt.y + 133}, m_messageFont, text,
                   kTextBlockCentred);
      DrawSkinText(mem, L"Writing the lighting to your devices...",
                   RECT{kProgressAt.x + 15, kProgressAt.y + 12, kProgressAt.x + 455, kProgressAt.y + 32}, gAppFont,
                   RGB(255, 255, 255), kTextLineLeft);
      paint.CopyToTarget();
    }
    EndPaint(m_hWnd, &ps);
  }

  // Deletes the font made in OnInitDialog; the null reset keeps a second call from deleting it
  // again.
  void OnDestroy() override {
    if (m_messageFont) DeleteObject(m_messageFont);
    m_messageFont = nullptr;
    CDialog::OnDestroy();
  }
};

// Drains the queue five times without waiting, so messages posted while others are handled, such
// as child repaints, also run.
void PumpMessages() {
  MSG msg;
  for (int round = 0; round < 5; ++round) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

TEST(ButtonGallery, EveryStateOnTheDefaultSkin) {
  test::ScopedConfig config;
  test::ScopedExeDir exe(test::AssetsProgramDir());
  // Fixed colours make the checks predictable: normal text is grey 200, hover text is white.
  gVar.Txt_clr = RGB(200, 200, 200);
  gVar.Btn_txt_clr_nr = RGB(200, 200, 200);
  gVar.Btn_txt_clr_ov = RGB(255, 255, 255);
  gVar.Btn_txt_clr_dn = RGB(200, 200, 200);
  gVar.Ver = "1.0.0";
  const HFONT savedFont = gAppFont;
  // The shared font is swapped for this test and put back at the end.
  gAppFont = CreateFontW(14, 0, 0, 0, 600, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, L"MS Shell Dlg");
  // Keeps real mouse hover from changing the states that were forced.
  SetCursorPos(1500, 990);  // away from every button

  Gallery gallery;
  ASSERT_TRUE(gallery.Create());
  // Needs the handles from Create; TRUE shows Restore and Cancel as held down.
  SendMessageW(gallery.m_restore.m_hWnd, BM_SETSTATE, TRUE, 0);  // held down
  SendMessageW(gallery.m_cancel.m_hWnd, BM_SETSTATE, TRUE, 0);
  // The capture reads the screen through the window DC, so the window must be shown and on top.
  SetWindowPos(gallery.m_hWnd, HWND_TOPMOST, 0, 0, kWidth, kHeight, SWP_SHOWWINDOW);
  RedrawWindow(gallery.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpMessages();

  test::MemoryCanvas shot(kWidth, kHeight);
  HDC screen = GetDC(gallery.m_hWnd);
  BitBlt(shot.dc(), 0, 0, kWidth, kHeight, screen, 0, 0, SRCCOPY);
  ReleaseDC(gallery.m_hWnd, screen);
  EXPECT_TRUE(shot.SavePng(L"button_states.png"));

  auto isAccent = [](COLORREF c) { return GetRValue(c) > 180 && GetGValue(c) < 140 && GetBValue(c) < 100; };
  // This point, 9 and 10 px inside the first brightness box, lands on the check mark.
  EXPECT_TRUE(isAccent(shot.Pixel(340 + 9, 349 + 10)));                       // checked box: the accent dot
  EXPECT_FALSE(isAccent(shot.Pixel(340 + 99 + 9, 349 + 10)));                 // unchecked
  // Offsets inside the hovered close button at (479,670); the next line uses the same offsets on
  // the progress exit button, which is not hovered.
  EXPECT_TRUE(isAccent(shot.Pixel(kMsgAt.x + 479 + 4, kMsgAt.y + 10 + 14)));  // close button hovered
  EXPECT_FALSE(isAccent(shot.Pixel(kProgressAt.x + 489 + 4, kProgressAt.y + 8 + 14)));
  EXPECT_TRUE(isAccent(shot.Pixel(kMsgAt.x + 379 + 6, kMsgAt.y + 159 + 16)));  // Cancel held down
  // OK is hovered but not pressed, so it must not show the accent.
  EXPECT_FALSE(isAccent(shot.Pixel(kMsgAt.x + 258 + 6, kMsgAt.y + 159 + 16)));
  // The hovered Apply caption is white; the device row is black around the pictures.
  int white = 0;
  // Scans exactly the rect Apply was created with.
  for (int y = 488; y < 514; ++y) {
    for (int x = 308; x < 483; ++x) white += shot.Pixel(x, y) == RGB(255, 255, 255);
  }
  EXPECT_GT(white, 10);
  // (12,542) is 2 px inside the first device tile at (10,540).
  EXPECT_EQ(shot.Pixel(12, 542), RGB(0, 0, 0));

  // The icons hold gAppFont, so the window goes before the font is deleted.
  gallery.DestroyWindow();
  DeleteObject(gAppFont);
  gAppFont = savedFont;
}

}  // namespace
}  // namespace vundro
