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

  // Loads the picture file; with a background, the rectangle R of the background is kept and
  // drawn under the picture, so that the icon sits on the window's own skin. State kStateAll
  // makes it the image of every state. Returns 0 when the path is null, a background comes
  // without R, or the file does not load; 1 otherwise.
  int SetImage(int state, const SkinImage* background, const RECT* backgroundRect, const wchar_t* path);
  // The device name: drawn in the line below the picture, and the window text (what screen
  // readers read). A name wider than the icon gets a tooltip with the whole name.
  void SetName(const std::wstring& name);

  void DrawItem(DRAWITEMSTRUCT* item) override;
  // Where the picture goes: the icon's width and height, the name line below left out, scaled
  // to fit (at 1.2 times its size in 4K layout at most), centred across, at the top.
  static RECT PictureRect(int clientWidth, int clientHeight, double imageWidth, double imageHeight, int is4K);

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
  // The window's skin under the icon, drawn first.
  SkinImagePtr m_pBackground;
  // Shows the whole name while the drawn one is cut; null while the name fits.
  HWND m_hTooltip = nullptr;

 protected:
  void PreSubclassWindow() override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnMouseLeave() override;
  BOOL OnEraseBkgnd(HDC dc) override { return TRUE; }
  void OnDestroy() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // The name as it fits the icon's width in the name's font (see FitDeviceName).
  std::wstring ShownName(HDC dc) const;
  // Whether the whole name is wider than the icon: the tooltip then gives it.
  bool NameIsCut() const;
  void UpdateTooltip();
};

// Height of the name line along the icon's bottom edge.
constexpr int kDeviceNameLineHeight = 20;

// Device icons are drawn 1.2 times their size in 4K layout.
constexpr double kDeviceIconScale4K = 1.2;

}  // namespace vundro
