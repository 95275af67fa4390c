// The progress dialog: fill formula, what a position message paints, out-of-range positions,
// keys that must not close it, the exit button, placement, a missing skin, and the dispatcher
// driving the real dialog to its close.
#include "controls/progress_dlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/messages.h"
#include "catalogue/catalogue.h"
#include "catalogue/profile.h"
#include "mainwnd/apply_command.h"
#include "mainwnd/apply_flow.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "platform/win32/wide.h"
#include "unit/test_support.h"
#include "win32/skin_support.h"

namespace vundro {
namespace {

// Private message posted after the messages under test; the queue handles posted messages in
// order, so when it is handled every earlier post has already been processed.
constexpr UINT kProbe = WM_APP + 9;

// The look the main window gives: no tips, the shared set-position message.
ControlLook ProgressLook() {
  ControlLook look;
  look.tips = 0;
  look.progressSetPosMessage = WM_PROGRESS_SETPOS;
  return look;
}
// Both skin pictures are solid and the size of the whole dialog, so any pixel that is read back
// shows whether the fill or the background was drawn there.
constexpr COLORREF kBackColour = RGB(0, 0, 200);
constexpr COLORREF kFillColour = RGB(220, 0, 0);
constexpr int kSkinWidth = 520;
constexpr int kSkinHeight = 120;

// Progress dialog that records its rectangle, title and extended style after the base
// initialisation has placed it. It then runs the init callback, and it runs the probe callback
// when kProbe arrives.
class ProbeProgressDlg : public CProgressDlg {
 public:
  ProbeProgressDlg(CWnd* owner, std::function<void(ProbeProgressDlg&)> atInit,
                   std::function<void(ProbeProgressDlg&)> atProbe = nullptr)
      : CProgressDlg(owner, ProgressLook()), m_atInit(std::move(atInit)), m_atProbe(std::move(atProbe)) {}

  RECT window{};
  std::wstring title;
  LONG_PTR exStyle = 0;
  bool probed = false;

 protected:
  // The base runs first because the recorded placement, title and style are only final after it.
  BOOL OnInitDialog() override {
    const BOOL result = CProgressDlg::OnInitDialog();
    GetWindowRect(m_hWnd, &window);
    wchar_t text[64] = {};
    GetWindowTextW(m_hWnd, text, 64);
    title = text;
    exStyle = GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE);
    if (m_atInit) m_atInit(*this);
    return result;
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // kProbe is handled here and returns 0, so it never reaches the base dialog.
    if (message == kProbe) {
      probed = true;
      if (m_atProbe) m_atProbe(*this);
      return 0;
    }
    return CProgressDlg::WindowProc(message, wParam, lParam);
  }

 private:
  std::function<void(ProbeProgressDlg&)> m_atInit;
  std::function<void(ProbeProgressDlg&)> m_atProbe;
};

void Post(HWND window, UINT message, WPARAM wParam = 0) { PostMessageW(window, message, wParam, 0); }

class ProgressDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The exit button's pictures come from the committed skins; back and fill are generated, so
    // their colours are known exactly.
    for (const char* name : {"exit_nr.png", "exit_ov.png"})
      std::filesystem::copy_file(test::AssetsProgramDir() + "skins" + kPathSep + name,
                                 m_dir.Dir() + "skins" + kPathSep + name);
    const auto solid = [](COLORREF c) {
      return test::MakeImage(kSkinWidth, kSkinHeight,
                             [c](int, int) { return test::Argb(GetRValue(c), GetGValue(c), GetBValue(c)); });
    };
    ASSERT_TRUE(test::SaveImagePng(*solid(kBackColour), Widen(m_dir.Path("back.png"))));
    ASSERT_TRUE(test::SaveImagePng(*solid(kFillColour), Widen(m_dir.Path("fill.png"))));
    // The owner sits at 400,300 and is 700 x 400, so the test can work out where the centred
    // dialog must be.
    ASSERT_TRUE(m_parent.Create());
    SetWindowPos(m_parent.m_hWnd, nullptr, 400, 300, 700, 400, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
  void TearDown() override { m_parent.DestroyWindow(); }

  // The values of the Apply command, with the generated pictures.
  ProgressDialogSetup ApplySetup() {
    ProgressDialogSetup setup;
    setup.background = m_dir.Path("back.png");
    setup.fill = m_dir.Path("fill.png");
    setup.bar = {50, 97, 482, 106};
    setup.text = "Updating";
    setup.textRect = {15, 12, 455, 32};
    return setup;
  }

  test::TempDir m_dir;
  // Members are built in declaration order, so the skins folder exists before the exe directory is
  // redirected to it and before SetUp copies into it.
  const bool m_made = std::filesystem::create_directories(m_dir.path() / "skins");
  test::ScopedExeDir m_exe{m_dir.Dir()};
  test::ScopedConfig m_config;
  RecordingUi m_ui;
  ScopedUi m_scopedUi{m_ui};
  CDialog m_parent{kIddPopup};
};

TEST(ProgressFillTest, FillEndsAtThePositionsShareOfTheBar) {
  // 50 + 50 * (482 - 50) / 100 = 50 + 216 = 266.
  EXPECT_EQ(ProgressFillEnd(50, 482, 50, 0, 100), 266);
  EXPECT_EQ(ProgressFillEnd(50, 482, 100, 0, 100), 482);
  EXPECT_EQ(ProgressFillEnd(50, 482, 0, 0, 100), 50);
  EXPECT_EQ(ProgressFillEnd(50, 482, 33, 0, 100), 192);  // 50 + 33 * 432 / 100, truncated
  // A range of 0..10 gives the same share as 0..100, so position 5 also ends at 266.
  EXPECT_EQ(ProgressFillEnd(50, 482, 5, 0, 10), 266);
  // The result is 0, not the bar start of 50.
  EXPECT_EQ(ProgressFillEnd(50, 482, 7, 7, 7), 0);  // an empty range draws no fill
}

TEST_F(ProgressDlgTest, PositionMessagesPaintTheFillAndOutOfRangeSetsTheMinimum) {
  int afterFifty = -1, afterTooHigh = -1;
  test::MemoryCanvas canvas(kSkinWidth, kSkinHeight);
  ProbeProgressDlg dlg(
      &m_parent,
      [](ProbeProgressDlg& d) {
        // The set-position message is posted before the probe, so the probe sees position 50
        // already applied.
        Post(d.m_hWnd, WM_PROGRESS_SETPOS, 50);
        Post(d.m_hWnd, kProbe);
      },
      [&](ProbeProgressDlg& d) {
        // Guards the block so that it runs only on the first probe.
        if (afterFifty < 0) {
          afterFifty = d.m_iPos;
          d.PaintPictures(canvas.dc());
          // Sending 101 past the maximum returns 1 and sets the position to the minimum, 0.
          EXPECT_EQ(SendMessageW(d.m_hWnd, WM_PROGRESS_SETPOS, 101, 0), 1);
          afterTooHigh = d.m_iPos;
          // Closing with WM_CLOSE ends the modal loop with IDCANCEL.
          Post(d.m_hWnd, WM_CLOSE);
        }
      });
  dlg.Configure(ApplySetup());
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(afterFifty, 50);
  EXPECT_EQ(afterTooHigh, 0);
  // Revealed from the window's left edge up to x 266, background from there on.
  const RECT fill = test::ColourBox(canvas, RECT{0, 0, kSkinWidth, kSkinHeight}, kFillColour);
  EXPECT_EQ(fill.left, 0);
  EXPECT_EQ(fill.top, 0);
  EXPECT_EQ(fill.right, 266);
  EXPECT_EQ(fill.bottom, kSkinHeight);
  EXPECT_EQ(canvas.Pixel(266, 60), kBackColour);
  EXPECT_EQ(dlg.title, L"MyProgressDlg");
  EXPECT_TRUE(dlg.exStyle & WS_EX_TOPMOST);
  // Centred over the owner (400, 300, 700 x 400), the size of its background.
  EXPECT_EQ(dlg.window.left, 400 + (700 - kSkinWidth) / 2);
  EXPECT_EQ(dlg.window.top, 300 + (400 - kSkinHeight) / 2);
  EXPECT_EQ(dlg.window.right - dlg.window.left, kSkinWidth);
  EXPECT_EQ(dlg.window.bottom - dlg.window.top, kSkinHeight);
  // A successful run shows no message box and makes no other UI call.
  EXPECT_TRUE(m_ui.Calls().empty());
}

TEST_F(ProgressDlgTest, KeysDoNothingAndTheExitButtonCloses) {
  ProbeProgressDlg dlg(
      &m_parent,
      [](ProbeProgressDlg& d) {
        // Return, Escape and Space are each checked both ways. PreTranslateMessage must swallow
        // each key down and up. Each key is also posted straight to the window, so that it also
        // passes through the dialog's own message handling.
        for (UINT message : {WM_KEYDOWN, WM_KEYUP}) {
          for (WPARAM key : {VK_RETURN, VK_ESCAPE, VK_SPACE}) {
            MSG msg{d.m_hWnd, message, key, 0, 0, {}};
            EXPECT_TRUE(d.PreTranslateMessage(&msg));
            Post(d.m_hWnd, message, key);
          }
        }
        // The probe can only run if none of the posted keys ended the dialog; dlg.probed confirms
        // that it ran.
        Post(d.m_hWnd, kProbe);
      },
      [](ProbeProgressDlg& d) {
        ASSERT_NE(d.m_btnExit.m_hWnd, nullptr);
        EXPECT_EQ(test::RectInParent(d.m_btnExit.m_hWnd).left, kProgressExitX);
        EXPECT_EQ(test::RectInParent(d.m_btnExit.m_hWnd).top, kProgressExitY);
        // A click on the exit button is the only remaining way the dialog can close here.
        Post(d.m_btnExit.m_hWnd, BM_CLICK);
      });
  dlg.Configure(ApplySetup());
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(dlg.probed);
}

TEST_F(ProgressDlgTest, MissingSkinSaysSoAndCloses) {
  ProgressDialogSetup setup = ApplySetup();
  // Only the fill picture is missing; the background still exists.
  setup.fill = m_dir.Path("missing.png");
  ProbeProgressDlg dlg(&m_parent, nullptr);
  dlg.Configure(setup);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // The dialog shows exactly one box, with this text, and then closes with IDCANCEL.
  EXPECT_EQ(m_ui.Boxes(), std::vector<std::string>{"ProgressDlg skin loss"});
}

// The dispatcher finds the real dialog by its title, posts its percentages and closes it.
TEST(ProgressDlgDispatchTest, DispatcherDrivesTheDialogToItsClose) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "skins");
  // The real Apply setup also needs the progress pictures, so those are copied along with the exit
  // pictures.
  for (const char* name : {"exit_nr.png", "exit_ov.png", "progress_nr.png", "progress_ov.png"})
    std::filesystem::copy_file(test::AssetsProgramDir() + "skins" + kPathSep + name,
                               dir.Dir() + "skins" + kPathSep + name);
  test::ScopedExeDir exe(dir.Dir());
  // A virtual clock is installed for the program for the length of this test.
  VirtualClock clock;
  ScopedClock useClock(clock);
  CDialog parent{kIddPopup};
  ASSERT_TRUE(parent.Create());
  CSupportDevList none;
  // The apply thread is given the parent's handle before the dialog starts.
  StartApplyThread(reinterpret_cast<WindowHandle>(parent.m_hWnd));
  ProgressDialogSetup setup = ApplyProgressSetup();
  setup.text = "Updating";
  int lastPos = -1;
  struct Watch : CProgressDlg {
    using CProgressDlg::CProgressDlg;
    int* last = nullptr;
    const CSupportDevList* catalogue = nullptr;
    // Started once the dialog has its title, so the dispatcher's first look finds it.
    BOOL OnInitDialog() override {
      const BOOL result = CProgressDlg::OnInitDialog();
      EXPECT_TRUE(StartApplyDispatch({}, *catalogue));
      return result;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
      const LRESULT r = CProgressDlg::WindowProc(message, wParam, lParam);
      // Records the position after the base has handled each set-position message; by the close,
      // the last one must be 100.
      if (message == WM_PROGRESS_SETPOS) *last = m_iPos;
      return r;
    }
  } dlg(&parent, ProgressLook());
  // Both pointers must be set before DoModal, because OnInitDialog and WindowProc read them.
  dlg.last = &lastPos;
  dlg.catalogue = &none;
  dlg.Configure(setup);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(lastPos, 100);
  // The dispatchers are joined before the apply thread is ended and the parent is destroyed.
  JoinApplyDispatchers();
  EndApplyThread();
  parent.DestroyWindow();
}

}  // namespace
}  // namespace vundro
