#pragma once
// Window messages that several windows and threads share. Values in the user range, fixed:
// a second instance sends WM_TRAYNOTIFY to the first, so it must never change.
namespace vundro {

inline constexpr unsigned WM_PROGRESS_SETPOS = 1067;      // apply dispatcher -> progress dialog: percentage
inline constexpr unsigned WM_COLORBTN_SELECT = 1086;      // colour swatch -> main window
inline constexpr unsigned WM_TRAYNOTIFY = 1132;           // tray icon or second instance -> main window
inline constexpr unsigned WM_MENU_PICK = 1143;            // popup menu -> drop-down button
inline constexpr unsigned WM_APPLY_DISPATCH_DONE = 1151;  // apply dispatcher -> main window, when asked
inline constexpr unsigned WM_APPLY_REQUEST_DONE = 1152;   // quiet apply (automatic or vundroctl's) -> main window
inline constexpr unsigned WM_LIGHTS_DARK_DONE = 1153;     // lights-out writer -> main window (carries nothing)
inline constexpr unsigned WM_APPLY_FAILED = 1154;         // apply dispatcher -> main window (carries nothing)
inline constexpr unsigned WM_JX_SERVICE_NOTIFY = 2027;    // wired mouse service thread -> main window

// WM_CLOSE, for the portable code that posts it.
inline constexpr unsigned kWmClose = 0x0010;
// The progress dialog's window title, by which the apply dispatcher finds it.
inline constexpr const char* kProgressTitle = "MyProgressDlg";

// lParam of WM_TRAYNOTIFY that asks the main window to show itself (a left-button release).
inline constexpr long kTrayShowRequest = 514;

// The single-instance mutex of the program; vundroctl holds it while it writes the devices,
// together with its own, which tells a program start to wait for it to finish.
inline constexpr const wchar_t* kInstanceMutexName = L"MUTEX_QRNGAMING";
inline constexpr const wchar_t* kToolMutexName = L"MUTEX_QRNGAMING_VUNDROCTL";

// WM_COPYDATA kinds: vundroctl asks the running program to apply a lighting choice, and the
// program answers when the devices are written; or it asks for the devices the program has.
inline constexpr unsigned kCopyDataApplyRequest = 0x56414150;    // "VAAP"
inline constexpr unsigned kCopyDataApplyReply = 0x56414152;      // "VAAR"
inline constexpr unsigned kCopyDataDevicesRequest = 0x56414450;  // "VADP"
inline constexpr unsigned kCopyDataDevicesReply = 0x56414452;    // "VADR"
inline constexpr unsigned kCopyDataLightsRequest = 0x56414C50;   // "VALP": "off" or "on"
inline constexpr unsigned kCopyDataLightsReply = 0x56414C52;     // "VALR": what was done, one line
// "switch\n<number or name>" or "rename\n<number or name>\n<new name>"; the answer is "ok\n<line>" or
// "error\n<line>".
inline constexpr unsigned kCopyDataProfileRequest = 0x56415050;  // "VAPP"
inline constexpr unsigned kCopyDataProfileReply = 0x56415052;    // "VAPR"

// Set on the main window while it is up and takes requests, and once it is ending: a second
// start tells a running one from one that is still starting or already ending.
inline constexpr const wchar_t* kRunningWindowProperty = L"VundroRunning";
inline constexpr const wchar_t* kEndingWindowProperty = L"VundroEnding";
// The class of the main window (a dialog's): only such a window with the title is ours.
inline constexpr const wchar_t* kMainWindowClass = L"#32770";

}  // namespace vundro
