#pragma once
// CColorBtnDlg: a colour swatch, a child window that shows one colour as a filled square and
// reports each release of the left button to its parent as the look's select message (wParam 1 when
// the swatch is not selected, else 0; lParam its index). The owner keeps every field and
// invalidates the swatch after changing one: the swatch never changes them itself.
#include <windows.h>

#include "controls/control_look.h"
#include "platform/win32/framework.h"

namespace vundro {

// The line across a disabled swatch.
constexpr COLORREF kSwatchDisabledMark = 0x0000FF;

class CColorBtnDlg : public CDialog {
 public:
  explicit CColorBtnDlg(const ControlLook& look) : CDialog(kIddChild), m_look(look) {}

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // A swatch has no controls of its own: its keys (Tab, Space) are its owner's.
  BOOL PreTranslateMessage(MSG*) override { return FALSE; }
  // Paints the swatch straight into dc, with the focus mark while it has the keyboard focus.
  void Paint(HDC dc);

  COLORREF m_clrColor = 0;
  // Shown under the disabled mark.
  COLORREF m_clrBackground = 0;
  int m_bSelected = 0;
  int m_nIndex = 0;
  // 1: the background with a red diagonal instead of the colour.
  int m_bDisabled = 0;
  // The select message.
  ControlLook m_look;

 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(HDC) override { return TRUE; }
  void OnLButtonDown(UINT, POINT) override {}
  void OnLButtonUp(UINT flags, POINT point) override;
};

}  // namespace vundro
