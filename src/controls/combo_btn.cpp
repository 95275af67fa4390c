/*
 * Implements the skinned drop-down: four lists of malloc'd ComboItem records, one of them current,
 * and a button that shows the chosen item. A release opens a popup menu built from copies of the
 * list's items. The menu posts the pick message back; WindowProc then closes the menu, selects the
 * picked ID and sends the parent WM_COMMAND. SelectIndex sets the selected index, the ID, the
 * button text and the tooltip together, and SelectId goes through it.
 */
#include "controls/combo_btn.h"

#include <cstdlib>
#include <cwchar>

namespace vundro {

namespace {

void CopyText(wchar_t* dst, const wchar_t* src) {
  // wcsncpy does not terminate a text it cuts, so the last unit is set here. A null source is
  // copied as an empty text.
  std::wcsncpy(dst, src ? src : L"", kMenuTextChars - 1);
  dst[kMenuTextChars - 1] = L'\0';
}

}  // namespace

ComboItem* NewComboItem(int id, const wchar_t* text) {
  // Allocated with malloc, to match the lists that free their items.
  auto* item = static_cast<ComboItem*>(std::malloc(sizeof(ComboItem)));
  if (!item) return nullptr;
  item->nID = id;
  CopyText(item->szText, text);
  return item;
}

CComboBtn::CComboBtn(const ControlLook& look)
    : m_lists{CMyList(kListOwnsItems), CMyList(kListOwnsItems), CMyList(kListOwnsItems), CMyList(kListOwnsItems)},
      m_look(look) {}

CMyList& CComboBtn::CurrentList() {
  // The owner sets the list number directly; one out of range shows list 0.
  return m_lists[m_nCurrentList >= 0 && m_nCurrentList < kComboLists ? m_nCurrentList : 0];
}

void CComboBtn::SelectIndex(int index) {
  if (index < 0) {
    m_nSelectedIndex = -1;
    SetText(L"", 0);
    m_nSelectedId = -1;
    if (m_look.tips) SetTooltip(L"");
    return;
  }
  CMyListNode* node = CurrentList().GetHead();
  // Walks index nodes from the head. A list shorter than that, or a node without data, leaves the
  // choice as it was.
  for (int i = 0; node && i < index; ++i) node = node->pNext;
  if (!node || !node->pData) return;
  const auto* item = static_cast<const ComboItem*>(node->pData);
  m_nSelectedIndex = index;
  SetText(item->szText, m_nItemTextOffset);
  m_nSelectedId = item->nID;
  if (m_look.tips) SetTooltip(item->szText);
}

int CComboBtn::SelectId(int id) {
  int index = 0;
  // Searches only the first kComboMaxShown positions. Nodes without data count as positions too,
  // as in SelectIndex.
  for (CMyListNode* node = CurrentList().GetHead(); node && index < kComboMaxShown; node = node->pNext, ++index) {
    const auto* item = static_cast<const ComboItem*>(node->pData);
    if (item && item->nID == id) {
      SelectIndex(index);
      return 1;
    }
  }
  return 0;
}

void CComboBtn::OpenList(bool fromKeyboard) {
  MenuItem items[kComboMaxShown];
  int count = 0;
  int shown = 0;
  // shown counts every node against the limit, empty ones included. count counts only the items
  // copied into the menu.
  for (CMyListNode* node = CurrentList().GetHead(); node && shown < kComboMaxShown; node = node->pNext, ++shown) {
    const auto* item = static_cast<const ComboItem*>(node->pData);
    if (!item) continue;
    items[count].nReserved = kMenuItemReserved;
    items[count].nID = item->nID;
    CopyText(items[count].szText, item->szText);
    ++count;
  }
  if (count == 0) return;

  const int itemHeight = m_look.is4K ? kComboItemHeight4K : kComboItemHeight;
  RECT r{};
  GetWindowRect(m_hWnd, &r);
  const int workHeight = GetSystemMetrics(SM_CYFULLSCREEN);
  // The menu window is the items plus its 2-pixel border above and below.
  const int menuHeight = count * itemHeight + 4;
  POINT at{r.left + 2, r.bottom};
  if (r.bottom + menuHeight > workHeight) at.y = r.top - menuHeight;  // opens upward, ending at the button
  ShowPopupMenu(&at, m_hWnd, itemHeight, (r.right - r.left) - 4, m_nCurrentList, items, count, m_look);
  m_bKeyboardList = fromKeyboard;
  CMenuDlg* menu = GetActivePopupMenu();
  if (fromKeyboard && menu && menu->m_hWnd) {
    // The current choice is marked only when it falls within the copied items.
    if (m_nSelectedIndex >= 0 && m_nSelectedIndex < count) menu->m_nHover = m_nSelectedIndex;
    SetFocus(menu->m_hWnd);
    InvalidateRect(menu->m_hWnd, nullptr, TRUE);
  }
}

LRESULT CComboBtn::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The pick message is the owner's number, so it cannot be a case label.
  if (message == m_look.menuPickMessage && message != 0) {
    CloseActivePopupMenu();
    if (m_bKeyboardList) SetFocus(m_hWnd);
    m_bKeyboardList = false;
    // The parent is told only when the ID is among the shown items. The 1 returned marks the pick
    // as handled either way.
    if (SelectId(static_cast<int>(wParam))) {
      SendMessageW(GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(m_hWnd), 0),
                   reinterpret_cast<LPARAM>(m_hWnd));
    }
    return 1;
  }
  switch (message) {
    case WM_ERASEBKGND:
    case WM_LBUTTONDBLCLK:  // a double click is not a click
      return 1;
    // Opens on the release, then falls through to the base processing.
    case WM_LBUTTONUP: OpenList(); break;  // then the standard button processing
    default: break;
  }
  return CPngBtn::WindowProc(message, wParam, lParam);
}

}  // namespace vundro
