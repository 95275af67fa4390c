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
// The message's rectangle: this wide, centred, from this top (one line high).
constexpr int kMsgTextWidth = 450;
constexpr int kMsgTextTop = 110;
constexpr int kMsgTextLineBottom = 133;
// The skin's divider above the button row lies this far above the bottom; the message stays
// between the header and the divider.
constexpr int kMsgDividerFromBottom = 64;
constexpr int kMsgTextSpaceTop = 56;

// Where the dialog goes: centred over the parent's rectangle; centred on the screen when the
// image is larger than the parent or that point lies off the screen; at 10 on an axis where
// the screen is too small for the image.
POINT PlaceMessageDialog(const RECT& parent, SIZE image, SIZE screen);

// The message as it fits into width x maxHeight pixels when drawn wrapped with the font
// selected into dc; a longer one (or one with a word wider than a line) is cut and ends
// with "...".
std::wstring FitMessageText(HDC dc, const std::wstring& text, int width, int maxHeight);

// Where a message goes, with the font selected into dc: one line keeps its line; more lines are
// centred on that line's middle and moved up so that they end above spaceBottom; what would
// still reach above spaceTop is cut with "..." (FitMessageText).
struct MessageLayout {
  std::wstring text;
  RECT rect{};
};
MessageLayout LayoutMessageText(HDC dc, const std::wstring& text, const RECT& line, int spaceTop, int spaceBottom);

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
  RECT m_rcText = {};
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
