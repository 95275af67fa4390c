// The drop-down button and its popup menu: selection rules, where the list opens, hover and
// pick, the pick coming back to the button and its parent, keys, bad item counts, painting.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "app/vundro_app.h"
#include "base/config.h"
#include "base/messages.h"
#include "controls/combo_btn.h"
#include "controls/menu_dlg.h"
#include "win32/skin_support.h"

namespace vundro {
namespace {

// Keeps the commands it receives; like the main window, a command closes any popup menu.
class Parent : public CDialog {
 public:
  Parent() : CDialog(kIddPopup) {}
  std::vector<std::pair<WPARAM, LPARAM>> commands;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    CloseActivePopupMenu();
    commands.emplace_back(wParam, lParam);
    return CDialog::OnCommand(wParam, lParam);
  }
};

auto Edges(const RECT& r) { return std::make_tuple(r.left, r.top, r.right, r.bottom); }

std::wstring ItemText(int k) { return L"Item " + std::to_wstring(k); }

// The look the main window gives: the shared pick message.
ControlLook MenuLook() {
  ControlLook look;
  look.menuPickMessage = WM_MENU_PICK;
  return look;
}

// What is queued for the window: the WM_MENU_PICK messages, taken off the queue.
std::vector<MSG> TakePicks(HWND window) {
  std::vector<MSG> picks;
  MSG msg;
  while (PeekMessageW(&msg, window, WM_MENU_PICK, WM_MENU_PICK, PM_REMOVE)) picks.push_back(msg);
  return picks;
}

class ComboTest : public ::testing::Test {
 protected:
  static constexpr RECT kButton{20, 30, 160, 56};  // 140 x 26 in the parent

  void SetUp() override {
    m_combo.m_look.tips = 0;
    ASSERT_TRUE(m_parent.Create());
    SetWindowPos(m_parent.m_hWnd, nullptr, 100, 100, 400, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(m_combo.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, kButton, &m_parent, 0));
  }
  void TearDown() override {
    CloseActivePopupMenu();
    m_parent.DestroyWindow();
  }

  void Fill(int list, int count, int firstId = 100) {
    for (int k = 0; k < count; ++k)
      ASSERT_EQ(m_combo.m_lists[list].AddTail(NewComboItem(firstId + k, ItemText(k).c_str())), 1);
  }
  // The button's release opens the list.
  CMenuDlg* Open() {
    SendMessageW(m_combo.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    return GetActivePopupMenu();
  }
  RECT ScreenRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
  }

  test::ScopedConfig m_config;
  Parent m_parent;
  CComboBtn m_combo{MenuLook()};
};

TEST_F(ComboTest, SelectionByIndexAndByIdAmongTheFirstTwenty) {
  m_combo.m_look.tips = 1;
  Fill(0, 25);
  m_combo.m_nItemTextOffset = 5;

  EXPECT_EQ(m_combo.SelectId(119), 1);
  EXPECT_EQ(m_combo.m_nSelectedIndex, 19);
  EXPECT_EQ(m_combo.m_nSelectedId, 119);
  EXPECT_EQ(m_combo.m_strText, ItemText(19));
  EXPECT_EQ(m_combo.m_nTextOffset, 5);
  ASSERT_NE(m_combo.m_hTooltip, nullptr);

  EXPECT_EQ(m_combo.SelectId(120), 0);  // the 21st item is never offered
  EXPECT_EQ(m_combo.SelectId(99), 0);
  EXPECT_EQ(m_combo.m_nSelectedId, 119);

  m_combo.SelectIndex(25);  // past the end: nothing changes
  EXPECT_EQ(m_combo.m_nSelectedIndex, 19);

  m_combo.SelectIndex(-1);
  EXPECT_EQ(m_combo.m_nSelectedIndex, -1);
  EXPECT_EQ(m_combo.m_nSelectedId, -1);
  EXPECT_EQ(m_combo.m_strText, L"");

  // Only the current list counts.
  Fill(1, 2, 500);
  m_combo.m_nCurrentList = 1;
  EXPECT_EQ(m_combo.SelectId(100), 0);
  EXPECT_EQ(m_combo.SelectId(501), 1);
  EXPECT_EQ(m_combo.m_nSelectedIndex, 1);
}

TEST_F(ComboTest, ListOpensBelowTheButtonWithItsFirstTwentyItems) {
  EXPECT_EQ(Open(), nullptr);  // an empty list opens nothing

  Fill(0, 5);
  CMenuDlg* menu = Open();
  ASSERT_NE(menu, nullptr);
  const RECT button = ScreenRect(m_combo.m_hWnd);
  const RECT list = ScreenRect(menu->m_hWnd);
  EXPECT_EQ(list.left, button.left + 2);
  EXPECT_EQ(list.right - list.left, 136);
  EXPECT_EQ(list.top, button.bottom);
  EXPECT_EQ(list.bottom - list.top, 114);  // 5 items of 22 and the border
  EXPECT_TRUE(IsWindowVisible(menu->m_hWnd));
  EXPECT_EQ(menu->m_hOwner, m_combo.m_hWnd);
  EXPECT_EQ(menu->m_items[4].nReserved, 255);
  EXPECT_EQ(menu->m_items[4].nID, 104);
  EXPECT_EQ(Edges(menu->m_rcItems[0]), Edges(RECT{2, 2, 134, 24}));
  EXPECT_EQ(Edges(menu->m_rcItems[4]), Edges(RECT{2, 90, 134, 112}));

  // In the 4K layout items are 38 high; the list of the current list carries its number.
  m_combo.m_lists[2].AddTail(NewComboItem(7, L"x"));
  m_combo.m_nCurrentList = 2;
  m_combo.m_look.is4K = 1;
  menu = Open();
  m_combo.m_look.is4K = 0;
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(ScreenRect(menu->m_hWnd).bottom - ScreenRect(menu->m_hWnd).top, 38 + 4);
  EXPECT_EQ(menu->m_nListIndex, 2);

  m_combo.m_nCurrentList = 0;
  Fill(0, 20, 200);  // 25 in all
  menu = Open();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->m_nItemCount, 20);
  EXPECT_EQ(menu->m_items[19].nID, 214);
}

TEST_F(ComboTest, ListOpensUpwardWhenTheScreenEndsBelowTheButton) {
  Fill(0, 5);
  const int workHeight = GetSystemMetrics(SM_CYFULLSCREEN);
  SetWindowPos(m_parent.m_hWnd, nullptr, 100, workHeight - 100, 400, 200, SWP_NOZORDER | SWP_NOACTIVATE);
  CMenuDlg* menu = Open();
  ASSERT_NE(menu, nullptr);
  const RECT button = ScreenRect(m_combo.m_hWnd);
  const RECT list = ScreenRect(menu->m_hWnd);
  EXPECT_EQ(list.bottom, button.top);
  EXPECT_EQ(list.bottom - list.top, 114);
  EXPECT_EQ(list.left, button.left + 2);
}

TEST_F(ComboTest, PickGoesToTheButtonWhichClosesTheListAndTellsItsParent) {
  Fill(0, 5);
  m_combo.m_nItemTextOffset = 5;
  CMenuDlg* menu = Open();
  ASSERT_NE(menu, nullptr);
  HWND menuWindow = menu->m_hWnd;
  const RECT& item2 = menu->m_rcItems[2];
  const LPARAM inItem2 = MAKELPARAM(item2.left + 10, item2.top + 5);

  // Releasing before any item was hovered picks nothing.
  SendMessageW(menuWindow, WM_LBUTTONUP, 0, inItem2);
  EXPECT_TRUE(TakePicks(m_combo.m_hWnd).empty());

  // From item 2 onto the border: the release there picks item 2, and the list stays.
  SendMessageW(menuWindow, WM_MOUSEMOVE, 0, inItem2);
  EXPECT_EQ(menu->m_nHover, 2);
  SendMessageW(menuWindow, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
  EXPECT_EQ(menu->m_nHover, 2);
  SendMessageW(menuWindow, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
  std::vector<MSG> picks = TakePicks(m_combo.m_hWnd);
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].wParam, 102u);
  EXPECT_EQ(picks[0].lParam, 0);
  EXPECT_EQ(GetActivePopupMenu(), menu);

  DispatchMessageW(&picks[0]);
  EXPECT_EQ(GetActivePopupMenu(), nullptr);
  EXPECT_FALSE(IsWindow(menuWindow));
  EXPECT_EQ(m_combo.m_nSelectedId, 102);
  EXPECT_EQ(m_combo.m_strText, ItemText(2));
  ASSERT_EQ(m_parent.commands.size(), 1u);
  EXPECT_EQ(m_parent.commands[0].first, 0u);
  EXPECT_EQ(m_parent.commands[0].second, reinterpret_cast<LPARAM>(m_combo.m_hWnd));

  // An ID that is not in the list only closes the list.
  menu = Open();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(SendMessageW(m_combo.m_hWnd, WM_MENU_PICK, 999, 0), 1);
  EXPECT_EQ(GetActivePopupMenu(), nullptr);
  EXPECT_EQ(m_parent.commands.size(), 1u);
  EXPECT_EQ(m_combo.m_nSelectedId, 102);
}

TEST_F(ComboTest, AClickOpensTheListAndItStaysOpen) {
  Fill(0, 3);
  SetWindowPos(m_parent.m_hWnd, HWND_TOPMOST, 100, 100, 400, 200, SWP_SHOWWINDOW);
  UpdateWindow(m_parent.m_hWnd);
  const RECT button = ScreenRect(m_combo.m_hWnd);
  SetCursorPos((button.left + button.right) / 2, (button.top + button.bottom) / 2);
  INPUT clicks[2] = {};
  clicks[0].type = clicks[1].type = INPUT_MOUSE;
  clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ASSERT_EQ(SendInput(2, clicks, sizeof(INPUT)), 2u);
  EXPECT_TRUE(test::PumpMessages([] { return GetActivePopupMenu() != nullptr; }));
  test::PumpMessages();
  // The release that opened the list is not also a click on the button.
  EXPECT_NE(GetActivePopupMenu(), nullptr);
  EXPECT_TRUE(m_parent.commands.empty());
}

TEST_F(ComboTest, MenuKeepsItsKeysAndOnlyClosesWhenTold) {
  Fill(0, 2);
  CMenuDlg* menu = Open();
  ASSERT_NE(menu, nullptr);
  // Enter with no item marked picks nothing; Escape acts only as a key press (below).
  for (UINT message : {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP}) {
    for (WPARAM key : {VK_RETURN, VK_ESCAPE, VK_F1}) {
      if (message == WM_KEYDOWN && key == VK_ESCAPE) continue;
      MSG msg{menu->m_hWnd, message, key, 0, 0, {}};
      EXPECT_TRUE(menu->PreTranslateMessage(&msg)) << message << " " << key;
      PostMessageW(menu->m_hWnd, message, key, 0);
    }
  }
  PostMessageW(menu->m_hWnd, WM_CLOSE, 0, 0);
  test::PumpMessages();
  EXPECT_EQ(GetActivePopupMenu(), menu);
  EXPECT_TRUE(IsWindow(menu->m_hWnd));
  EXPECT_TRUE(TakePicks(m_combo.m_hWnd).empty());
  EXPECT_EQ(SendMessageW(menu->m_hWnd, WM_ERASEBKGND, 0, 0), 1);
  EXPECT_EQ(SendMessageW(menu->m_hWnd, WM_HELP, 0, 0), 1);

  // A new menu replaces the old one.
  HWND first = menu->m_hWnd;
  ASSERT_NE(Open(), nullptr);
  EXPECT_FALSE(IsWindow(first));
}

// Opened from the keyboard the list marks the current choice; the arrows move the mark within
// the list, Enter picks it and the focus returns to the button; Escape closes without a pick.
TEST_F(ComboTest, KeyboardOpensNavigatesAndPicks) {
  Fill(0, 3);
  m_combo.SelectIndex(1);
  m_combo.OpenList(true);
  CMenuDlg* menu = GetActivePopupMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->m_nHover, 1);
  EXPECT_EQ(GetFocus(), menu->m_hWnd);
  const auto press = [&](WPARAM key) {
    MSG msg{menu->m_hWnd, WM_KEYDOWN, key, 0, 0, {}};
    return menu->PreTranslateMessage(&msg);
  };
  struct Step {
    WPARAM key;
    int hover;
  };
  for (const Step& step : {Step{VK_DOWN, 2}, Step{VK_DOWN, 2}, Step{VK_UP, 1}, Step{VK_UP, 0}, Step{VK_UP, 0}}) {
    EXPECT_TRUE(press(step.key));
    EXPECT_EQ(menu->m_nHover, step.hover) << step.key;
  }
  EXPECT_TRUE(press(VK_RETURN));
  std::vector<MSG> picks = TakePicks(m_combo.m_hWnd);
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].wParam, 100u);
  DispatchMessageW(&picks[0]);
  EXPECT_EQ(GetActivePopupMenu(), nullptr);
  EXPECT_EQ(m_combo.m_nSelectedId, 100);
  EXPECT_EQ(GetFocus(), m_combo.m_hWnd);

  m_combo.OpenList(true);
  menu = GetActivePopupMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->m_nHover, 0);
  EXPECT_TRUE(press(VK_ESCAPE));
  EXPECT_EQ(GetActivePopupMenu(), nullptr);
  EXPECT_EQ(GetFocus(), m_combo.m_hWnd);
  test::PumpMessages();
  EXPECT_TRUE(TakePicks(m_combo.m_hWnd).empty());
  EXPECT_EQ(m_combo.m_nSelectedId, 100);
}

TEST(PopupMenu, BadItemCounts) {
  std::vector<MenuItem> items(31, MenuItem{kMenuItemReserved, 1, L"x"});
  const POINT at{50, 50};
  ShowPopupMenu(&at, nullptr, 22, 100, 0, items.data(), 31, MenuLook());
  CMenuDlg* menu = GetActivePopupMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->m_nItemCount, 0);
  SendMessageW(menu->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  EXPECT_EQ(menu->m_nHover, -1);

  // Without position or items, or with no count, nothing opens and the open menu stays.
  ShowPopupMenu(nullptr, nullptr, 22, 100, 0, items.data(), 3, MenuLook());
  ShowPopupMenu(&at, nullptr, 22, 100, 0, nullptr, 3, MenuLook());
  ShowPopupMenu(&at, nullptr, 22, 100, 0, items.data(), 0, MenuLook());
  EXPECT_EQ(GetActivePopupMenu(), menu);

  ShowPopupMenu(&at, nullptr, 22, 100, 0, items.data(), 30, MenuLook());
  ASSERT_NE(GetActivePopupMenu(), nullptr);
  EXPECT_EQ(GetActivePopupMenu()->m_nItemCount, 30);
  CloseActivePopupMenu();
  EXPECT_EQ(GetActivePopupMenu(), nullptr);
  CloseActivePopupMenu();  // none open: nothing happens
}

TEST(PopupMenu, PaintsTheHoveredItemInTheAccentColour) {
  ControlLook look = MenuLook();
  look.textColour = RGB(255, 255, 255);
  look.font = test::CreateSharpFont(16);
  MenuItem items[3] = {{255, 1, L"One"}, {255, 2, L"Two"}, {255, 3, L"Three"}};
  const POINT at{50, 50};
  ShowPopupMenu(&at, nullptr, 22, 120, 0, items, 3, look);
  CMenuDlg* menu = GetActivePopupMenu();
  ASSERT_NE(menu, nullptr);
  SendMessageW(menu->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(20, 2 + 22 + 10));
  ASSERT_EQ(menu->m_nHover, 1);

  test::MemoryCanvas canvas(120, 70, RGB(1, 2, 3));
  menu->Paint(canvas.dc());
  EXPECT_EQ(canvas.Pixel(0, 0), kMenuFrame);
  EXPECT_EQ(canvas.Pixel(119, 69), kMenuFrame);
  EXPECT_EQ(canvas.Pixel(1, 1), kMenuBackground);
  EXPECT_EQ(canvas.Pixel(115, 12), kMenuBackground);
  EXPECT_EQ(canvas.Pixel(115, 35), kMenuHoverFill);
  EXPECT_EQ(canvas.Pixel(2, 24), kMenuHoverFill);
  EXPECT_EQ(canvas.Pixel(1, 35), kMenuBackground);  // the border is not part of the item
  // Texts start at the item's left edge: the plain ones in Txt_clr, the hovered one dark.
  const RECT plain = test::ColourBox(canvas, menu->m_rcItems[0], RGB(255, 255, 255));
  EXPECT_GT(plain.right, 0);
  EXPECT_LE(plain.left, 4);
  EXPECT_GT(test::ColourBox(canvas, menu->m_rcItems[2], RGB(255, 255, 255)).right, 0);
  EXPECT_EQ(test::ColourBox(canvas, menu->m_rcItems[1], RGB(255, 255, 255)).right, 0);
  EXPECT_GT(test::ColourBox(canvas, menu->m_rcItems[1], kMenuHoverText).right, 0);

  CloseActivePopupMenu();
  DeleteObject(look.font);
}

}  // namespace
}  // namespace vundro
