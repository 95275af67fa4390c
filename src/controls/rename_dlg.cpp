#include "controls/rename_dlg.h"

#include <algorithm>

namespace vundro {
namespace {

// Between the header and the divider of the message skin: the question, then the field.
constexpr int kQuestionTop = 64;
constexpr int kQuestionBottom = 86;
constexpr int kEditTop = 98;
constexpr int kEditHeight = 26;
constexpr int kEditInset = 40;
// Longer than any name that fits, so that a name too long is refused with a reason rather than
// stopped at the keyboard without one.
constexpr int kEditLimit = 64;

}  // namespace

CRenameDlg::CRenameDlg(CWnd* parent, const ControlLook& look, std::wstring question, std::wstring name, CheckFn check)
    : CMsgDlg(parent, look), m_strQuestion(std::move(question)), m_strName(std::move(name)), m_check(std::move(check)) {
  m_nMode = kMsgModeQuestion;
  m_strMessage = m_strQuestion;
}

BOOL CRenameDlg::OnInitDialog() {
  CMsgDlg::OnInitDialog();
  if (!m_pBackground || !m_pBackground->IsLoaded()) return TRUE;
  SetWindowTextW(m_hWnd, kRenameWindowTitle);
  m_rcText.top = kQuestionTop;
  m_rcText.bottom = kQuestionBottom;
  m_hEdit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", m_strName.c_str(),
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, m_rcText.left + kEditInset, kEditTop,
                            std::max<int>(40, m_rcText.right - m_rcText.left - 2 * kEditInset), kEditHeight, m_hWnd,
                            nullptr, nullptr, nullptr);
  if (m_hEdit) {
    if (m_hFont) SendMessageW(m_hEdit, WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), FALSE);
    SendMessageW(m_hEdit, EM_LIMITTEXT, kEditLimit, 0);
    SendMessageW(m_hEdit, EM_SETSEL, 0, -1);
    SetFocus(m_hEdit);
  }
  FitMessage();
  return FALSE;  // the focus is in the field
}

BOOL CRenameDlg::PreTranslateMessage(MSG* msg) {
  const bool key = msg->message == WM_KEYDOWN || msg->message == WM_CHAR || msg->message == WM_KEYUP;
  if (key && msg->hwnd == m_hEdit) {
    // Typing goes to the field; Enter takes the name and Escape cancels.
    if (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE) {
      if (msg->message == WM_KEYDOWN) msg->wParam == VK_RETURN ? OnOK() : OnCancel();
      return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
  }
  return CMsgDlg::PreTranslateMessage(msg);
}

void CRenameDlg::OnOK() {
  std::wstring name;
  if (m_hEdit) {
    name.resize(static_cast<size_t>(GetWindowTextLengthW(m_hEdit)) + 1);
    name.resize(static_cast<size_t>(GetWindowTextW(m_hEdit, name.data(), static_cast<int>(name.size()))));
  }
  const std::wstring problem = m_check ? m_check(name) : std::wstring();
  if (!problem.empty()) {
    m_strMessage = problem;
    FitMessage();
    // After the layout: automation that sees the reason sees the dialog laid out for it.
    if (HWND text = FindWindowExW(m_hWnd, nullptr, L"STATIC", nullptr)) SetWindowTextW(text, problem.c_str());
    InvalidateRect(m_hWnd, nullptr, FALSE);
    if (m_hEdit) {
      SetFocus(m_hEdit);
      SendMessageW(m_hEdit, EM_SETSEL, 0, -1);
    }
    return;
  }
  m_strName = name;
  CMsgDlg::OnOK();
}

void CRenameDlg::FitMessage() {
  // The reason wraps: the dialog grows by the lines beyond the question's one, the field below it.
  int height = kQuestionBottom - kQuestionTop;
  if (HDC dc = GetDC(m_hWnd)) {
    HGDIOBJ old = m_hFont ? SelectObject(dc, m_hFont) : nullptr;
    height = std::max(height, MessageTextHeight(dc, m_strMessage, m_rcText.right - m_rcText.left));
    if (old) SelectObject(dc, old);
    ReleaseDC(m_hWnd, dc);
  }
  const int growth = SetGrowth(height - (kQuestionBottom - kQuestionTop));
  m_rcText.bottom = kQuestionBottom + growth;
  if (m_hEdit)
    SetWindowPos(m_hEdit, nullptr, m_rcText.left + kEditInset, kEditTop + growth, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool AskProfileName(CWnd* parent, const ControlLook& look, const std::wstring& question, const std::wstring& name,
                    const CRenameDlg::CheckFn& check, std::wstring* result) {
  CRenameDlg dlg(parent, look, question, name, check);
  if (dlg.DoModal() != IDOK) return false;
  *result = dlg.Name();
  return true;
}

}  // namespace vundro
