#pragma once
// CProgressDlg: the small skinned window that Apply and Restore run modally while the devices
// are written. A background picture, a fill picture revealed from the left up to the current
// position, one line of white text and an exit button. The dispatcher finds it by its title and
// drives it only with posted messages (the look's set-position message, then WM_CLOSE).
#include <windows.h>

#include <string>

#include "base/progress_setup.h"
#include "controls/control_look.h"
#include "controls/png_btn.h"
#include "controls/skin.h"
#include "platform/win32/framework.h"

namespace vundro {

constexpr int kProgressExitX = 489;
constexpr int kProgressExitY = 8;

// Where the fill ends: barLeft + (position - minimum) * (barRight - barLeft) / (maximum -
// minimum), truncated. An empty range has no fill: 0.
int ProgressFillEnd(int barLeft, int barRight, int position, int minimum, int maximum);

class CProgressDlg : public CDialog {
 public:
  CProgressDlg(CWnd* owner, const ControlLook& look);
  ~CProgressDlg() override;

  void SetSkinFiles(const std::wstring& background, const std::wstring& fill);
  void SetInfoText(const std::wstring& text, const RECT& rect);
  // Paths, text, bar, range and trace flag in one go.
  void Configure(const ProgressDialogSetup& setup);

  // The set-position message: a value outside the range sets the minimum. Returns 1.
  LRESULT OnSetPos(WPARAM value);
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Paints the pictures into dc (buffered); the text is drawn by OnPaint onto the window.
  void PaintPictures(HDC dc);

  std::wstring m_strBackground;
  std::wstring m_strFill;
  CPngBtn m_btnExit;
  SkinImagePtr m_pBackground;
  SkinImagePtr m_pFill;
  int m_iMin = 0;
  int m_iMax = 10;
  int m_iPos = 0;
  std::wstring m_strText;
  RECT m_rcText = {};
  RECT m_rcBar = {};  // only left and right are used
  HFONT m_hFont = nullptr;
  int m_nTrace = 0;
  // Tips of the exit button and the set-position message.
  ControlLook m_look;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(HDC) override { return TRUE; }
  void OnLButtonDown(UINT flags, POINT point) override;

 private:
  CWnd* m_pOwnerWnd;
};

// Runs the dialog modally over the owner with the setup's values (the Apply and Restore
// commands' progress dialog).
INT_PTR RunProgressDialog(CWnd* owner, const ProgressDialogSetup& setup, const ControlLook& look);

}  // namespace vundro
