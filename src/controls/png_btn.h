#pragma once
// CPngBtn: the owner-drawn image button of the skinned windows, a push button or a check box
// painted from state images (usually cut from the window's own skin sheets) with an optional
// caption and tooltip. Clicks reach the owner as WM_COMMAND/BN_CLICKED from the button's
// window; all buttons have control ID 0, so owners tell them apart by window handle.
#include <windows.h>

#include <string>

#include "controls/control_look.h"
#include "controls/skin.h"
#include "platform/win32/framework.h"

namespace vundro {

class CPngBtn : public CButton {
 public:
  CPngBtn() = default;
  ~CPngBtn() override;

  // Replaces the state images with copies of the rectangle (x, y, width, height) of the sheets;
  // the disabled image comes from the normal sheet. A missing sheet or failed copy leaves
  // that state without an image. Removes WS_BORDER and WS_TABSTOP from the window.
  void SetImages(int x, int y, int width, int height, const SkinImage* normalSheet, const SkinImage* hoverSheet,
                 const SkinImage* pressedSheet);
  // Caption and its left indent; an indent of 0 or less centres the caption.
  void SetText(const wchar_t* text, int textOffset);
  void SetCheck(int value);
  // Shows the text as the button's tooltip (created on first use); null does nothing.
  void SetTooltip(const wchar_t* text);

  BOOL PreTranslateMessage(MSG* msg) override;
  // Paints the button into the item's context (reached through the parent's WM_DRAWITEM).
  void DrawItem(DRAWITEMSTRUCT* item) override;

  // State images; a button without a normal image paints nothing.
  SkinImagePtr m_pNormal;
  SkinImagePtr m_pHover;
  SkinImagePtr m_pPressed;
  SkinImagePtr m_pDisabled;
  std::wstring m_strText;
  int m_nTextOffset = 0;
  COLORREF m_clrTextHover = 0x646464;
  COLORREF m_clrTextNormal = 0xC8C8C8;
  COLORREF m_clrTextPressed = 0x000000;
  int m_bChecked = 0;
  int m_bCheckBox = 0;
  int m_bHovering = 0;
  // 1: image and caption move one pixel left and one down while pressed.
  int m_bPressShift = 0;
  HWND m_hTooltip = nullptr;
  // Drawn under the state image.
  SkinImagePtr m_pBackground;
  // The caption font; null: the button's own (made on first use).
  HFONT m_pFont = nullptr;
  int m_bUiDebug = 0;
  // Kept for the owner; the button never reads it.
  int m_nOwnerFlag = 0;

 protected:
  void PreSubclassWindow() override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnMouseLeave() override;
  BOOL OnEraseBkgnd(HDC dc) override { return TRUE; }
  void OnDestroy() override;

 private:
  void EnsureTooltip();
  HFONT CaptionFont();

  HFONT m_ownFont = nullptr;
};

// Creates the button over full-window sheets: its images are the sheets' pixels under the
// rectangle. Text colours, UI debug frame and font come from the look; no tooltip. TRUE
// when the window was created.
BOOL CreatePngBtnFromSheets(const ControlLook& look, CPngBtn& button, CWnd* parent, const SkinImage* normalSheet,
                            const SkinImage* hoverSheet, const SkinImage* pressedSheet, int checkBox,
                            const wchar_t* text, const RECT& rect);

// Creates the button from three skin files at (x, y) in their size. State images of different
// sizes are reported ("The size of %s is not equal") and do not stop the creation; a file
// that does not load means no button. With a background, the button's background is cut from
// it at the cut point (or 0, 0). Returns 0 when a file name is null, else 1.
int CreatePngBtnFromFiles(const ControlLook& look, CWnd* parent, const wchar_t* normalFile, const wchar_t* hoverFile,
                          const wchar_t* pressedFile, CPngBtn& button, int checkBox, int withTooltip,
                          const wchar_t* text, int x, int y, const SkinImage* background = nullptr,
                          const POINT* cutPoint = nullptr);

// Creates the button from three skin files used as sheets: the cut rectangle (or the whole
// normal image) of each becomes a state image; the window goes to (x, y) in the cut size. A
// file that does not load means no button and no message. Returns 1.
int CreatePngBtnFromFilesRect(const ControlLook& look, CWnd* parent, const wchar_t* normalFile,
                              const wchar_t* hoverFile, const wchar_t* pressedFile, CPngBtn& button, int checkBox,
                              int pressShift, int withTooltip, const RECT* cutRect, int x, int y,
                              const wchar_t* text = nullptr);

}  // namespace vundro
