#include "controls/color_btn_dlg.h"

#include "controls/skin.h"

namespace vundro {

LRESULT CColorBtnDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A double click is the second press of two clicks; only the releases report.
  if (message == WM_LBUTTONDBLCLK) return 0;
  // The focus mark comes and goes with the focus.
  if (message == WM_SETFOCUS || message == WM_KILLFOCUS) InvalidateRect(m_hWnd, nullptr, FALSE);
  return CDialog::WindowProc(message, wParam, lParam);
}

void CColorBtnDlg::OnPaint() {
  PaintWindow(m_hWnd, [this](HDC dc) { Paint(dc); });
}

void CColorBtnDlg::Paint(HDC dc) {
  RECT window{};
  GetWindowRect(m_hWnd, &window);
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  const RECT r{0, 0, width, height};
  FillSolidRect(dc, r, m_clrBackground);
  if (m_bDisabled == 1) {
    HPEN pen = CreatePen(PS_SOLID, 1, kSwatchDisabledMark);
    if (!pen) return;
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, 1, height - 1, nullptr);
    LineTo(dc, width - 1, 1);
    SelectObject(dc, old);
    DeleteObject(pen);
  } else {
    FillSolidRect(dc, r, m_clrColor);
  }
  if (GetFocus() == m_hWnd && KeyboardCuesShown(m_hWnd)) DrawFocusMark(dc, r);
}

void CColorBtnDlg::OnLButtonUp(UINT, POINT) {
  PostMessageW(GetParent(m_hWnd), m_look.swatchSelectMessage, m_bSelected == 0 ? 1 : 0, m_nIndex);
  Default();
}

}  // namespace vundro
