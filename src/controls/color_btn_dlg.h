#pragma once
// CColorBtnDlg: a colour swatch, a child window that shows one colour as a filled square and
// reports each release of the left button to its parent as the look's select message (wParam 1 when
// the swatch is not selected, else 0; lParam its index). The owner keeps every field and
// invalidates the swatch after changing one: the swatch never changes them itself.
#include <windows.h>

#include <string>

#include "controls/control_look.h"
#include "platform/win32/framework.h"

namespace vundro {

// The line across a disabled swatch.
constexpr COLORREF kSwatchDisabledMark = 0x0000FF;

// The keyboard focus mark of swatches: white between two black lines, so that it shows on
// every colour a swatch can have.
void DrawSwatchFocusMark(HDC dc, const RECT& rect);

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

// The custom colour choice beside the swatches: a small field with the colour it holds and its
// label. It reports clicks as a swatch does (its index is the owner's custom index) and draws
// its own mark while its colour is the one in use (m_bSelected).
class CCustomColorBtn : public CColorBtnDlg {
 public:
  explicit CCustomColorBtn(const ControlLook& look) : CColorBtnDlg(look) {}
  void PaintCustom(HDC dc);

  std::wstring m_strLabel;
  HFONT m_hFont = nullptr;
  COLORREF m_clrText = 0xC8C8C8;
  COLORREF m_clrDisabledText = 0x323232;

 protected:
  void OnPaint() override;
};

}  // namespace vundro
