/*
 * Paints and drives the colour swatches and the custom colour field. Both paint through
 * PaintWindow over their whole window: first the fill, then the disabled diagonal or the colour,
 * and last DrawSwatchFocusMark while they have the focus and keyboard cues are shown. A
 * left-button release posts the look's select message to the parent. The fields they show are left
 * for the owner to change.
 */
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
  // The size comes from the window rectangle, so painting covers the whole window from its origin.
  RECT window{};
  GetWindowRect(m_hWnd, &window);
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  const RECT r{0, 0, width, height};
  FillSolidRect(dc, r, m_clrBackground);
  // Only the value 1 counts as disabled. The background then shows a line from the bottom left to
  // the top right. When the pen cannot be made, painting stops there, without the focus mark.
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
  if (GetFocus() == m_hWnd && KeyboardCuesShown(m_hWnd)) DrawSwatchFocusMark(dc, r);
}

// Draws a black outer frame, then two white frames, each one pixel further in, then a black one.
// It stops as soon as the rectangle becomes empty, so a small swatch gets only the frames that
// fit.
void DrawSwatchFocusMark(HDC dc, const RECT& rect) {
  RECT r = rect;
  FrameSolidRect(dc, r, 0x000000);
  for (int i = 0; i < 2; ++i) {
    InflateRect(&r, -1, -1);
    if (r.right <= r.left || r.bottom <= r.top) return;
    FrameSolidRect(dc, r, 0xFFFFFF);
  }
  InflateRect(&r, -1, -1);
  if (r.right > r.left && r.bottom > r.top) FrameSolidRect(dc, r, 0x000000);
}

namespace {
constexpr COLORREF kCustomFieldEdge = 0x463A34;
constexpr COLORREF kCustomFieldFill = 0x14100E;
constexpr COLORREF kCustomSelectedEdge = 0xFFFFFF;
}  // namespace

void CCustomColorBtn::OnPaint() {
  PaintWindow(m_hWnd, [this](HDC dc) { PaintCustom(dc); });
}

void CCustomColorBtn::PaintCustom(HDC dc) {
  RECT window{};
  GetWindowRect(m_hWnd, &window);
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  const RECT r{0, 0, width, height};
  FillSolidRect(dc, r, kCustomFieldFill);
  // The selected look is a two-pixel white frame, shown only while the field is not disabled.
  FrameSolidRect(dc, r, m_bSelected && !m_bDisabled ? kCustomSelectedEdge : kCustomFieldEdge);
  if (m_bSelected && !m_bDisabled) {
    RECT inner = r;
    InflateRect(&inner, -1, -1);
    FrameSolidRect(dc, inner, kCustomSelectedEdge);
  }
  // The colour in a square at the left, framed so that a dark one still shows its edge.
  const int inset = height / 6 + 1;
  const RECT square{inset, inset, height - inset, height - inset};
  FillSolidRect(dc, square, m_bDisabled ? m_clrBackground : m_clrColor);
  FrameSolidRect(dc, square, kCustomFieldEdge);
  if (m_bDisabled) {
    HPEN pen = CreatePen(PS_SOLID, 1, kSwatchDisabledMark);
    if (pen) {
      HGDIOBJ old = SelectObject(dc, pen);
      MoveToEx(dc, square.left + 1, square.bottom - 1, nullptr);
      LineTo(dc, square.right - 1, square.top + 1);
      SelectObject(dc, old);
      DeleteObject(pen);
    }
  }
  // The label starts at x = height, to the right of the square, and stops an inset short of the
  // right edge.
  if (!m_strLabel.empty()) {
    DrawSkinText(dc, m_strLabel, RECT{height, 0, width - inset, height}, m_hFont,
                 m_bDisabled ? m_clrDisabledText : m_clrText, kTextLineLeft);
  }
  if (GetFocus() == m_hWnd && KeyboardCuesShown(m_hWnd)) DrawSwatchFocusMark(dc, r);
}

void CColorBtnDlg::OnLButtonUp(UINT, POINT) {
  // wParam asks for a toggle: 1 while not selected, else 0. lParam is the index. The message is
  // posted, so the parent handles it after this one returns.
  PostMessageW(GetParent(m_hWnd), m_look.swatchSelectMessage, m_bSelected == 0 ? 1 : 0, m_nIndex);
  Default();
}

}  // namespace vundro
