#include "mainwnd/vundro_dlg.h"

#include "app/config.h"
#include "app/messages.h"
#include "platform/win32/wide.h"

namespace vundro {

BOOL CVundroDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowTextW(m_hWnd, Widen(gVar.pszTitle).c_str());
  return TRUE;
}

void CVundroDlg::ShowMainWindow() {
  ShowWindow(m_hWnd, SW_SHOWNORMAL);
  SetForegroundWindow(m_hWnd);
  SetActiveWindow(m_hWnd);
}

LRESULT CVundroDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TRAYNOTIFY) {
    if (lParam == kTrayShowRequest) ShowMainWindow();
    return 1;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace vundro
