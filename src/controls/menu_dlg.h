#pragma once
// CMenuDlg: the skinned pop-up list of the drop-down button. One exists at a time (the active
// popup menu); it lives from ShowPopupMenu until CloseActivePopupMenu and does not close by
// itself, on a pick, on Escape or on losing the focus. A pick is posted to the owner as
// the look's pick message (item ID, list index).
#include <windows.h>

#include "controls/control_look.h"
#include "platform/win32/framework.h"

namespace vundro {

constexpr int kMenuMaxItems = 30;
constexpr int kMenuTextChars = 40;  // including the terminator
constexpr int kMenuItemReserved = 255;

struct MenuItem {
  int nReserved;  // always kMenuItemReserved
  int nID;
  wchar_t szText[kMenuTextChars];
};
static_assert(sizeof(MenuItem) == 88);

// Colours of the list.
constexpr COLORREF kMenuBackground = 0x050505;
constexpr COLORREF kMenuFrame = 0x575757;
constexpr COLORREF kMenuHoverFill = 0x1942E8;
constexpr COLORREF kMenuHoverText = 0x0A0A0A;

class CMenuDlg : public CDialog {
 public:
  explicit CMenuDlg(const ControlLook& look) : CDialog(kIddPopup), m_look(look) {}

  // Takes the items when there are 1 to kMenuMaxItems of them; otherwise the menu stays empty.
  // Items are laid out from (2, 2) down, as wide as the window less its 2-pixel border.
  void SetItems(const MenuItem* items, HWND owner, int itemHeight, int count);

  // Up and Down move the marked item, Enter picks it as a click would, Escape closes the list
  // and gives the focus back to the owner; other keys of the filter (F1) do nothing.
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Paints the whole menu into dc (buffered).
  void Paint(HDC dc);

  HWND m_hOwner = nullptr;
  int m_nItemHeight = 0;
  int m_nItemCount = 0;
  MenuItem m_items[kMenuMaxItems] = {};
  RECT m_rcItems[kMenuMaxItems] = {};
  int m_nHover = -1;
  int m_nListIndex = 0;
  // Screen position and size.
  RECT m_rcWindow = {};
  // Font, text colour and the pick message.
  ControlLook m_look;

 protected:
  BOOL OnInitDialog() override;
  // Nothing closes the menu but CloseActivePopupMenu.
  void OnOK() override {}
  void OnCancel() override {}
  void OnPaint() override;
  BOOL OnEraseBkgnd(HDC) override { return TRUE; }
  void OnMouseMove(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
};

// Opens the popup menu at the screen position for the owner, closing any open one first:
// width x (itemHeight * count + 4) pixels. Nothing happens without position or items or with a
// count of 0.
void ShowPopupMenu(const POINT* position, HWND owner, int itemHeight, int width, int listIndex, const MenuItem* items,
                   int count, const ControlLook& look);
// Destroys the active popup menu, if any.
void CloseActivePopupMenu();
// The active popup menu, or null.
CMenuDlg* GetActivePopupMenu();

}  // namespace vundro
