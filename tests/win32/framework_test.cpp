// The dialog framework: templates, the modal loop with PreTranslateMessage, message handling,
// owner-drawn buttons and the application object.
#include "platform/win32/framework.h"

#include <gtest/gtest.h>

namespace vundro {
namespace {

// A private message that KeyDialog posts right after its Escape key, so the modal loop handles it
// only after the Escape message; when handled, it ends the dialog with 42.
constexpr UINT kFinish = WM_APP + 1;

// Each built-in template is checked for the style bits it must carry and must lack, for a client
// area of 320 by 200 dialog units, and for having no child controls.
TEST(Framework, BlankTemplates) {
  struct Case {
    UINT id;
    DWORD present;
    DWORD absent;
  } const cases[] = {
      {kIddMain, WS_POPUP | WS_SYSMENU, WS_CHILD | WS_CAPTION | WS_BORDER | DS_SETFOREGROUND},
      {kIddChild, WS_CHILD | WS_SYSMENU, WS_POPUP | WS_CAPTION | WS_BORDER | DS_SETFOREGROUND},
      {kIddPopup, WS_POPUP | WS_SYSMENU | DS_SETFOREGROUND, WS_CHILD | WS_CAPTION | WS_BORDER},
      {kIddChild2, WS_CHILD | WS_SYSMENU, WS_POPUP | WS_CAPTION | WS_BORDER | DS_SETFOREGROUND},
  };
  // The child templates carry WS_CHILD, and Windows will not create a child window without a
  // parent, so every case is created under this popup.
  CDialog parent(kIddPopup);
  ASSERT_TRUE(parent.Create());
  for (const Case& c : cases) {
    CDialog dlg(c.id);
    ASSERT_TRUE(dlg.Create(&parent)) << c.id;
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(dlg.m_hWnd, GWL_STYLE));
    EXPECT_EQ(style & c.present, c.present) << c.id;
    EXPECT_EQ(style & c.absent, 0u) << c.id;
    RECT expected{0, 0, 320, 200};
    // MapDialogRect turns dialog units into pixels through the dialog's own font, so the expected
    // size follows whatever font the template sets.
    MapDialogRect(dlg.m_hWnd, &expected);
    RECT client{};
    GetClientRect(dlg.m_hWnd, &client);
    EXPECT_EQ(client.right, expected.right) << c.id;
    EXPECT_EQ(client.bottom, expected.bottom) << c.id;
    EXPECT_EQ(GetWindow(dlg.m_hWnd, GW_CHILD), nullptr) << c.id;
    EXPECT_TRUE(dlg.DestroyWindow());
    // DestroyWindow also detaches the object, resetting m_hWnd to null.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
  }
  // An id with no template gives an empty template, and DoModal then fails with -1 instead of
  // running a loop.
  EXPECT_TRUE(BuildDialogTemplate(105).empty());
  CDialog unknown(105);
  EXPECT_EQ(unknown.DoModal(), -1);
}

// Posts Escape to itself from OnInitDialog, then a message that ends the dialog with 42.
class KeyDialog : public CDialog {
 public:
  explicit KeyDialog(bool swallowEscape) : CDialog(kIddPopup), swallow_(swallowEscape) {}
  // Returning TRUE keeps the message from being dispatched, so Escape never turns into IDCANCEL
  // and OnCancel is never called.
  BOOL PreTranslateMessage(MSG* msg) override {
    if (swallow_ && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
      ++swallowed;
      return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
  }
  BOOL DestroyWindow() override {
    ++destroyed;
    return CDialog::DestroyWindow();
  }
  int swallowed = 0, cancelled = 0, destroyed = 0, initialised = 0;
  bool visibleAtInit = true;

 protected:
  BOOL OnInitDialog() override {
    ++initialised;
    // The dialog is shown only after OnInitDialog returns, which the test checks by expecting
    // false here.
    visibleAtInit = IsWindowVisible(m_hWnd) != FALSE;
    // Escape is posted before kFinish, so a dialog that does not swallow Escape ends with IDCANCEL
    // before kFinish is handled.
    PostMessageW(m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(m_hWnd, kFinish, 0, 0);
    return TRUE;
  }
  void OnCancel() override {
    ++cancelled;
    CDialog::OnCancel();
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kFinish) {
      EndDialog(42);
      return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
  }

 private:
  bool swallow_;
};

TEST(Framework, ModalLoopHonoursPreTranslateMessage) {
  KeyDialog swallowing(true);
  EXPECT_EQ(swallowing.DoModal(), 42);
  EXPECT_EQ(swallowing.initialised, 1);
  EXPECT_FALSE(swallowing.visibleAtInit);
  EXPECT_EQ(swallowing.swallowed, 1);
  EXPECT_EQ(swallowing.cancelled, 0);
  EXPECT_EQ(swallowing.destroyed, 1);
  EXPECT_EQ(swallowing.m_hWnd, nullptr);

  KeyDialog plain(false);
  EXPECT_EQ(plain.DoModal(), IDCANCEL);  // Escape became IDCANCEL before the finishing message
  EXPECT_EQ(plain.cancelled, 1);
  EXPECT_EQ(plain.destroyed, 1);
}

class CloseDialog : public CDialog {
 public:
  explicit CloseDialog(CWnd* owner) : CDialog(kIddMain, owner), owner_(owner) {}
  bool ownerDisabled = false;

 protected:
  BOOL OnInitDialog() override {
    // DoModal disables the owner for the length of the run; the test then checks that it is
    // enabled again afterwards.
    ownerDisabled = !IsWindowEnabled(owner_->m_hWnd);
    // WM_CLOSE goes to OnCancel, which ends the run with IDCANCEL.
    PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    return TRUE;
  }

 private:
  CWnd* owner_;
};

TEST(Framework, CloseEndsTheModalRunWithCancel) {
  CDialog owner(kIddPopup);
  ASSERT_TRUE(owner.Create());
  CloseDialog dlg(&owner);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(dlg.ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner.m_hWnd));
  owner.DestroyWindow();
}

class DrawnButton : public CButton {
 public:
  int drawn = 0;
  int presubclassed = 0;
  bool detached = false;

 protected:
  void PreSubclassWindow() override {
    ++presubclassed;
    // This runs once, after the window exists but before Create returns, so the removed WS_TABSTOP
    // is already gone when the test reads the style.
    SetWindowLongPtrW(m_hWnd, GWL_STYLE, GetWindowLongPtrW(m_hWnd, GWL_STYLE) & ~WS_TABSTOP);
  }
  void DrawItem(DRAWITEMSTRUCT* item) override {
    if (item->CtlType == ODT_BUTTON && item->hwndItem == m_hWnd) ++drawn;
  }
  // Returning 1 reports the background as erased; the test sends WM_ERASEBKGND directly and
  // expects exactly this value.
  BOOL OnEraseBkgnd(HDC) override { return 1; }
  // This runs after the framework has let go of the handle, so detached becomes true only if
  // m_hWnd is already null.
  void PostNcDestroy() override { detached = m_hWnd == nullptr; }
};

class ButtonHost : public CDialog {
 public:
  ButtonHost() : CDialog(kIddPopup) {}
  HWND clickedFrom = nullptr;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // For a click, lParam carries the button's window; a zero lParam means the command did not
    // come from a control.
    if (HIWORD(wParam) == BN_CLICKED && lParam) {
      clickedFrom = reinterpret_cast<HWND>(lParam);
      return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
  }
};

TEST(Framework, OwnerDrawnButtonAndNotifications) {
  ButtonHost host;
  ASSERT_TRUE(host.Create());
  DrawnButton button;
  ASSERT_TRUE(button.Create(L"", WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, RECT{10, 10, 60, 40}, &host, 0));
  EXPECT_EQ(CWnd::FromHandle(button.m_hWnd), &button);
  EXPECT_EQ(button.presubclassed, 1);
  EXPECT_EQ(GetWindowLongPtrW(button.m_hWnd, GWL_STYLE) & WS_TABSTOP, 0);
  ShowWindow(host.m_hWnd, SW_SHOWNA);
  RedrawWindow(button.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_GE(button.drawn, 1);
  EXPECT_EQ(SendMessageW(button.m_hWnd, WM_ERASEBKGND, 0, 0), 1);

  // BM_CLICK sends the press and the release, which makes the button send WM_COMMAND with
  // BN_CLICKED to the host.
  SendMessageW(button.m_hWnd, BM_CLICK, 0, 0);
  EXPECT_EQ(host.clickedFrom, button.m_hWnd);

  // Destroying the parent destroys and detaches the child's object too.
  HWND buttonWindow = button.m_hWnd;
  EXPECT_TRUE(host.DestroyWindow());
  EXPECT_EQ(host.m_hWnd, nullptr);
  EXPECT_EQ(button.m_hWnd, nullptr);
  EXPECT_TRUE(button.detached);
  EXPECT_EQ(CWnd::FromHandle(buttonWindow), nullptr);
}

class TestApp : public CApp {
 public:
  explicit TestApp(bool run) : run_(run) {}
  int exits = 0;

 protected:
  // When run_ is false, InitInstance fails and Run skips the loop but still calls ExitInstance,
  // which gives 3. When run_ is true, the posted quit makes the loop end at once, and the result
  // is 7.
  BOOL InitInstance() override {
    if (run_) PostQuitMessage(0);
    return run_ ? TRUE : FALSE;
  }
  int ExitInstance() override {
    ++exits;
    return run_ ? 7 : 3;
  }

 private:
  bool run_;
};

TEST(Framework, ApplicationRunAlwaysEndsWithExitInstance) {
  TestApp stopped(false);
  // Constructing a CApp makes it the current application.
  EXPECT_EQ(CApp::Current(), &stopped);
  EXPECT_EQ(stopped.Run(GetModuleHandleW(nullptr)), 3);
  EXPECT_EQ(stopped.exits, 1);
  {
    TestApp looping(true);
    EXPECT_EQ(looping.Run(GetModuleHandleW(nullptr)), 7);
    EXPECT_EQ(looping.exits, 1);
  }
}

}  // namespace
}  // namespace vundro
