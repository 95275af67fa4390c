// The skinned message dialog: buttons by mode, results of keys and buttons, placement, a
// missing skin, painting and long texts, and the platform Ui showing its messages in it.
#include "controls/msg_dlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/texts.h"
#include "platform/ui.h"
#include "platform/win32/ui_win32.h"
#include "platform/win32/wide.h"
#include "unit/test_support.h"
#include "win32/skin_support.h"

namespace vundro {
namespace {

// A private message that ProbeMsgDlg handles itself and that CMsgDlg never sees.
constexpr UINT kProbe = WM_APP + 7;
// A text colour chosen so that painted text is easy to find by its pixels.
constexpr COLORREF kTextColour = RGB(0, 255, 255);

// What the dialogs are made with: no tips, the text in kTextColour.
ControlLook MessageLook() {
  ControlLook look;
  look.tips = 0;
  look.textColour = kTextColour;
  return look;
}

// Notes what the dialog looks like after its initialisation, then runs the test's action.
class ProbeMsgDlg : public CMsgDlg {
 public:
  ProbeMsgDlg(CWnd* parent, int mode, std::wstring message, std::function<void(ProbeMsgDlg&)> act)
      : CMsgDlg(parent, MessageLook()), m_act(std::move(act)) {
    m_nMode = mode;
    m_strMessage = std::move(message);
  }

  RECT window{};
  std::wstring title;
  bool shown = false;
  bool openAtProbe = false;
  HWND hwnd = nullptr;

 protected:
  BOOL OnInitDialog() override {
    const BOOL result = CMsgDlg::OnInitDialog();
    hwnd = m_hWnd;
    GetWindowRect(m_hWnd, &window);
    wchar_t text[64] = {};
    GetWindowTextW(m_hWnd, text, 64);
    title = text;
    if (m_act) m_act(*this);
    return result;
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Showing is noticed either way: a WM_SHOWWINDOW that shows, or a position change carrying
    // SWP_SHOWWINDOW.
    if (message == WM_SHOWWINDOW && wParam) shown = true;
    if (message == WM_WINDOWPOSCHANGED && (reinterpret_cast<WINDOWPOS*>(lParam)->flags & SWP_SHOWWINDOW)) shown = true;
    // Posted messages are handled in order, so reaching kProbe proves that every key posted before
    // it left the dialog open; Enter then ends it with IDOK.
    if (message == kProbe) {
      openAtProbe = true;
      PostMessageW(m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
      return 0;
    }
    return CMsgDlg::WindowProc(message, wParam, lParam);
  }

 private:
  std::function<void(ProbeMsgDlg&)> m_act;
};

// Every post leaves lParam at 0.
void Post(HWND window, UINT message, WPARAM wParam = 0) { PostMessageW(window, message, wParam, 0); }

// Five skin images are copied into a temporary program folder, and the OK and Cancel texts are set
// for the test and restored afterwards.
class MsgDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"msg_nr.png", "btn_nr.png", "btn_dn.png", "exit_nr.png", "exit_ov.png"}) {
      std::filesystem::copy_file(test::AssetsProgramDir() + "skins" + kPathSep + name,
                                 m_dir.Dir() + "skins" + kPathSep + name);
    }
    m_ok = tc_ok, m_cancel = tc_cancel;
    tc_ok = "OK";
    tc_cancel = "Cancel";
    ASSERT_TRUE(m_parent.Create());
    // The parent sits at 400,300 and is 700 by 400, the same rectangle as the first Placement
    // case.
    SetWindowPos(m_parent.m_hWnd, nullptr, 400, 300, 700, 400, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
  void TearDown() override {
    m_parent.DestroyWindow();
    tc_ok = m_ok, tc_cancel = m_cancel;
  }

  test::TempDir m_dir;
  // Declared after m_dir so that the skins folder exists before SetUp copies into it.
  const bool m_made = std::filesystem::create_directories(m_dir.path() / "skins");
  test::ScopedExeDir m_exe{m_dir.Dir()};
  test::ScopedConfig m_config;
  RecordingUi m_ui;
  ScopedUi m_scopedUi{m_ui};
  CDialog m_parent{kIddPopup};
  std::string m_ok, m_cancel;
};

TEST_F(MsgDlgTest, ButtonsOfEachModeAndWhatEndsTheDialog) {
  struct Case {
    const char* what;
    int mode;
    std::function<void(ProbeMsgDlg&)> act;
    INT_PTR result;
  };
  // Takes a pointer to a button member and returns an action that posts BM_CLICK to that button,
  // so the click is handled inside the modal loop.
  const auto click = [](CPngBtn ProbeMsgDlg::*button) {
    return [button](ProbeMsgDlg& d) { Post((d.*button).m_hWnd, BM_CLICK); };
  };
  const Case cases[] = {
      {"info, Enter", kMsgModeInfo, [](ProbeMsgDlg& d) { Post(d.m_hWnd, WM_KEYDOWN, VK_RETURN); }, IDOK},
      {"info, OK button", kMsgModeInfo, click(&ProbeMsgDlg::m_btnOk), IDOK},
      {"info, close button", kMsgModeInfo, click(&ProbeMsgDlg::m_btnClose), IDCANCEL},
      {"info, WM_CLOSE", kMsgModeInfo, [](ProbeMsgDlg& d) { Post(d.m_hWnd, WM_CLOSE); }, IDCANCEL},
      {"question, Enter", kMsgModeQuestion, [](ProbeMsgDlg& d) { Post(d.m_hWnd, WM_KEYDOWN, VK_RETURN); }, IDOK},
      {"question, OK button", kMsgModeQuestion, click(&ProbeMsgDlg::m_btnOk), IDOK},
      {"question, Cancel button", kMsgModeQuestion, click(&ProbeMsgDlg::m_btnCancel), IDCANCEL},
      {"question, close button", kMsgModeQuestion, click(&ProbeMsgDlg::m_btnClose), IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RECT ok{}, cancel{}, close{};
    bool cancelVisible = false;
    ProbeMsgDlg dlg(&m_parent, c.mode, L"Hello", [&](ProbeMsgDlg& d) {
      ok = test::RectInParent(d.m_btnOk.m_hWnd);
      cancel = test::RectInParent(d.m_btnCancel.m_hWnd);
      close = test::RectInParent(d.m_btnClose.m_hWnd);
      cancelVisible = (GetWindowLongPtrW(d.m_btnCancel.m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0;
      EXPECT_EQ(d.m_btnOk.m_strText, L"OK");
      EXPECT_EQ(d.m_btnCancel.m_strText, L"Cancel");
      EXPECT_FALSE(IsWindowEnabled(m_parent.m_hWnd));
      c.act(d);
    });
    EXPECT_EQ(dlg.DoModal(), c.result);
    EXPECT_EQ(dlg.title, kMsgWindowTitle);
    EXPECT_TRUE(dlg.shown);
    // The default skin is 520 x 210: right slot (379, 159), left slot 121 further left.
    EXPECT_EQ(ok.left, c.mode == kMsgModeInfo ? 379 : 258);
    EXPECT_EQ(ok.top, 159);
    EXPECT_EQ(cancelVisible, c.mode == kMsgModeQuestion);
    EXPECT_EQ(cancel.left, 379);
    EXPECT_EQ(close.left, 479);
    EXPECT_EQ(close.top, 10);
    EXPECT_TRUE(IsWindowEnabled(m_parent.m_hWnd));
  }
  // None of the cases calls the recording Ui; the dialog is shown directly.
  EXPECT_TRUE(m_ui.Calls().empty());
}

TEST_F(MsgDlgTest, EscapeSpaceAndF1LeaveTheDialogOpen) {
  ProbeMsgDlg dlg(&m_parent, kMsgModeQuestion, L"Hello", [](ProbeMsgDlg& d) {
    for (UINT message : {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP}) {
      for (WPARAM key : {VK_ESCAPE, VK_SPACE, VK_F1}) {
        MSG msg{d.m_hWnd, message, key, 0, 0, {}};
        // Each key is checked both ways: PreTranslateMessage must swallow it, and a posted copy
        // then goes through the real queue.
        EXPECT_TRUE(d.PreTranslateMessage(&msg));
        Post(d.m_hWnd, message, key);
      }
    }
    Post(d.m_hWnd, kProbe);  // still open: Enter then confirms
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(dlg.openAtProbe);
}

TEST_F(MsgDlgTest, Placement) {
  const SIZE image{520, 210}, screen{1600, 1000};
  struct Case {
    const char* what;
    RECT parent;
    SIZE image;
    POINT expected;
  };
  const Case cases[] = {
      {"centred over the parent", {400, 300, 1100, 700}, image, {490, 395}},
      {"parent at the left edge", {-100, 300, 500, 700}, image, {540, 395}},
      {"parent below the screen", {400, 1000, 1100, 1400}, image, {540, 395}},
      {"parent smaller than the image", {400, 300, 800, 700}, image, {540, 395}},
      {"no parent", {0, 0, 0, 0}, image, {540, 395}},
      {"image wider than the screen", {0, 0, 0, 0}, {1700, 210}, {10, 395}},
      {"image taller than the screen", {0, 0, 0, 0}, {520, 1000}, {540, 10}},
  };
  // Centred over the parent: x = 400 + (700 - 520) / 2 = 490, y = 300 + (400 - 210) / 2 = 395. The
  // other cases fall back to the screen centre, (1600 - 520) / 2 = 540 and (1000 - 210) / 2 = 395,
  // or to a margin of 10 on an axis where the image does not fit.
  for (const Case& c : cases) EXPECT_EQ(PlaceMessageDialog(c.parent, c.image, screen).x, c.expected.x) << c.what;
  for (const Case& c : cases) EXPECT_EQ(PlaceMessageDialog(c.parent, c.image, screen).y, c.expected.y) << c.what;

  // The dialog itself, over a parent at the screen edge and with a skin wider than the screen.
  const SIZE real{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SetWindowPos(m_parent.m_hWnd, nullptr, -100, 300, 700, 400, SWP_NOZORDER | SWP_NOACTIVATE);
  {
    ProbeMsgDlg edge(&m_parent, kMsgModeInfo, L"", [](ProbeMsgDlg& d) { Post(d.m_hWnd, WM_CLOSE); });
    edge.DoModal();
    // The parent hangs off the left edge at -100, so the dialog is centred on the real screen
    // rather than over it.
    EXPECT_EQ(edge.window.left, (real.cx - 520) / 2);
    EXPECT_EQ(edge.window.top, (real.cy - 210) / 2);
    EXPECT_EQ(edge.window.right - edge.window.left, 520);
    EXPECT_EQ(edge.window.bottom - edge.window.top, 210);
  }  // its image holds the skin file open until then

  // A skin 100 pixels wider than the screen replaces msg_nr.png, so the dialog is pushed to the
  // left margin of 10.
  SkinImagePtr wide = test::MakeImage(real.cx + 100, 210, [](int, int) { return test::Argb(20, 20, 20); });
  ASSERT_TRUE(test::SaveImagePng(*wide, Widen(m_dir.Dir() + "skins" + kPathSep + "msg_nr.png")));
  ProbeMsgDlg tooWide(&m_parent, kMsgModeInfo, L"", [](ProbeMsgDlg& d) { Post(d.m_hWnd, WM_CLOSE); });
  tooWide.DoModal();
  EXPECT_EQ(tooWide.window.left, 10);
}

TEST_F(MsgDlgTest, MissingSkinEndsWithCancelAndShowsNothing) {
  // Without the message skin, DoModal returns IDCANCEL before showing anything, and each helper
  // gives the matching "not confirmed" result.
  std::filesystem::remove(m_dir.path() / "skins" / "msg_nr.png");
  ProbeMsgDlg dlg(&m_parent, kMsgModeQuestion, L"Hello", nullptr);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_FALSE(dlg.shown);
  EXPECT_EQ(ShowInfoMessage(&m_parent, L"Hello", MessageLook()), IDCANCEL);
  // This overload takes the message first; here the message is null.
  EXPECT_EQ(ShowInfoMessage(nullptr, &m_parent, MessageLook()), IDCANCEL);
  EXPECT_FALSE(AskConfirmation(&m_parent, L"Sure?", MessageLook()));
  // Even a dialog that never appeared leaves its parent enabled.
  EXPECT_TRUE(IsWindowEnabled(m_parent.m_hWnd));
}

// The dialog painted into a canvas of its size.
void PaintInto(CMsgDlg& dlg, test::MemoryCanvas& canvas, const std::wstring& message) {
  // The message is set before painting, so one dialog can be rendered with several texts.
  dlg.m_strMessage = message;
  dlg.Paint(canvas.dc());
}

TEST_F(MsgDlgTest, PaintsFrameAndMessageBesideTheMarkAndKeepsLongTextsAboveTheButtons) {
  // Repeats "lighting " and cuts the result to exactly 10000 characters, which can end in the
  // middle of a word.
  const std::wstring words = [] {
    std::wstring t;
    while (t.size() < 10000) t += L"lighting ";
    return t.substr(0, 10000);
  }();
  const std::wstring oneWord(10000, L'W');
  ProbeMsgDlg dlg(&m_parent, kMsgModeInfo, L"", [&](ProbeMsgDlg& d) {
    // A short message causes no growth; the text column is 404 wide (92..496) and 86 high
    // (56..142).
    EXPECT_EQ(d.m_nGrowth, 0);
    EXPECT_EQ(d.m_rcText.left, 92);
    EXPECT_EQ(d.m_rcText.top, 56);
    EXPECT_EQ(d.m_rcText.right, 496);
    EXPECT_EQ(d.m_rcText.bottom, 142);
    test::MemoryCanvas empty(520, 210), shortText(520, 210), full(520, 210), word(520, 210), twoLines(520, 210);
    PaintInto(d, empty, L"");
    PaintInto(d, shortText, L"Saved.");
    PaintInto(d, full, words);
    PaintInto(d, word, oneWord);
    PaintInto(d, twoLines, L"Restore the default lighting? The lighting choice is written to every device.");
    // The frame colour is checked at two corners and at the top edge's middle, with no text
    // painted.
    EXPECT_EQ(empty.Pixel(0, 0), kMsgFrame);
    EXPECT_EQ(empty.Pixel(519, 209), kMsgFrame);
    EXPECT_EQ(empty.Pixel(260, 0), kMsgFrame);
    // Where the messages differ from the bare dialog: every one right of the information mark
    // (it ends at x 75) in the column's width, below the header (row 48) and above the divider
    // over the buttons (the skin's row 146); a short one level with the mark's middle (row 97).
    const RECT all{0, 0, 520, 210};
    // The bounding box of every pixel that differs from the empty rendering, which is where the
    // message was drawn.
    const auto changed = [&](const test::MemoryCanvas& canvas) {
      return test::MatchBox(all, [&](int x, int y) { return canvas.Pixel(x, y) != empty.Pixel(x, y); });
    };
    // The skin's divider row, 146 according to the comment above.
    constexpr int kDivider = 210 - kMsgDividerFromBottom;
    const RECT changedShort = changed(shortText);
    EXPECT_GE(changedShort.left, 92);
    EXPECT_LE(std::abs(static_cast<int>(changedShort.top + changedShort.bottom) / 2 - 97), 4);
    for (const test::MemoryCanvas* canvas : {&full, &word, &twoLines}) {
      const RECT r = changed(*canvas);
      EXPECT_GE(r.left, 92);
      EXPECT_LE(r.right, 496);
      EXPECT_GT(r.top, 48);
      EXPECT_LT(r.bottom, kDivider);
    }
    // The two-sentence text wraps, so its box must be taller than the one-word "Saved."
    EXPECT_GT(changed(twoLines).bottom - changed(twoLines).top, changedShort.bottom - changedShort.top);
    Post(d.m_hWnd, WM_CLOSE);
  });
  dlg.DoModal();
}

// A message longer than the skin's space grows the dialog (its buttons go down with the skin's
// button row) up to what the screen holds; shorter ones keep the skin's height.
TEST(MsgDlgText, GrowthFollowsTheTextAndStopsAtTheScreen) {
  struct Case {
    int text, screen, growth;
  };
  // The space between the header and the divider of a 210-row skin is 86 rows.
  for (const Case& c : {Case{0, 1000, 0}, Case{86, 1000, 0}, Case{87, 1000, 1}, Case{300, 1000, 214},
                        Case{2000, 1000, 1000 - 80 - 210}, Case{300, 200, 0}}) {
    EXPECT_EQ(MessageDialogGrowth(c.text, 210, c.screen), c.growth) << c.text << " on " << c.screen;
  }
}

TEST_F(MsgDlgTest, ALongMessageGrowsTheDialogAndKeepsItsButtonsAtTheBottom) {
  std::wstring text;
  for (int i = 0; i < 6; ++i) text += L"The lighting could not be written to this device; plug it in again. ";
  ProbeMsgDlg dlg(&m_parent, kMsgModeInfo, text, [&](ProbeMsgDlg& d) {
    EXPECT_GT(d.m_nGrowth, 0);
    RECT client{};
    GetClientRect(d.m_hWnd, &client);
    EXPECT_EQ(client.bottom, 210 + d.m_nGrowth);
    RECT ok{};
    GetWindowRect(d.m_btnOk.m_hWnd, &ok);
    MapWindowPoints(nullptr, d.m_hWnd, reinterpret_cast<POINT*>(&ok), 2);
    // The buttons keep their distance from the bottom: in the 210-row skin OK sits at 159, which
    // is 51 above the bottom.
    EXPECT_EQ(ok.top, client.bottom - 51);
    test::MemoryCanvas canvas(client.right, client.bottom);
    PaintInto(d, canvas, text);
    // The frame is drawn at the bottom edge of the grown window, not at row 209.
    EXPECT_EQ(canvas.Pixel(0, client.bottom - 1), kMsgFrame);
    Post(d.m_hWnd, WM_CLOSE);
  });
  dlg.DoModal();
}

TEST(MsgDlgText, LongMessagesAreCutWithAnEllipsis) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateSkinFont(kMessageFontHeight, kMessageFontWeight);
  HGDIOBJ old = SelectObject(dc, font);
  const auto measure = [dc](const std::wstring& t) {
    RECT r{0, 0, kMsgTextWidth, 0};
    // DT_CALCRECT only measures: it sets the rectangle's height for the text wrapped to
    // kMsgTextWidth and draws nothing.
    DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, kTextBlockCentred | DT_CALCRECT);
    return r;
  };
  // One line's height, taken from a single letter, sets the limits below.
  const int line = measure(L"A").bottom;
  EXPECT_EQ(FitMessageText(dc, L"Short message", kMsgTextWidth, line), L"Short message");
  EXPECT_EQ(FitMessageText(dc, L"", kMsgTextWidth, line), L"");

  std::wstring words;
  for (int i = 0; i < 2000; ++i) words += L"word ";
  // One word wider than a line is ended by the drawing's own ellipsis as long as it is on
  // the last line, so more of it may be kept.
  for (const std::wstring& text : {words, std::wstring(10000, L'W')}) {
    // Limited to two lines, the fitted text must be a shortened prefix of the input followed by
    // "...", and must still measure within both limits.
    const std::wstring fitted = FitMessageText(dc, text, kMsgTextWidth, 2 * line);
    ASSERT_GE(fitted.size(), 4u);
    EXPECT_LT(fitted.size(), text.size());
    EXPECT_EQ(fitted.substr(fitted.size() - 3), L"...");
    EXPECT_EQ(fitted.substr(0, fitted.size() - 3), text.substr(0, fitted.size() - 3));
    const RECT r = measure(fitted);
    EXPECT_LE(r.bottom, 2 * line);
    EXPECT_LE(r.right, kMsgTextWidth);
  }
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
}

// Answers the first message dialog that appears on this thread.
struct Answer {
  static inline WPARAM key = VK_RETURN;
  static inline std::wstring message;
  static inline int mode = 0;
  static inline bool ownerDisabled = false;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    HWND found = FindWindowW(nullptr, kMsgWindowTitle);
    if (!found) return;
    KillTimer(nullptr, id);
    if (auto* dlg = dynamic_cast<CMsgDlg*>(CWnd::FromHandle(found))) {
      message = dlg->m_strMessage;
      mode = dlg->m_nMode;
      ownerDisabled = !IsWindowEnabled(GetWindow(found, GW_OWNER));
    }
    // For VK_RETURN, Enter is sent as a key press; for any other key the dialog gets WM_CLOSE,
    // which ends it with cancel.
    PostMessageW(found, key == VK_RETURN ? WM_KEYDOWN : WM_CLOSE, key, 0);
  }
  // Clears what the previous dialog recorded, so a check cannot pass on stale values.
  static void Arm(WPARAM answer) {
    key = answer;
    message.clear();
    mode = 0;
    ownerDisabled = false;
    SetTimer(nullptr, 0, 10, &Answer::Tick);
  }
};

TEST_F(MsgDlgTest, PlatformUiShowsItsMessagesInTheSkinnedDialog) {
  // From here on, the platform Ui's messages go to the skinned dialog, made with MessageLook.
  InstallSkinnedMessages(&MessageLook);
  Ui& ui = PlatformUi();
  const WindowHandle owner = reinterpret_cast<WindowHandle>(m_parent.m_hWnd);

  Answer::Arm(VK_RETURN);
  // The UTF-8 text reaches the dialog widened, as the expected string on the next line shows.
  EXPECT_TRUE(ui.AskConfirmation(owner, "Reset the lighting? \xC3\xBC"));
  EXPECT_EQ(Answer::message, L"Reset the lighting? \u00FC");
  EXPECT_EQ(Answer::mode, kMsgModeQuestion);
  EXPECT_TRUE(Answer::ownerDisabled);

  // Key 0 makes the timer close the dialog instead of pressing Enter.
  Answer::Arm(0);  // closed: not confirmed
  EXPECT_FALSE(ui.AskConfirmation(owner, "Reset?"));

  Answer::Arm(VK_RETURN);
  ui.ShowInfoMessage(owner, "No device found.");
  EXPECT_EQ(Answer::message, L"No device found.");
  EXPECT_EQ(Answer::mode, kMsgModeInfo);

  Answer::Arm(VK_RETURN);
  EXPECT_EQ(ShowInfoMessage(L"Wide", &m_parent, MessageLook()), IDOK);
  EXPECT_EQ(Answer::message, L"Wide");
  // Removes the handler again, so later tests get the platform's default messages.
  SetSkinnedMessageHandler(nullptr);
}

}  // namespace
}  // namespace vundro
