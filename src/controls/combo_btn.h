#pragma once
// CComboBtn: the skinned drop-down. An image button showing the chosen item's text; releasing
// the mouse on it opens the popup menu below it (above it when the screen ends first). The
// pick comes back as the look's pick message, after which the parent gets a click (WM_COMMAND from the
// button's window) and reads m_nSelectedId.
#include <windows.h>

#include "catalogue/my_list.h"
#include "controls/menu_dlg.h"
#include "controls/png_btn.h"

namespace vundro {

constexpr int kComboLists = 4;
constexpr int kComboMaxShown = 20;
constexpr int kComboItemHeight = 22;
constexpr int kComboItemHeight4K = 38;

// An item of the lists; the owner allocates it with malloc, the list frees it.
struct ComboItem {
  int nID;
  wchar_t szText[kMenuTextChars];  // including the terminator
};
static_assert(sizeof(ComboItem) == 84);

class CComboBtn : public CPngBtn {
 public:
  explicit CComboBtn(const ControlLook& look);

  // The item at that position of the current list becomes the choice; below 0 clears it.
  // A position past the end changes nothing.
  void SelectIndex(int index);
  // Selects the item with the ID among the first kComboMaxShown of the current list; 1 when
  // found, else 0.
  int SelectId(int id);
  // Opens the popup menu with the first kComboMaxShown items of the current list. Opened from
  // the keyboard, the list takes the focus with the chosen item marked, for the arrow keys and
  // Enter; the focus comes back to the button when the list closes.
  void OpenList(bool fromKeyboard = false);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  CMyList m_lists[kComboLists];
  int m_nSelectedIndex = -1;
  int m_nCurrentList = 0;
  int m_nItemTextOffset = 0;
  int m_nSelectedId = -1;
  // Tips, 4K item height, the pick message and what the popup menu draws with.
  ControlLook m_look;

 private:
  CMyList& CurrentList();
  bool m_bKeyboardList = false;
};

// Fills an item record; the text is cut to what the record holds. Null when out of memory.
ComboItem* NewComboItem(int id, const wchar_t* text);

}  // namespace vundro
