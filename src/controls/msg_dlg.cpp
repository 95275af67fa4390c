/*
 * Runs the skinned message box, a modal dialog sized from its skin image and placed over its
 * parent. OnInitDialog loads the skin, measures the message in the dialog's font to find how much
 * taller the window must grow, places the window, and creates the close, OK and Cancel buttons at
 * positions taken from the bottom right. Paint draws the skin with its middle band stretched by
 * that growth and lays the message out once per text, cut with an ellipsis if it still does not
 * fit. Every result but IDOK reaches callers as IDCANCEL.
 */
#include "controls/msg_dlg.h"

#include <algorithm>
#include <atomic>

#include "base/texts.h"
#include "platform/win32/ui_win32.h"
#include "platform/win32/wide.h"

namespace vundro {

namespace {

// These are button positions in the client area: the close button is placed from the top right
// corner, the right button slot from the bottom right, and the left slot a further kSlotDistance
// to the left.
constexpr int kCloseFromRight = 41;
constexpr int kCloseTop = 10;
constexpr int kRightSlotFromRight = 141;
constexpr int kSlotFromBottom = 51;
constexpr int kSlotDistance = 121;
// Space kept between the message and the divider.
constexpr int kTextDividerGap = 4;

bool IsKeyMessage(UINT message) {
  return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

// DT_CALCRECT draws nothing: it sets the rectangle's bottom to the wrapped text's height and can
// widen it past width when one word is longer than a line.
RECT MeasureText(HDC dc, const std::wstring& text, int width) {
  RECT r{0, 0, width, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, kTextBlockLeft | DT_CALCRECT);
  return r;
}

// Whether the text, wrapped at words, stays within width x maxHeight. A word longer than a
// line is not broken and would run past the sides.
bool TextFits(HDC dc, const std::wstring& text, int width, int maxHeight) {
  const RECT r = MeasureText(dc, text, width);
  return r.bottom - r.top <= maxHeight && r.right - r.left <= width;
}

// Space kept free above and below a dialog that grew.
constexpr int kScreenMargin = 40;

// Any other result, including a failed modal run or an early end for want of a skin, becomes
// IDCANCEL.
INT_PTR RunMessage(CWnd* parent, std::wstring message, int mode, const ControlLook& look) {
  CMsgDlg dlg(parent, look);
  dlg.m_nMode = mode;
  dlg.m_strMessage = std::move(message);
  const INT_PTR result = dlg.DoModal();
  return result == IDOK ? IDOK : IDCANCEL;
}

// Where the installed handler takes its dialogs' look from.
std::atomic<ControlLookFn> gSkinnedMessageLook{nullptr};

INT_PTR SkinnedMessage(HWND owner, const std::wstring& text, bool question) {
  // The function is read at each message, so one installed later is used; without one the default
  // look applies.
  const ControlLookFn lookOf = gSkinnedMessageLook.load();
  return RunMessage(CWnd::FromHandle(owner), text, question ? kMsgModeQuestion : kMsgModeInfo,
                    lookOf ? lookOf() : ControlLook{});
}

}  // namespace

POINT PlaceMessageDialog(const RECT& parent, SIZE image, SIZE screen) {
  const LONG parentWidth = parent.right - parent.left;
  const LONG parentHeight = parent.bottom - parent.top;
  // Example: parent {100, 100, 700, 500} and a 520 x 300 image give (140, 150).
  POINT at{parent.left + (parentWidth - image.cx) / 2, parent.top + (parentHeight - image.cy) / 2};
  // A dialog without a parent passes an empty rectangle, which any image is larger than, so it is
  // centred on the screen: 520 x 300 on 1920 x 1080 lands at (700, 390).
  if (image.cx > parentWidth || image.cy > parentHeight || at.x < 0 || at.x > screen.cx || at.y < 0 ||
      at.y > screen.cy) {
    at.x = (screen.cx - image.cx) / 2;
    // An image as wide as the screen or wider gives 0 or less here, so it goes to 10 instead.
    if (at.x <= 0 || at.x >= screen.cx) at.x = 10;
    at.y = (screen.cy - image.cy) / 2;
    if (at.y <= 0 || at.y >= screen.cy) at.y = 10;
  }
  return at;
}

std::wstring FitMessageText(HDC dc, const std::wstring& text, int width, int maxHeight) {
  if (text.empty() || TextFits(dc, text, width, maxHeight)) return text;
  static const std::wstring kEllipsis = L"...";
  // The longest start of the text that fits together with the ellipsis.
  size_t low = 0, high = text.size() - 1;
  while (low < high) {
    const size_t mid = (low + high + 1) / 2;
    if (TextFits(dc, text.substr(0, mid) + kEllipsis, width, maxHeight))
      low = mid;
    else
      high = mid - 1;
  }
  return text.substr(0, low) + kEllipsis;
}

MessageLayout LayoutMessageText(HDC dc, const std::wstring& text, const RECT& space) {
  MessageLayout layout;
  layout.rect = space;
  const int width = space.right - space.left;
  layout.text = FitMessageText(dc, text, width, std::max<int>(0, space.bottom - space.top));
  if (layout.text.empty()) return layout;
  // The measured rectangle starts at 0, so its bottom is the height.
  const int height = MeasureText(dc, layout.text, width).bottom;
  // The text is centred in the space; a text taller than the space keeps its top at the space's
  // top.
  const int top = space.top + std::max<int>(0, (space.bottom - space.top - height) / 2);
  layout.rect = RECT{space.left, top, space.right, top + height};
  return layout;
}

int MessageTextHeight(HDC dc, const std::wstring& text, int width) {
  return text.empty() ? 0 : static_cast<int>(MeasureText(dc, text, width).bottom);
}

int MessageDialogGrowth(int textHeight, int imageHeight, int screenHeight) {
  // Example: a 300-row skin leaves 300 - 64 - 4 - 56 = 176 rows for text; a 250-row message wants
  // 74 more, and a 1080-row screen allows 1080 - 80 - 300 = 700, so the dialog grows by 74.
  const int space = imageHeight - kMsgDividerFromBottom - kTextDividerGap - kMsgTextSpaceTop;
  const int wanted = std::max(0, textHeight - space);
  const int room = std::max(0, screenHeight - 2 * kScreenMargin - imageHeight);
  return std::min(wanted, room);
}

CMsgDlg::CMsgDlg(CWnd* parent, const ControlLook& look)
    : CDialog(kIddPopup, parent), m_look(look), m_pParentWnd(parent) {
  // The font lives as long as the dialog object and is deleted in the destructor.
  m_hFont = CreateSkinFont(kMessageFontHeight, kMessageFontWeight);
}

CMsgDlg::~CMsgDlg() {
  if (m_hFont) DeleteObject(m_hFont);
}

BOOL CMsgDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_pBackground = LoadSkinImage(kMsgSkinFile);
  // A skin that fails to load ends the run here with IDCANCEL.
  if (!m_pBackground->IsLoaded()) {
    // Ended before the modal run shows the window: nothing appears.
    EndDialog(IDCANCEL);
    return TRUE;
  }
  SetWindowTextW(m_hWnd, kMsgWindowTitle);
  // The painted message also as a hidden static, so that automation (and the end-to-end tests)
  // can read what the box says.
  CreateWindowExW(0, L"STATIC", m_strMessage.c_str(), WS_CHILD | SS_NOPREFIX, 0, 0, 0, 0, m_hWnd, nullptr, nullptr,
                  nullptr);

  const LONG imageHeight = static_cast<LONG>(m_pBackground->GetHeight());
  // A skin narrower than the column gets the text across its whole width.
  const int imageWidth = static_cast<int>(m_pBackground->GetWidth());
  // Example: a 400-wide skin is narrower than 92 + 404, so the column runs from 0 to 400; a
  // 600-wide one gets 92 to 496.
  const int textLeft = imageWidth >= kMsgTextLeft + kMsgTextWidth ? kMsgTextLeft : 0;
  const int textRight = std::min<int>(textLeft + kMsgTextWidth, imageWidth);
  if (HDC dc = GetDC(m_hWnd)) {
    // The message is measured in the font Paint draws with, so that the growth matches the drawn
    // wrapping; the previous font goes back before the context is released.
    HGDIOBJ old = m_hFont ? SelectObject(dc, m_hFont) : nullptr;
    m_nGrowth = MessageDialogGrowth(MessageTextHeight(dc, m_strMessage, textRight - textLeft),
                                    static_cast<int>(imageHeight), GetSystemMetrics(SM_CYSCREEN));
    if (old) SelectObject(dc, old);
    ReleaseDC(m_hWnd, dc);
  }
  const SIZE image{static_cast<LONG>(imageWidth), imageHeight + m_nGrowth};
  RECT parent{};
  // Without a parent window the rectangle stays empty, which sends the dialog to the screen's
  // centre.
  if (m_pParentWnd && m_pParentWnd->m_hWnd) GetWindowRect(m_pParentWnd->m_hWnd, &parent);
  const POINT at =
      PlaceMessageDialog(parent, image, SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
  // The window takes the skin's width and the grown height; the client rectangle read next gives
  // the button and text positions.
  MoveWindow(m_hWnd, at.x, at.y, image.cx, image.cy, TRUE);
  RECT client{};
  GetClientRect(m_hWnd, &client);
  const int cw = client.right;
  const int ch = client.bottom;

  const POINT closeAt{cw - kCloseFromRight, kCloseTop};
  CreatePngBtnFromFiles(m_look, this, L"exit_nr.png", L"exit_ov.png", L"exit_ov.png", m_btnClose, 0, m_look.tips,
                        nullptr, closeAt.x, closeAt.y, m_pBackground.get(), &closeAt);

  const POINT right{cw - kRightSlotFromRight, ch - kSlotFromBottom};
  const POINT left{right.x - kSlotDistance, right.y};
  // A question puts OK in the left slot beside Cancel; information puts OK in the right slot and
  // hides Cancel below.
  const POINT okAt = m_nMode == kMsgModeQuestion ? left : right;
  // The button row of a grown dialog is the skin's own, further down.
  const POINT okCut{okAt.x, okAt.y - m_nGrowth}, rightCut{right.x, right.y - m_nGrowth};
  const int tips = m_look.tips != 0 ? 1 : 0;
  const std::wstring ok = Widen(tc_ok), cancel = Widen(tc_cancel);
  CreatePngBtnFromFiles(m_look, this, L"btn_nr.png", L"btn_nr.png", L"btn_dn.png", m_btnOk, 0, tips, ok.c_str(), okAt.x,
                        okAt.y, m_pBackground.get(), &okCut);
  CreatePngBtnFromFiles(m_look, this, L"btn_nr.png", L"btn_nr.png", L"btn_dn.png", m_btnCancel, 0, tips, cancel.c_str(),
                        right.x, right.y, m_pBackground.get(), &rightCut);
  if (m_nMode == kMsgModeInfo && m_btnCancel.m_hWnd) ShowWindow(m_btnCancel.m_hWnd, SW_HIDE);

  // The text ends kTextDividerGap above the divider, measured from the grown bottom; the max keeps
  // the bottom from ending above the top in a short client.
  m_rcText = RECT{textLeft, kMsgTextSpaceTop, textRight,
                  std::max<int>(kMsgTextSpaceTop, ch - kMsgDividerFromBottom - kTextDividerGap)};
  return TRUE;
}

int CMsgDlg::SetGrowth(int growth) {
  const int imageHeight = m_pBackground ? static_cast<int>(m_pBackground->GetHeight()) : 0;
  // The growth is clamped to 0 and to the screen's room, as in MessageDialogGrowth; an unchanged
  // growth or a missing window leaves everything as it is.
  growth = std::max(0, std::min(growth, GetSystemMetrics(SM_CYSCREEN) - 2 * kScreenMargin - imageHeight));
  const int delta = growth - m_nGrowth;
  if (delta == 0 || !m_hWnd) return m_nGrowth;
  RECT w{};
  GetWindowRect(m_hWnd, &w);
  MoveWindow(m_hWnd, w.left, w.top, w.right - w.left, w.bottom - w.top + delta, TRUE);
  // The buttons keep their place relative to the bottom: their screen rectangles are mapped into
  // the client and moved by delta, down for growth and up for shrinking.
  for (HWND button : {m_btnOk.m_hWnd, m_btnCancel.m_hWnd}) {
    if (!button) continue;
    RECT r{};
    GetWindowRect(button, &r);
    MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(button, nullptr, r.left, r.top + delta, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  m_nGrowth = growth;
  m_strFittedFrom.clear();  // laid out again for the new space
  InvalidateRect(m_hWnd, nullptr, FALSE);
  return m_nGrowth;
}

BOOL CMsgDlg::PreTranslateMessage(MSG* msg) {
  if (IsKeyMessage(msg->message)) {
    switch (msg->wParam) {
      case VK_RETURN:
        // A click on OK, which the dialog gives even without an OK button.
        if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) OnOK();
        return TRUE;
      case VK_ESCAPE:
      case VK_SPACE:
      // These keys are swallowed in all four key messages, so none reaches the dialog or a focused
      // button.
      case VK_F1: return TRUE;
      default: break;
    }
  }
  return CDialog::PreTranslateMessage(msg);
}

LRESULT CMsgDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The help request from F1 ends here as well.
  if (message == WM_HELP) return 1;
  return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CMsgDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Commands without a control (WM_CLOSE's IDCANCEL) carry no window: never match a button
  // that was not created.
  const HWND from = reinterpret_cast<HWND>(lParam);
  if (from) {
    if (from == m_btnClose.m_hWnd || from == m_btnCancel.m_hWnd)
      OnCancel();
    else if (from == m_btnOk.m_hWnd)
      OnOK();
  }
  // The base handler still runs after the button's own action.
  return CDialog::OnCommand(wParam, lParam);
}

void CMsgDlg::OnLButtonDown(UINT, POINT point) {
  // A press anywhere on the dialog's own surface starts dragging the window, since it has no
  // caption.
  StartWindowDrag(m_hWnd, point);
  Default();
}

void CMsgDlg::OnPaint() {
  PaintWindow(m_hWnd, [this](HDC dc) { Paint(dc); });
}

void CMsgDlg::Paint(HDC dc) {
  RECT client{};
  GetClientRect(m_hWnd, &client);
  BufferedPaint paint(dc, client.right, client.bottom);
  if (!paint.IsReady()) return;
  GpGraphics* g = paint.GetGraphics();
  const auto imageHeight = static_cast<float>(m_pBackground ? m_pBackground->GetHeight() : 0);
  const auto width = static_cast<float>(client.right);
  const float stretchBottom = imageHeight - kMsgDividerFromBottom;
  // Example: a 300-row skin with growth 74 copies rows 0 to 122 as they are, stretches the band
  // 122 to 236 over 122 to 310, and puts the last 64 rows at 310 to 374. Without growth, or with a
  // skin too short for a band, the whole image is stretched over the client.
  if (m_nGrowth > 0 && stretchBottom > kMsgStretchTop) {
    const auto growth = static_cast<float>(m_nGrowth);
    const float band = stretchBottom - kMsgStretchTop;
    DrawImagePart(g, m_pBackground.get(), 0, 0, width, kMsgStretchTop, 0, 0, width, kMsgStretchTop);
    DrawImagePart(g, m_pBackground.get(), 0, kMsgStretchTop, width, band + growth, 0, kMsgStretchTop, width, band);
    DrawImagePart(g, m_pBackground.get(), 0, stretchBottom + growth, width, imageHeight - stretchBottom, 0,
                  stretchBottom, width, imageHeight - stretchBottom);
  } else {
    DrawImageStretched(g, m_pBackground.get(), 0, 0, width, static_cast<float>(client.bottom));
  }
  HDC mem = paint.GetDC();
  FrameSolidRect(mem, client, kMsgFrame);
  if (!m_strMessage.empty()) {
    // The message is laid out again only when it changed or nothing is cached yet; SetGrowth
    // forces a new layout by clearing the saved message.
    if (m_fitted.text.empty() || m_strFittedFrom != m_strMessage) {
      // Beside the information mark, between the header and the divider above the buttons.
      HGDIOBJ old = m_hFont ? SelectObject(mem, m_hFont) : nullptr;
      m_fitted = LayoutMessageText(mem, m_strMessage, m_rcText);
      if (old) SelectObject(mem, old);
      m_strFittedFrom = m_strMessage;
    }
    // The message is drawn with the dialog's font and the look's text colour into the cut, centred
    // rectangle.
    DrawSkinText(mem, m_fitted.text, m_fitted.rect, m_hFont, m_look.textColour, kTextBlockLeft);
  }
  paint.CopyToTarget();
}

INT_PTR ShowInfoMessage(CWnd* parent, const std::wstring& message, const ControlLook& look) {
  return RunMessage(parent, message, kMsgModeInfo, look);
}

INT_PTR ShowInfoMessage(const wchar_t* message, CWnd* parent, const ControlLook& look) {
  // A null message becomes an empty one, which Paint skips.
  return RunMessage(parent, message ? message : L"", kMsgModeInfo, look);
}

bool AskConfirmation(CWnd* parent, const std::wstring& message, const ControlLook& look) {
  return RunMessage(parent, message, kMsgModeQuestion, look) == IDOK;
}

void InstallSkinnedMessages(ControlLookFn lookOf) {
  // The look function is stored before the handler is installed, so the first message already
  // finds it.
  gSkinnedMessageLook.store(lookOf);
  SetSkinnedMessageHandler(&SkinnedMessage);
}

}  // namespace vundro
