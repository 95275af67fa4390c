#pragma once
// CDevIcoBtn: a device icon of the main window's device row, a picture with the device name
// below it and a selection kept by the owner.
#include <windows.h>

#include <memory>
#include <string>

#include "controls/control_look.h"
#include "controls/skin.h"
#include "platform/win32/framework.h"

namespace vundro {

class CDevIcoBtn : public CButton {
 public:
  // Image states of SetImage.
  enum : int { kStateNormal = 0, kStateHover = 1, kStateSelected = 2, kStateAll = 255 };

  // Loads the picture file; with a background, the picture is first put over the rectangle R of
  // the background so that it sits on the window's own skin. State kStateAll makes it the image
  // of every state. Returns 0 when the path is null, a background comes without R, or the file
  // does not load; 1 otherwise.
  int SetImage(int state, const SkinImage* background, const RECT* backgroundRect, const wchar_t* path);

  void DrawItem(DRAWITEMSTRUCT* item) override;

  // The state images may all be one image.
  std::shared_ptr<SkinImage> m_pNormal;
  std::shared_ptr<SkinImage> m_pHover;
  std::shared_ptr<SkinImage> m_pSelected;
  // Never created: an icon without a given font draws with its context's font.
  HFONT m_ownFont = nullptr;
  std::wstring m_strName;
  int m_bHovering = 0;
  COLORREF m_clrTextNormal = 0xC8C8C8;
  COLORREF m_clrTextHover = 0xFFFFFF;
  COLORREF m_clrTextSelected = 0xC8C8C8;
  // Kept by the owner.
  int m_bSelected = 0;
  int m_bUiDebug = 0;
  // 1: the selected look follows m_bSelected; 0: it follows the momentary pressed state.
  int m_bStickySelection = 0;
  // With sticky selection the states usually share one picture, so the selected icon gets a
  // bar of this colour along its bottom edge.
  COLORREF m_clrSelectionMark = 0xFFFFFF;
  HFONT m_pFont = nullptr;
  // Kept for the owner (the main window keeps the device's page here).
  void* m_pOwnerData = nullptr;
  // Set by the owner before creating the window; the 4K flag scales the picture.
  ControlLook m_look;

 protected:
  void PreSubclassWindow() override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnMouseLeave() override;
  BOOL OnEraseBkgnd(HDC dc) override { return TRUE; }
};

// Device icons are drawn 1.2 times their size in 4K layout.
constexpr double kDeviceIconScale4K = 1.2;

}  // namespace vundro
