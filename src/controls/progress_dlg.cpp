/*
 * Runs the skinned progress window. RunProgressDialog constructs CProgressDlg, Configure copies
 * paths, text, bar and range from the setup, and DoModal leads to OnInitDialog, which loads both
 * pictures, adds the exit button and centres the window over its owner. Position updates arrive as
 * the look's set-position message through WindowProc into OnSetPos, which clamps the value and
 * repaints at once. OnPaint draws the background, then the fill up to ProgressFillEnd, then the
 * text. The exit button cancels the dialog; Enter, Escape and Space are swallowed.
 */
#include "controls/progress_dlg.h"

#include <cstdint>
#include <cwchar>

#include "base/config.h"
#include "base/log.h"
#include "base/messages.h"
#include "platform/ui.h"
#include "platform/win32/wide.h"

namespace vundro {

// Example: bar 20 to 220, range 0 to 10, position 5 gives 20 + 5 * 200 / 10 = 120. The 64-bit
// arithmetic keeps large ranges from overflowing before the division.
int ProgressFillEnd(int barLeft, int barRight, int position, int minimum, int maximum) {
  // Guards the division; a result of 0 also makes PaintPictures draw no fill.
  if (maximum == minimum) return 0;
  const int64_t span = static_cast<int64_t>(position) - minimum;
  return static_cast<int>(barLeft + span * (static_cast<int64_t>(barRight) - barLeft) /
                                        (static_cast<int64_t>(maximum) - minimum));
}

CProgressDlg::CProgressDlg(CWnd* owner, const ControlLook& look)
    : CDialog(kIddPopup, owner), m_look(look), m_pOwnerWnd(owner) {
  // The info line's font, made once per dialog and deleted in the destructor.
  m_hFont = CreateFontW(14, 0, 0, 0, 300, FALSE, FALSE, FALSE, 1, 0, 0, 0, 0x20, L"MS Shell Dlg");
}

CProgressDlg::~CProgressDlg() {
  if (m_hFont) DeleteObject(m_hFont);
}

void CProgressDlg::SetSkinFiles(const std::wstring& background, const std::wstring& fill) {
  m_strBackground = background;
  m_strFill = fill;
}

void CProgressDlg::SetInfoText(const std::wstring& text, const RECT& rect) {
  m_strText = text;
  m_rcText = rect;
}

void CProgressDlg::Configure(const ProgressDialogSetup& setup) {
  SetSkinFiles(Widen(setup.background), Widen(setup.fill));
  SetInfoText(Widen(setup.text),
              RECT{setup.textRect.left, setup.textRect.top, setup.textRect.right, setup.textRect.bottom});
  m_rcBar = RECT{setup.bar.left, setup.bar.top, setup.bar.right, setup.bar.bottom};
  m_iMin = setup.minimum;
  m_iMax = setup.maximum;
  // Starting at the minimum puts the fill end at the bar's left edge until the first set-position
  // message.
  m_iPos = setup.minimum;
  m_nTrace = setup.trace;
}

BOOL CProgressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_pBackground = LoadImageFile(m_strBackground);
  m_pFill = LoadImageFile(m_strFill);
  if (!m_pBackground->IsLoaded() || !m_pFill->IsLoaded()) {
    // The dispatch goes on without visible progress; the dialog closes once this is handled.
    GetUi().ShowMessageBoxOver(reinterpret_cast<WindowHandle>(m_hWnd), "ProgressDlg skin loss", "Error", kMbOk);
    // Posting lets OnInitDialog finish; the steps below still run with the unloaded pictures.
    PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
  }
  // Hover and pressed name one file, which is decoded once. The button's clicks are matched by
  // window handle in OnCommand.
  CreatePngBtnFromFilesRect(m_look, this, L"exit_nr.png", L"exit_ov.png", L"exit_ov.png", m_btnExit, 0, 0, m_look.tips,
                            nullptr, kProgressExitX, kProgressExitY);

  const int width = static_cast<int>(m_pBackground->GetWidth());
  const int height = static_cast<int>(m_pBackground->GetHeight());
  // The screen rectangle is the fallback, so without an owner window the dialog is centred on the
  // screen.
  RECT owner{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (m_pOwnerWnd && m_pOwnerWnd->m_hWnd) GetWindowRect(m_pOwnerWnd->m_hWnd, &owner);
  // Example: owner left 100, width 800 and a 500-pixel background give x = 100 + (800 - 500) / 2 =
  // 250.
  const int x = owner.left + (owner.right - owner.left - width) / 2;
  const int y = owner.top + (owner.bottom - owner.top - height) / 2;
  // Topmost and sized to the background picture, which the paint stretches over the client area.
  SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW);
  SetWindowTextW(m_hWnd, Widen(kProgressTitle).c_str());
  return TRUE;
}

LRESULT CProgressDlg::OnSetPos(WPARAM value) {
  // The cast through intptr_t keeps a negative int posted in WPARAM negative.
  const int position = static_cast<int>(static_cast<intptr_t>(value));
  if (m_nTrace) {
    wchar_t line[64];
    swprintf(line, 64, L"CProgressDlg::OnSetPos = %d", position);
    OutputDebugStringW(line);
  }
  // Example: with range 0 to 10 a value of 12 sets 0, not 10, so an out-of-range value resets the
  // bar to its minimum.
  m_iPos = position >= m_iMin && position <= m_iMax ? position : m_iMin;
  if (m_nTrace) pfnLog("SetPos m_iPos=%d", m_iPos);
  if (m_hWnd) {
    // No erase, because the paint covers the whole client area; UpdateWindow paints now instead of
    // waiting for the queue.
    InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateWindow(m_hWnd);
  }
  return 1;
}

BOOL CProgressDlg::PreTranslateMessage(MSG* msg) {
  // No key closes the dialog: only the dispatcher or the exit button do.
  if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
      (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE))
    return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

LRESULT CProgressDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The message number comes from the look; a 0 there turns the check off rather than matching
  // message 0.
  if (message == m_look.progressSetPosMessage && message != 0) return OnSetPos(wParam);
  return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CProgressDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const HWND from = reinterpret_cast<HWND>(lParam);
  // All image buttons have control ID 0, so the exit button is recognised by the window handle in
  // lParam.
  if (from && from == m_btnExit.m_hWnd) {
    OnCancel();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CProgressDlg::OnLButtonDown(UINT, POINT point) {
  // A posted caption press lets the window be dragged from anywhere in its client area.
  StartWindowDrag(m_hWnd, point);
  Default();
}

void CProgressDlg::PaintPictures(HDC dc) {
  RECT client{};
  GetClientRect(m_hWnd, &client);
  BufferedPaint paint(dc, client.right, client.bottom);
  if (!paint.IsReady()) return;
  const float height = static_cast<float>(client.bottom);
  DrawImageStretched(paint.GetGraphics(), m_pBackground.get(), 0, 0, static_cast<float>(client.right), height);
  const int end = ProgressFillEnd(m_rcBar.left, m_rcBar.right, m_iPos, m_iMin, m_iMax);
  // The fill is taken from the picture's left edge and placed at the client's left edge, not the
  // bar's, with source and destination the same size, so it is never stretched.
  if (end > 0) {
    const float w = static_cast<float>(end);
    DrawImagePart(paint.GetGraphics(), m_pFill.get(), 0, 0, w, height, 0, 0, w, height);
  }
  paint.CopyToTarget();
}

void CProgressDlg::OnPaint() {
  PaintWindow(m_hWnd, [this](HDC dc) {
    PaintPictures(dc);
    // The text goes onto the window DC after the buffered pictures are copied, in white,
    // left-aligned in m_rcText.
    if (!m_strText.empty()) DrawSkinText(dc, m_strText, m_rcText, m_hFont, 0xFFFFFF, kTextLineLeft);
  });
}

INT_PTR RunProgressDialog(CWnd* owner, const ProgressDialogSetup& setup, const ControlLook& look) {
  // The dialog lives on the stack only for the modal run.
  CProgressDlg dialog(owner, look);
  dialog.Configure(setup);
  return dialog.DoModal();
}

}  // namespace vundro
