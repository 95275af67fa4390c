/*
 * Shows a skinned pop-up list of up to kMenuMaxItems items and reports the picked item to its
 * owner. ShowPopupMenu builds the single CMenuDlg, sets its screen rectangle, copies the items and
 * creates the window, which OnInitDialog then moves into place. The mouse and the Up and Down keys
 * move m_nHover, Paint draws from it, and a release or Enter posts the look's pick message. A
 * file-level pointer holds the open menu until CloseActivePopupMenu clears and deletes it.
 */
#include "controls/menu_dlg.h"

#include <algorithm>
#include <cstring>

#include "controls/skin.h"

namespace vundro {

namespace {

// UI thread only.
CMenuDlg* gpActivePopupMenu = nullptr;

// Matches Return, Escape and F1 in any key message, down or up, plain or with Alt, so that
// PreTranslateMessage can swallow them before the dialog's own key handling acts on them.
bool IsFilteredKey(const MSG& msg) {
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: return msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE || msg.wParam == VK_F1;
    default: return false;
  }
}

}  // namespace

// The rectangles take m_rcWindow's width, so it must be set first. Example: a 200-pixel window
// with 24-pixel items gives {2, 2, 198, 26}, then {2, 26, 198, 50}, each item starting where the
// one above ends.
void CMenuDlg::SetItems(const MenuItem* items, HWND owner, int itemHeight, int count) {
  if (!items || count < 1 || count > kMenuMaxItems) return;
  m_hOwner = owner;
  m_nItemHeight = itemHeight;
  m_nItemCount = count;
  std::memcpy(m_items, items, sizeof(MenuItem) * static_cast<size_t>(count));
  const int width = m_rcWindow.right - m_rcWindow.left;
  m_rcItems[0] = RECT{2, 2, width - 2, itemHeight + 2};
  for (int i = 1; i < count; ++i) {
    const RECT& above = m_rcItems[i - 1];
    m_rcItems[i] = RECT{above.left, above.bottom, above.right, above.bottom + itemHeight};
  }
}

BOOL CMenuDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  MoveWindow(m_hWnd, m_rcWindow.left, m_rcWindow.top, m_rcWindow.right - m_rcWindow.left,
             m_rcWindow.bottom - m_rcWindow.top, TRUE);
  return TRUE;
}

BOOL CMenuDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) {
    switch (msg->wParam) {
      case VK_UP:
      case VK_DOWN: {
        if (m_nItemCount <= 0) return TRUE;
        const int step = msg->wParam == VK_DOWN ? 1 : -1;
        // With nothing marked, Down starts before the first item and Up after the last, so the
        // first press marks item 0 or the last item; at either end the clamp keeps the mark where
        // it is.
        const int from = m_nHover < 0 ? (step > 0 ? -1 : m_nItemCount) : m_nHover;
        const int to = std::clamp(from + step, 0, m_nItemCount - 1);
        if (to != m_nHover) {
          m_nHover = to;
          InvalidateRect(m_hWnd, nullptr, TRUE);
        }
        return TRUE;
      }
      // Posts the same message a button release does; the menu stays open.
      case VK_RETURN:
        if (m_nHover >= 0 && m_nHover < m_nItemCount)
          PostMessageW(m_hOwner, m_look.menuPickMessage, static_cast<WPARAM>(m_items[m_nHover].nID), m_nListIndex);
        return TRUE;
      case VK_ESCAPE: {
        // The owner is read before closing, because closing deletes this object along with its
        // members.
        const HWND owner = m_hOwner;
        CloseActivePopupMenu();  // deletes this menu
        if (owner && IsWindow(owner)) SetFocus(owner);
        return TRUE;
      }
      default: break;
    }
  }
  // Key-ups of Enter and Escape, their Alt forms and F1 end here.
  if (IsFilteredKey(*msg)) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

LRESULT CMenuDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HELP) return 1;
  return CDialog::WindowProc(message, wParam, lParam);
}

void CMenuDlg::OnMouseMove(UINT, POINT point) {
  for (int i = 0; i < m_nItemCount; ++i) {
    if (!PtInRect(&m_rcItems[i], point)) continue;
    if (i != m_nHover) {
      m_nHover = i;
      InvalidateRect(m_hWnd, nullptr, TRUE);
    }
    break;
  }
  // Off the items (the border) the last hovered item stays: a release there still picks it.
  Default();
}

void CMenuDlg::OnLButtonUp(UINT, POINT) {
  if (m_nHover >= 0 && m_nHover < m_nItemCount) {
    PostMessageW(m_hOwner, m_look.menuPickMessage, static_cast<WPARAM>(m_items[m_nHover].nID), m_nListIndex);
  }
  Default();
}

void CMenuDlg::OnPaint() {
  PaintWindow(m_hWnd, [this](HDC dc) { Paint(dc); });
}

void CMenuDlg::Paint(HDC dc) {
  RECT client{};
  GetClientRect(m_hWnd, &client);
  BufferedPaint paint(dc, client.right, client.bottom);
  if (!paint.IsReady()) return;
  HDC mem = paint.GetDC();
  FillSolidRect(mem, client, kMenuBackground);
  FrameSolidRect(mem, client, kMenuFrame);
  // The hovered item's fill goes first and its text last, in the hover colour over the fill; the
  // other items use the look's colour.
  const bool hovered = m_nHover >= 0 && m_nHover < m_nItemCount;
  if (hovered) FillSolidRect(mem, m_rcItems[m_nHover], kMenuHoverFill);
  for (int i = 0; i < m_nItemCount; ++i) {
    if (i != m_nHover)
      DrawSkinText(mem, m_items[i].szText, m_rcItems[i], m_look.font, m_look.textColour, kTextLineLeft);
  }
  if (hovered)
    DrawSkinText(mem, m_items[m_nHover].szText, m_rcItems[m_nHover], m_look.font, kMenuHoverText, kTextLineLeft);
  paint.CopyToTarget();
}

void ShowPopupMenu(const POINT* position, HWND owner, int itemHeight, int width, int listIndex, const MenuItem* items,
                   int count, const ControlLook& look) {
  if (!position || !items || count <= 0) return;
  CloseActivePopupMenu();
  auto* menu = new CMenuDlg(look);
  // The height adds 4 rows for the 2-pixel border above and below the items that SetItems lays
  // out.
  menu->m_rcWindow = RECT{position->x, position->y, position->x + width, position->y + itemHeight * count + 4};
  // Published before Create, so that a failed Create is undone by CloseActivePopupMenu, which also
  // deletes the object.
  gpActivePopupMenu = menu;
  menu->SetItems(items, owner, itemHeight, count);
  menu->m_nListIndex = listIndex;
  if (!menu->Create(nullptr)) {
    CloseActivePopupMenu();
    return;
  }
  ShowWindow(menu->m_hWnd, SW_SHOWNORMAL);
}

void CloseActivePopupMenu() {
  CMenuDlg* menu = gpActivePopupMenu;
  if (!menu) return;
  gpActivePopupMenu = nullptr;  // before the window goes, in case its handlers look
  menu->DestroyWindow();
  delete menu;
}

CMenuDlg* GetActivePopupMenu() { return gpActivePopupMenu; }

}  // namespace vundro
