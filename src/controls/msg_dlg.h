#pragma once
// CMsgDlg: the skinned message box. A modal, captionless dialog drawn from "msg_nr.png" with
// the message in the middle, an OK button (information) or OK and Cancel (question), and a
// close button. Enter confirms; Escape, Space and F1 do nothing; the close button and
// WM_CLOSE cancel. The window is titled kMsgWindowTitle, so the main window can find and close
// an open one when it exits.
#include <windows.h>

#include <string>

#include "controls/control_look.h"
#include "controls/png_btn.h"
#include "controls/skin.h"
#include "platform/win32/framework.h"

namespace vundro {

inline constexpr const wchar_t* kMsgWindowTitle = L"VundroMsgTopWindow";
inline constexpr const wchar_t* kMsgSkinFile = L"msg_nr.png";
enum : int { kMsgModeInfo = 1, kMsgModeQuestion = 5 };
constexpr COLORREF kMsgFrame = 0x071164;
// The message's column, right of the skin's information mark: from this left, this wide, left
// aligned, centred in the height between the header and the divider.
constexpr int kMsgTextLeft = 92;
constexpr int kMsgTextWidth = 404;
// The skin's divider above the button row lies this far above the bottom; the message stays
// between the header and the divider.
constexpr int kMsgDividerFromBottom = 64;
constexpr int kMsgTextSpaceTop = 56;
// A message taller than the space grows the dialog: the skin's rows from here to the divider
// are stretched, the header and the button row stay as drawn.
constexpr int kMsgStretchTop = 122;
// Left-aligned, wrapped at words.
constexpr UINT kTextBlockLeft = DT_LEFT | DT_WORDBREAK | DT_NOCLIP | DT_END_ELLIPSIS | DT_NOPREFIX;

// Where the dialog goes: centred over the parent's rectangle; centred on the screen when the
// image is larger than the parent or that point lies off the screen; at 10 on an axis where
// the screen is too small for the image.
POINT PlaceMessageDialog(const RECT& parent, SIZE image, SIZE screen);

// The message as it fits into width x maxHeight pixels when drawn wrapped with the font
// selected into dc; a longer one (or one with a word wider than a line) is cut and ends
// with "...".
std::wstring FitMessageText(HDC dc, const std::wstring& text, int width, int maxHeight);

// Where a message goes, with the font selected into dc: centred in the height of space, left
// aligned in its width; what would not fit is cut with "..." (FitMessageText).
struct MessageLayout {
  std::wstring text;
  RECT rect{};
};
MessageLayout LayoutMessageText(HDC dc, const std::wstring& text, const RECT& space);
// The height the message takes in the column with the font selected into dc.
int MessageTextHeight(HDC dc, const std::wstring& text, int width);
// How many rows a dialog of skin height imageHeight grows by for a message textHeight high, so
// that it stays on a screen screenHeight high.
int MessageDialogGrowth(int textHeight, int imageHeight, int screenHeight);

class CMsgDlg : public CDialog {
 public:
  CMsgDlg(CWnd* parent, const ControlLook& look);
  ~CMsgDlg() override;

  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Paints the whole dialog into dc (buffered).
  void Paint(HDC dc);

  // Fixes the dialog's size; a dialog without it ends at once with IDCANCEL, never shown.
  SkinImagePtr m_pBackground;
  CPngBtn m_btnClose;
  CPngBtn m_btnOk;
  CPngBtn m_btnCancel;
  HFONT m_hFont = nullptr;
  // The message's column, between the header and the divider.
  RECT m_rcText = {};
  // Rows the dialog grew by beyond the skin's height for a long message.
  int m_nGrowth = 0;
  int m_nMode = -1;
  std::wstring m_strMessage;
  // Text colour, tips and what the buttons are drawn with.
  ControlLook m_look;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(HDC) override { return TRUE; }
  void OnLButtonDown(UINT flags, POINT point) override;
  // Makes the dialog this many rows taller than its skin, as far as the screen has room (the top
  // stays, the buttons move with the bottom, the skin's middle band stretches); the growth made.
  int SetGrowth(int growth);

 private:
  CWnd* m_pParentWnd;
  // The message laid out above the divider, and the message it was made from.
  MessageLayout m_fitted;
  std::wstring m_strFittedFrom;
};

// Information with an OK button; returns IDOK or IDCANCEL. A null message shows as empty.
INT_PTR ShowInfoMessage(CWnd* parent, const std::wstring& message, const ControlLook& look);
INT_PTR ShowInfoMessage(const wchar_t* message, CWnd* parent, const ControlLook& look);
// A question with OK and Cancel; true only for OK.
bool AskConfirmation(CWnd* parent, const std::wstring& message, const ControlLook& look);

// From now on the platform's Ui shows its skinned messages in this dialog, made with the look
// the function gives when each message is shown (settings are read after the handler is in).
using ControlLookFn = ControlLook (*)();
void InstallSkinnedMessages(ControlLookFn lookOf);

}  // namespace vundro
