/*
 * A small window framework that binds C++ objects to Win32 windows. CWnd stores its object pointer
 * in a window property and swaps in StaticWndProc, which routes each message through the virtual
 * WindowProc to handler methods; unhandled messages go to Default, the previous procedure. CDialog
 * builds in-memory templates, attaches itself through a thread-local pointer at the dialog's first
 * message, and runs its own loop for modal use. CApp and the modal loop both offer each message to
 * WalkPreTranslateMessage before dispatching it. Notifications such as owner-draw and control
 * colours are reflected to the child's object through OnChildNotify.
 */
#include "platform/win32/framework.h"

namespace vundro {
namespace {

// The property under which each window keeps its CWnd pointer; FromHandle reads it.
constexpr const wchar_t* kObjectProperty = L"VundroWndObject";

// The dialog being created on this thread; its procedure attaches it at the first message.
thread_local CDialog* tCreatingDialog = nullptr;

// Set by the CApp constructor and cleared only by the destructor of the same instance.
CApp* gApp = nullptr;

// Client coordinates are signed 16-bit values (negative left of or above the window).
POINT PointFrom(LPARAM lParam) { return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}; }

// Stores the terminating zero as well; for example L"MS" adds 'M', 'S', 0.
void Append(std::vector<WORD>& t, const wchar_t* text) {
  do t.push_back(static_cast<WORD>(*text));
  while (*text++);
}

// Low word first, the order in which the template expects a DWORD.
void AppendDword(std::vector<WORD>& t, DWORD v) {
  t.push_back(LOWORD(v));
  t.push_back(HIWORD(v));
}

}  // namespace

// An unknown id gives an empty template, which CreateFromTemplate treats as a failure.
std::vector<WORD> BuildDialogTemplate(UINT templateId) {
  // DS_SETFONT means the point size and face name must follow the caption, as they do below.
  constexpr DWORD kBlank = WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS;
  DWORD style = 0;
  DWORD exStyle = 0;
  switch (templateId) {
    case kIddMain:
      style = WS_POPUP | WS_MINIMIZEBOX | kBlank;
      exStyle = WS_EX_APPWINDOW;
      break;
    case kIddChild:
    case kIddChild2: style = WS_CHILD | kBlank; break;
    case kIddPopup: style = WS_POPUP | DS_SETFOREGROUND | kBlank; break;
    default: return {};
  }
  std::vector<WORD> t;
  AppendDword(t, style);
  AppendDword(t, exStyle);
  t.push_back(0);                       // no controls
  t.insert(t.end(), {0, 0, 320, 200});  // x, y, cx, cy
  t.push_back(0);                       // no menu
  t.push_back(0);                       // the dialog class
  t.push_back(0);                       // no caption
  t.push_back(8);                       // font size in points
  Append(t, L"MS Shell Dlg");
  return t;
}

// --- CWnd -----------------------------------------------------------------------------------

CWnd::~CWnd() {
  // Restores the previous procedure so the window no longer calls into this object after it is
  // gone.
  if (m_hWnd) UnsubclassWindow();
}

CWnd* CWnd::FromHandle(HWND hwnd) { return hwnd ? static_cast<CWnd*>(GetPropW(hwnd, kObjectProperty)) : nullptr; }

BOOL CWnd::CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id) {
  HWND hwnd = CreateWindowExW(exStyle, className, text, style, rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) return FALSE;
  // A window that cannot be attached is destroyed, so CreateEx never leaves a window without its
  // object.
  if (!SubclassWindow(hwnd)) {
    ::DestroyWindow(hwnd);
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  // Refuses a null handle, an object already attached, and a window already owned by another
  // object.
  if (!hwnd || m_hWnd || FromHandle(hwnd)) return FALSE;
  if (!SetPropW(hwnd, kObjectProperty, this)) return FALSE;
  m_hWnd = hwnd;
  PreSubclassWindow();
  // SetWindowLongPtrW returns the old procedure, which Default later calls.
  m_pfnSuper = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::StaticWndProc)));
  return TRUE;
}

HWND CWnd::UnsubclassWindow() {
  HWND hwnd = m_hWnd;
  if (!hwnd) return nullptr;
  if (m_pfnSuper) SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  Detach();
  return hwnd;
}

void CWnd::Detach() {
  if (m_hWnd) RemovePropW(m_hWnd, kObjectProperty);
  m_hWnd = nullptr;
  m_pfnSuper = nullptr;
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CWnd::Default() {
  // Default replays m_current, the message now being handled, to the saved procedure or, if there
  // is none, to DefWindowProcW.
  if (!m_pfnSuper) return DefWindowProcW(m_hWnd, m_current.message, m_current.wParam, m_current.lParam);
  return CallWindowProcW(m_pfnSuper, m_hWnd, m_current.message, m_current.wParam, m_current.lParam);
}

LRESULT CALLBACK CWnd::StaticWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = FromHandle(hwnd);
  if (!wnd) return DefWindowProcW(hwnd, message, wParam, lParam);
  // For example, a WM_PAINT handler that sends a message to its own window finds m_current back at
  // WM_PAINT afterwards, so its Default forwards the right message.
  const Message outer = wnd->m_current;  // handlers may send messages to their own window
  wnd->m_current = {message, wParam, lParam};
  if (message == WM_NCDESTROY) {
    // The last message: detach before PostNcDestroy, which may delete the object.
    const LRESULT result = wnd->WindowProc(message, wParam, lParam);
    // m_current is not restored on this path, because the object is detached and may be deleted.
    WNDPROC super = wnd->m_pfnSuper;
    if (super) SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
    wnd->Detach();
    wnd->PostNcDestroy();
    return result;
  }
  const LRESULT result = wnd->WindowProc(message, wParam, lParam);
  wnd->m_current = outer;
  return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (OnCommand(wParam, lParam)) return 0;
      break;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORDLG: {
      HWND child = nullptr;
      if (message == WM_DRAWITEM)
        child = reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->hwndItem;
      else if (message == WM_MEASUREITEM)
        child = GetDlgItem(m_hWnd, static_cast<int>(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->CtlID));
      else
        child = reinterpret_cast<HWND>(lParam);
      LRESULT result = 0;
      // A message that names the window itself, such as WM_CTLCOLORDLG, is not reflected back to
      // it.
      CWnd* target = child != m_hWnd ? FromHandle(child) : nullptr;
      if (target && target->OnChildNotify(message, wParam, lParam, &result)) return result;
      break;
    }
    // Each handler returns 0 here; the base handlers pass the message on through Default.
    case WM_PAINT: OnPaint(); return 0;
    case WM_ERASEBKGND: return OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
    case WM_LBUTTONDOWN: OnLButtonDown(static_cast<UINT>(wParam), PointFrom(lParam)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(static_cast<UINT>(wParam), PointFrom(lParam)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(static_cast<UINT>(wParam), PointFrom(lParam)); return 0;
    case WM_MOUSELEAVE: OnMouseLeave(); return 0;
    case WM_TIMER: OnTimer(wParam); return 0;
    case WM_DESTROY: OnDestroy(); return 0;
    default: break;
  }
  return Default();
}

BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(HDC) { return static_cast<BOOL>(Default()); }
void CWnd::OnLButtonDown(UINT, POINT) { Default(); }
void CWnd::OnLButtonUp(UINT, POINT) { Default(); }
void CWnd::OnMouseMove(UINT, POINT) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnDestroy() { Default(); }
BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

BOOL WalkPreTranslateMessage(MSG* msg) {
  // Gives each window from the target up its chain of parents the first say, stopping after the
  // first window that is not a child.
  for (HWND hwnd = msg->hwnd; hwnd; hwnd = GetParent(hwnd)) {
    CWnd* wnd = CWnd::FromHandle(hwnd);
    if (wnd && wnd->PreTranslateMessage(msg)) return TRUE;
    // A pop-up's "parent" is its owner, which has no say over the pop-up's keys.
    if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)) break;
  }
  return FALSE;
}

// --- CDialog --------------------------------------------------------------------------------

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!FromHandle(hwnd)) {
    // The first message of a dialog we create (WM_SETFONT, else WM_INITDIALOG): attach it so
    // that from now on every message runs through the object's WindowProc.
    CDialog* dialog = tCreatingDialog;
    // Without a pending object, the WM_INITDIALOG parameter is the CDialog that CreateFromTemplate
    // passed.
    if (!dialog && message == WM_INITDIALOG) dialog = reinterpret_cast<CDialog*>(lParam);
    if (dialog) dialog->m_windowMade = true;
    if (!dialog || !dialog->SubclassWindow(hwnd)) return FALSE;
    tCreatingDialog = nullptr;
    // Only on the fallback path, when the object attaches at WM_INITDIALOG itself; when it
    // attached earlier, WindowProc answers WM_INITDIALOG.
    if (message == WM_INITDIALOG) return dialog->OnInitDialog();
  }
  // Attached: the object has already seen the message in its WindowProc.
  return FALSE;
}

BOOL CDialog::CreateFromTemplate(HWND parent) {
  const std::vector<WORD> tmpl = BuildDialogTemplate(m_templateId);
  if (tmpl.empty() || m_hWnd) {
    m_createFailed = true;
    m_createError = 0;
    return FALSE;
  }
  // Saved and restored, so that a dialog created while another is being created neither takes nor
  // loses the outer pointer.
  CDialog* const outer = tCreatingDialog;
  tCreatingDialog = this;
  m_windowMade = false;
  HWND hwnd = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()),
                                         parent, &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  // Read at once, before other calls can change the last error.
  m_createError = hwnd ? 0 : GetLastError();
  tCreatingDialog = outer;
  m_createFailed = hwnd == nullptr;
  // A window that was made but not attached to this object is destroyed and reported as a failure.
  if (hwnd && m_hWnd != hwnd) {
    ::DestroyWindow(hwnd);
    m_createFailed = true;
    return FALSE;
  }
  return hwnd != nullptr;
}

BOOL CDialog::Create(CWnd* parent) {
  // A null parent keeps the parent set earlier.
  if (parent) m_pParent = parent;
  m_modal = false;
  return CreateFromTemplate(m_pParent ? m_pParent->m_hWnd : nullptr);
}

INT_PTR CDialog::DoModal() {
  HWND owner = m_pParent ? m_pParent->m_hWnd : nullptr;
  m_modal = true;
  m_endModal = false;
  m_result = -1;
  // The owner takes no input from the moment the dialog starts initialising.
  const bool disableOwner = owner && IsWindowEnabled(owner);
  // Only an owner that was enabled is disabled, so only that one is enabled again afterwards.
  if (disableOwner) EnableWindow(owner, FALSE);
  if (!CreateFromTemplate(owner)) {
    if (disableOwner) EnableWindow(owner, TRUE);
    m_modal = false;
    return -1;
  }
  // Shown like a system modal dialog; a class that wants to stay hidden vetoes it in
  // WM_WINDOWPOSCHANGING.
  if (!m_endModal && m_hWnd && !IsWindowVisible(m_hWnd)) ShowWindow(m_hWnd, SW_SHOWNORMAL);
  RunModalLoop();
  if (disableOwner) EnableWindow(owner, TRUE);
  if (m_hWnd) {
    // Activation goes back to the owner before the dialog hides.
    if (owner && GetActiveWindow() == m_hWnd) SetActiveWindow(owner);
    SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    DestroyWindow();
  }
  m_modal = false;
  return m_result;
}

void CDialog::RunModalLoop() {
  MSG msg;
  // Ends when EndDialog sets the flag, or when WM_NCDESTROY has detached the window and cleared
  // m_hWnd.
  while (!m_endModal && m_hWnd) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // The application is quitting: leave the loop and let the outer loop see WM_QUIT too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // A GetMessageW error also ends the loop, leaving m_result as it was set.
    if (got == -1) break;
    if (!WalkPreTranslateMessage(&msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

// A modeless dialog is destroyed at once; a modal one only raises the flag, and DoModal destroys
// it after the loop.
void CDialog::EndDialog(INT_PTR result) {
  m_result = result;
  if (!m_modal) {
    DestroyWindow();
    return;
  }
  m_endModal = true;
  if (m_hWnd) PostMessageW(m_hWnd, WM_NULL, 0, 0);  // wakes the modal loop
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  // Only keyboard messages reach IsDialogMessageW, which handles dialog navigation keys such as
  // Tab.
  if (!m_hWnd || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
  return IsDialogMessageW(m_hWnd, msg);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Answered here without Default, so the dialog procedure does not call OnInitDialog a second
  // time.
  if (message == WM_INITDIALOG) return OnInitDialog();
  return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Only button clicks with IDOK or IDCANCEL are handled; every other command goes to Default.
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: OnOK(); return TRUE;
    case IDCANCEL: OnCancel(); return TRUE;
    default: return FALSE;
  }
}

// --- CButton --------------------------------------------------------------------------------

BOOL CButton::Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // WS_CHILD is always added, so the button is a child of parent.
  return CreateEx(0, L"BUTTON", text, style | WS_CHILD, rect, parent, id);
}

BOOL CButton::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
  if (message != WM_DRAWITEM) return FALSE;
  // Owner-drawn buttons draw themselves when the parent reflects WM_DRAWITEM; the result TRUE
  // tells the system the item was drawn.
  DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
  *result = TRUE;
  return TRUE;
}

// --- CApp -----------------------------------------------------------------------------------

CApp::CApp() { gApp = this; }

CApp::~CApp() {
  if (gApp == this) gApp = nullptr;
}

CApp* CApp::Current() { return gApp; }

int CApp::Run(HINSTANCE instance) {
  m_hInstance = instance;
  // ExitInstance runs and gives the exit code even when InitInstance fails; the loop ends at
  // WM_QUIT or on a GetMessageW error.
  if (InitInstance()) {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (!WalkPreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }
  return ExitInstance();
}

}  // namespace vundro
