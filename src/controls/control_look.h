#pragma once
// ControlLook: what a skinned control takes from its owner when it is made (fonts, colours,
// flags and the message numbers it posts), so that controls never read the settings.
#include <windows.h>

namespace vundro {

struct ControlLook {
  // Null: the control's own font.
  HFONT font = nullptr;
  COLORREF textColour = 0;
  COLORREF buttonTextNormal = 0;
  COLORREF buttonTextHover = 0;
  COLORREF buttonTextPressed = 0;
  // 1: buttons show their caption as a tooltip.
  int tips = 0;
  // 1: buttons frame themselves for layout work.
  int uiDebug = 0;
  // 1: the 4K layout (larger items and icons).
  int is4K = 0;
  // Handed to the optional menu library.
  int menuAlign = 0;
  // Posted by the popup menu to its owner (the drop-down button handles it).
  UINT menuPickMessage = 0;
  // Posted by a colour swatch to its parent.
  UINT swatchSelectMessage = 0;
  // Handled by the progress dialog: the new position.
  UINT progressSetPosMessage = 0;
};

}  // namespace vundro
