#pragma once
// The dialog framework: a thin object layer over USER32 on which the windows and skinned
// controls of the program are built.
//
// CWnd     A window handle plus per-class message handling. Once a window is attached
//          (SubclassWindow, CreateEx, or a dialog's creation) every message goes to the
//          virtual WindowProc, which is the class's message map: override it, handle the
//          messages the class cares about and pass the rest to the base class. The base
//          WindowProc calls the virtual On* handlers below and otherwise Default(), which
//          hands the current message to the window's original procedure. Notifications that
//          Windows sends to a parent about a child (WM_DRAWITEM, WM_MEASUREITEM,
//          WM_CTLCOLOR*) are first offered to the child's object through OnChildNotify.
//          At WM_NCDESTROY the object is detached and PostNcDestroy runs last, so a window
//          that owns itself may `delete this` there.
//
// CDialog  A dialog made from one of the blank in-memory templates (kIdd*), modal or modeless.
//          DoModal runs our own modal loop: for every message PreTranslateMessage is offered
//          from the target window up to its top-level window (a dialog's default is
//          IsDialogMessage), so a class can swallow keys before the dialog sees them.
//          The modal run ends with EndDialog; DoModal then destroys the window through the
//          virtual DestroyWindow and returns the result. IDOK and IDCANCEL commands reach
//          OnOK and OnCancel (Escape, Enter and WM_CLOSE arrive as such commands).
//
// CButton  A BUTTON control; an owner-drawn one (BS_OWNERDRAW) paints in DrawItem, to which
//          the parent's WM_DRAWITEM is reflected.
//
// CApp     The application object: Run calls InitInstance, runs the message loop only when
//          InitInstance returned TRUE, and always ends with ExitInstance.
//
// All of it runs on the UI thread only.
#include <windows.h>

#include <vector>

namespace vundro {

// The blank dialog templates. No caption, no frame, no controls; 320 x 200 dialog units,
// "MS Shell Dlg" 8 points. Skinned windows size and place themselves after creation.
enum : UINT {
  kIddMain = 102,    // pop-up with a system menu: the main window
  kIddChild = 104,   // child window (colour swatches)
  kIddPopup = 106,   // pop-up brought to the foreground (message dialog, popup menu)
  kIddChild2 = 108,  // child window
};

// The in-memory template for one of the kIdd* values; empty for any other value.
std::vector<WORD> BuildDialogTemplate(UINT templateId);

class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // The object attached to a window, or null.
  static CWnd* FromHandle(HWND hwnd);
  HWND GetSafeHwnd() const { return m_hWnd; }

  // Creates a window of a registered class (a control, for example) and attaches it.
  BOOL CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, const RECT& rect,
                CWnd* parent, UINT id);
  // Attaches an existing window: PreSubclassWindow, then our procedure replaces its own.
  BOOL SubclassWindow(HWND hwnd);
  // Gives the window its own procedure back and detaches it.
  HWND UnsubclassWindow();
  virtual BOOL DestroyWindow();

  // Offered every message of the modal loop and the application loop before it is
  // dispatched; TRUE means the message was handled and is not dispatched.
  virtual BOOL PreTranslateMessage(MSG* msg);

  // The message map; see the header comment.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The current message to the window's original procedure.
  LRESULT Default();

  HWND m_hWnd = nullptr;

 protected:
  virtual void PreSubclassWindow() {}
  virtual void PostNcDestroy() {}
  // Handlers called by the base WindowProc. Their base versions run the default processing.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);  // TRUE: handled
  virtual void OnPaint();
  virtual BOOL OnEraseBkgnd(HDC dc);
  virtual void OnLButtonDown(UINT flags, POINT point);
  virtual void OnLButtonUp(UINT flags, POINT point);
  virtual void OnMouseMove(UINT flags, POINT point);
  virtual void OnMouseLeave();
  virtual void OnTimer(UINT_PTR id);
  virtual void OnDestroy();
  // A notification about this window that its parent received; TRUE with *result when handled.
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

 private:
  struct Message {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
  };
  friend class CDialog;
  static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void Detach();

  WNDPROC m_pfnSuper = nullptr;
  Message m_current;
};

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr) : m_templateId(templateId), m_pParent(parent) {}

  // Runs the dialog modally (the parent, when given, is disabled meanwhile); returns the value
  // given to EndDialog, or -1 when the dialog could not be created.
  INT_PTR DoModal();
  // Creates the dialog modeless; a parent given here replaces the constructor's.
  BOOL Create(CWnd* parent = nullptr);
  // Modal: ends the modal run with this result. Modeless: destroys the window.
  void EndDialog(INT_PTR result);
  bool IsModal() const { return m_modal; }
  // Whether the last DoModal or Create could not make the window, and the system's error then.
  bool CreateFailed() const { return m_createFailed; }
  DWORD CreateError() const { return m_createError; }
  // Whether the last DoModal or Create failed before any window existed (nothing of the
  // dialog ran, so it may simply be tried again).
  bool MadeNoWindow() const { return m_createFailed && !m_windowMade; }

  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  BOOL CreateFromTemplate(HWND parent);
  void RunModalLoop();

  UINT m_templateId;
  CWnd* m_pParent;
  bool m_modal = false;
  bool m_endModal = false;
  INT_PTR m_result = -1;
  bool m_createFailed = false;
  bool m_windowMade = false;
  DWORD m_createError = 0;
};

class CButton : public CWnd {
 public:
  // Creates a BUTTON control as a child of parent and attaches it.
  BOOL Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);

 protected:
  // Paints an owner-drawn button.
  virtual void DrawItem(DRAWITEMSTRUCT* item) {}
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CApp {
 public:
  CApp();
  virtual ~CApp();
  CApp(const CApp&) = delete;
  CApp& operator=(const CApp&) = delete;

  // The application object of the process, or null.
  static CApp* Current();
  // InitInstance, the message loop when it returned TRUE, then ExitInstance's exit code.
  int Run(HINSTANCE instance);

  HINSTANCE m_hInstance = nullptr;
  CWnd* m_pMainWnd = nullptr;

 protected:
  virtual BOOL InitInstance() { return FALSE; }
  virtual int ExitInstance() { return 0; }
};

// Offers a message to PreTranslateMessage from its window up to the top-level window;
// TRUE when one of them handled it.
BOOL WalkPreTranslateMessage(MSG* msg);

}  // namespace vundro
