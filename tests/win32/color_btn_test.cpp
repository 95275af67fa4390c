// Colour swatches: the click reports to the parent and the painting of the disabled mark.
#include <gtest/gtest.h>

#include <vector>

#include "base/messages.h"
#include "controls/color_btn_dlg.h"
#include "win32/skin_support.h"

namespace vundro {
namespace {

// The look the main window gives: the shared select message.
ControlLook SwatchLook() {
  ControlLook look;
  look.swatchSelectMessage = WM_COLORBTN_SELECT;
  return look;
}

class ColorBtnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_parent.Create());
    ASSERT_TRUE(m_swatch.Create(&m_parent));
    MoveWindow(m_swatch.m_hWnd, 10, 10, 24, 24, FALSE);
    m_swatch.m_nIndex = 5;
    m_swatch.m_clrColor = RGB(0, 255, 0);
    m_swatch.m_clrBackground = 0x121212;
  }
  void TearDown() override { m_parent.DestroyWindow(); }

  // The reports queued for the parent, taken off the queue.
  std::vector<MSG> Reports() {
    std::vector<MSG> reports;
    MSG msg;
    while (PeekMessageW(&msg, m_parent.m_hWnd, WM_COLORBTN_SELECT, WM_COLORBTN_SELECT, PM_REMOVE))
      reports.push_back(msg);
    return reports;
  }

  CDialog m_parent{kIddPopup};
  CColorBtnDlg m_swatch{SwatchLook()};
};

TEST_F(ColorBtnTest, EveryReleaseReportsWhetherTheSwatchWasSelected) {
  HWND w = m_swatch.m_hWnd;
  SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_TRUE(Reports().empty());
  SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  std::vector<MSG> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].wParam, 1u);  // not selected
  EXPECT_EQ(reports[0].lParam, 5);

  m_swatch.m_bSelected = 1;
  // A double click: press, release, second press as a double click, release.
  for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
    SendMessageW(w, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(5, 5));
  reports = Reports();
  ASSERT_EQ(reports.size(), 2u);
  for (const MSG& m : reports) {
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_EQ(m.lParam, 5);
  }
  EXPECT_EQ(m_swatch.m_bSelected, 1);  // the swatch never changes its own fields
}

TEST_F(ColorBtnTest, DisabledSwatchShowsTheBackgroundWithARedDiagonal) {
  test::MemoryCanvas enabled(24, 24, RGB(1, 2, 3));
  m_swatch.Paint(enabled.dc());
  for (POINT p : {POINT{0, 0}, POINT{12, 12}, POINT{23, 23}, POINT{1, 23}})
    EXPECT_EQ(enabled.Pixel(p.x, p.y), RGB(0, 255, 0));

  m_swatch.m_bDisabled = 1;
  test::MemoryCanvas disabled(24, 24, RGB(1, 2, 3));
  m_swatch.Paint(disabled.dc());
  // From (1, 23) up to (23, 1), the end point left out.
  for (int x = 1; x < 23; ++x) EXPECT_EQ(disabled.Pixel(x, 24 - x), kSwatchDisabledMark) << x;
  EXPECT_EQ(disabled.Pixel(23, 1), 0x121212u);
  for (POINT p : {POINT{0, 0}, POINT{5, 5}, POINT{20, 20}, POINT{0, 23}, POINT{12, 13}})
    EXPECT_EQ(disabled.Pixel(p.x, p.y), 0x121212u) << p.x << "," << p.y;
}

}  // namespace
}  // namespace vundro
