/*
 * The main dialog window: it owns the skinned controls and the tray icon, and it is the hub for
 * timers, device, power and session events, and requests from other programs. OnInitDialog loads
 * the skin and the devices, then starts the apply thread and the event registrations. WindowProc
 * routes messages to m_row, m_panel, m_auto, m_lights and m_switch, which call back through the
 * host methods grouped at the end. Background applies and dark writes end on other threads and
 * post private messages; their results wait in shared holders guarded by locks. ExitProgram
 * answers everyone still waiting, stops the work and posts WM_CLOSE, and DestroyWindow releases
 * what remains.
 */
#include "mainwnd/vundro_dlg.h"

#include <commdlg.h>
#include <dbt.h>
#include <wtsapi32.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "base/app_font_win.h"
#include "base/config.h"
#include "base/globals.h"
#include "base/language_choice.h"
#include "base/log.h"
#include "base/messages.h"
#include "base/texts.h"
#include "base/user_options.h"
#include "catalogue/profile_store.h"
#include "controls/menu_dlg.h"
#include "controls/menu_ex.h"
#include "controls/msg_dlg.h"
#include "controls/progress_dlg.h"
#include "controls/rename_dlg.h"
#include "devices/device_blocks.h"
#include "devices/hid_dev.h"
#include "devices/init_hid_dev.h"
#include "mainwnd/apply_command.h"
#include "mainwnd/apply_flow.h"
#include "mainwnd/dark_writer.h"
#include "mainwnd/lighting_request.h"
#include "mainwnd/profile_rules.h"
#include "mainwnd/start_with_windows.h"
#include "mainwnd/tray_switches.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "platform/win32/usb_interface.h"
#include "platform/win32/wide.h"
#include "platform/window_request.h"

namespace vundro {

// Set in OnInitDialog and cleared in DestroyWindow, but only while it still names this window.
HWND ghMainWnd = nullptr;

namespace {

// Registered once, when the program's statics are set up. If registration fails the value is 0,
// and WindowProc then ignores it, so a message numbered 0 is never taken for the shell's
// announcement.
const UINT gTaskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");

// The resource icon used when appico.ico beside the program cannot be loaded.
constexpr UINT kIconResource = 128;
// The string resource that holds the About entry's text for the system menu; without text the
// entry is not added.
constexpr UINT kAboutStringResource = 101;
// The window style passed to each device icon button's Create.
constexpr DWORD kIconStyle = 0x5000000B;
// Swallowed in WindowProc together with WM_JX_SERVICE_NOTIFY, so the dialog's default handling
// never sees it.
constexpr UINT kMessage1104 = 1104;
// PreTranslateMessage swallows these keys after navigation has had its turn, so the dialog never
// acts on them itself.
constexpr unsigned kHelpKeys[] = {VK_RETURN, VK_ESCAPE, VK_SPACE, VK_F1};
// The title of one of the windows ExitProgram closes by name.
constexpr const wchar_t* kMacroWindowTitle = L"VundroMacroTopWindow";
// Adding the tray icon is retried while the shell is not there yet (a start at log-on); after
// that the shell's TaskbarCreated announcement brings it back.
// How long Exit waits for dark writes still running, as sleep waits for the dark.
constexpr uint32_t kDarkWritesAtExitMs = LightsOut::kSuspendDeadlineMs;
constexpr UINT_PTR kTrayRetryTimer = 0x7101;
constexpr UINT kTrayRetryMs = 1000;
// 120 retries one second apart: after a failure the icon is tried for about two minutes, then only
// TaskbarCreated brings it.
constexpr int kTrayRetries = 120;
// The automatic applies' own timer, and the retry of a request that came during an apply.
constexpr UINT_PTR kAutoApplyTimer = 0x7102;
constexpr UINT_PTR kRequestRetryTimer = 0x7103;
// Fires m_lights.Tick after the delay asked for through ScheduleLightsTick.
constexpr UINT_PTR kLightsTimer = 0x7106;
// The profile switch's own timer: settling after a foreground change, and retries.
constexpr UINT_PTR kProfileTimer = 0x7107;
// A language chosen while a dialog or an apply runs is shown once they are over.
constexpr UINT_PTR kLanguageTimer = 0x7108;
// The screen's power setting (off, on, dimmed), by which lights out follows it.
constexpr GUID kConsoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
// In the application-data folder while the lights are out: a program ended then finds it at
// the next start and brings the lighting back.
constexpr const char* kDarkMarkName = "lights-out.mark";
// The retry delay for a request blocked by a running apply, and for a language change held back by
// SwitchBlocked.
constexpr UINT kRequestRetryMs = 100;
// A window shown at start adds its tray icon on this timer: it comes after the pending paints,
// and adding the icon takes the shell a while.
constexpr UINT_PTR kTrayAfterPaintTimer = 0x7105;

// The 32-bit program gives the tray the whole record on systems after XP and the XP record
// before; a 64-bit build does the same with its own sizes.
#if !defined(_WIN64)
static_assert(sizeof(NOTIFYICONDATAW) == 956 && NOTIFYICONDATAW_V3_SIZE == 952);
#endif

// Example: Box(340, 349, 19, 20) gives {340, 349, 359, 369}; right and bottom lie one past the
// last pixel.
constexpr RECT Box(int left, int top, int width, int height) { return RECT{left, top, left + width, top + height}; }

// Fixed positions on the skin image, in client pixels; a non-zero uhd picks the larger skin's set.
// The level boxes are placed relative to the mode box's bottom. At normal size the first
// brightness box has its top at 189 + 160 = 349 and the first speed box at 189 + 235 = 424. The
// boxes in a row sit 99 pixels apart (218 on the large skin).
MainLayout MakeLayout(int uhd) {
  MainLayout l{};
  if (uhd) {
    l.minimise = {1918, 19, 1955, 59};
    l.close = {1962, 19, 1999, 59};
    l.mode = {680, 328, 965, 379};
    l.apply = {615, 975, 966, 1026};
    l.restore = {985, 975, 1181, 1026};
    l.exit = {1747, 1205, 1945, 1259};
    l.version = {40, 1011, 290, 1035};
    for (int k = 0; k < kLevelBoxes; ++k) {
      l.brightness[k] = Box(680 + 218 * k, l.mode.bottom + 330, 38, 40);
      l.speed[k] = Box(680 + 218 * k, l.mode.bottom + 460, 38, 40);
    }
    // At normal size swatch k starts at x 342 + 38·k; for example, the third (k = 2) starts at
    // 418.
    for (int k = 0; k < kSwatchCount; ++k) l.swatch[k] = Box(680 + 78 * k, 550, 48, 48);
    l.custom = {970, 471, 1274, 519};
  } else {
    l.minimise = {960, 12, 978, 28};
    l.close = {981, 12, 999, 28};
    l.mode = {340, 163, 482, 189};
    l.apply = {308, 488, 483, 514};
    l.restore = {494, 488, 592, 514};
    // Where the skin has it; a row of seven tightens to end left of it (GetIconRect).
    l.exit = {874, 603, 973, 629};
    l.version = {20, 500, 170, 520};
    for (int k = 0; k < kLevelBoxes; ++k) {
      l.brightness[k] = Box(340 + 99 * k, l.mode.bottom + 160, 19, 20);
      l.speed[k] = Box(340 + 99 * k, l.mode.bottom + 235, 19, 20);
    }
    for (int k = 0; k < kSwatchCount; ++k) l.swatch[k] = Box(342 + 38 * k, 270, 24, 24);
    l.custom = {480, 224, 632, 248};
  }
  return l;
}

// A child window's rectangle in its parent's client coordinates.
RECT ChildRect(HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  // GetWindowRect gives screen coordinates. Both corners, the two POINTs of the RECT, are mapped
  // from the desktop to the parent, which turns them into the parent's client coordinates.
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Shows the numbered text from Msg over the owner window.
void ShowMsg(HWND owner, int number) { GetUi().ShowInfoMessage(reinterpret_cast<WindowHandle>(owner), Msg(number)); }

// The callback of EnumDisplayMonitors: data carries the vector being filled. A monitor whose
// information cannot be read is skipped, and returning TRUE keeps the enumeration going.
BOOL CALLBACK AddWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    const RECT& w = info.rcWork;
    reinterpret_cast<std::vector<Rect32>*>(data)->push_back({w.left, w.top, w.right, w.bottom});
  }
  return TRUE;
}

// The work areas of the monitors there are now.
std::vector<Rect32> MonitorWorkAreas() {
  std::vector<Rect32> areas;
  EnumDisplayMonitors(nullptr, nullptr, &AddWorkArea, reinterpret_cast<LPARAM>(&areas));
  return areas;
}

// What the colour chooser's hook needs: where to note its window, and its title.
struct ColourDialogData {
  HWND* dialog;
  std::wstring title;
};

// The hook for ChooseColorW. On WM_INITDIALOG, lParam is the CHOOSECOLORW passed in, and its
// lCustData carries the ColourDialogData. The hook notes the chooser's window, so that ExitProgram
// can cancel it, and sets the title. Returning 0 lets the chooser's own handling run.
UINT_PTR CALLBACK ColourDialogHook(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG && lParam) {
    const auto* data =
        reinterpret_cast<const ColourDialogData*>(reinterpret_cast<const CHOOSECOLORW*>(lParam)->lCustData);
    if (data) {
      *data->dialog = dialog;
      SetWindowTextW(dialog, data->title.c_str());
    }
  }
  return 0;
}

// A menu shows '&' as the next letter's underline.
std::wstring MenuText(const std::string& text) {
  std::wstring out;
  for (const wchar_t c : Widen(text)) {
    out += c;
    // Each '&' is doubled so the menu shows it as a character: "R&B" becomes "R&&B".
    if (c == L'&') out += L'&';
  }
  return out;
}

// The place of the profile in the list, counted from 1; 0 when it is none of the list's.
int ProfileNumber(const Profile* profile) {
  // Addresses are compared, so only the list's own object matches, never an equal copy; a null
  // pointer gives 0.
  for (size_t k = 0; k < ProfileStore.GetCount(); ++k)
    if (ProfileStore.GetAt(k) == profile) return static_cast<int>(k + 1);
  return 0;
}

// The lines of a request's text.
std::vector<std::string> RequestLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    // Splits at each '\n' and keeps empty pieces. "a\n\nb" gives "a", "", "b"; a trailing newline
    // adds a final empty line, and an empty text gives one empty line. OnProfileRequest's line
    // counts depend on this.
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

}  // namespace

// Both layouts are built on the first call and kept; any non-zero uhd picks the larger one.
const MainLayout& GetMainLayout(int uhd) {
  static const MainLayout normal = MakeLayout(0);
  static const MainLayout large = MakeLayout(1);
  return uhd ? large : normal;
}

// Gathers the configured font, colours, switches and message numbers that the custom controls use.
// It is called again where the settings may have changed since the window object was made.
ControlLook ConfiguredControlLook() {
  ControlLook look;
  look.font = gAppFont;
  look.textColour = gVar.Txt_clr;
  look.buttonTextNormal = gVar.Btn_txt_clr_nr;
  look.buttonTextHover = gVar.Btn_txt_clr_ov;
  look.buttonTextPressed = gVar.Btn_txt_clr_dn;
  look.tips = gVar.BtnTips;
  look.uiDebug = gVar.UIDebug;
  look.is4K = gb4K;
  look.menuAlign = gVar.MenuAlign;
  look.menuPickMessage = WM_MENU_PICK;
  look.swatchSelectMessage = WM_COLORBTN_SELECT;
  look.progressSetPosMessage = WM_PROGRESS_SETPOS;
  return look;
}

CVundroDlg::CVundroDlg()
    : CDialog(kIddMain),
      m_comboMode(ConfiguredControlLook()),
      m_row(*this, gSupportDevList, ProfileStore),
      m_panel(*this, ProfileStore, gSupportDevList) {
  // Only objects are built here; windows and the skin come in OnInitDialog. A TrayIcon setting of
  // 1 starts the window hidden, and any other value shows it.
  m_bShowAtStart = gVar.TrayIcon != 1 ? 1 : 0;
  // Without a font of its own the window draws with the dialog font, never the device
  // context's stock font, which has no glyphs for most languages.
  if (!gAppFont) m_hFallbackFont = CreateFallbackTextFont(gVar.FontSize);
  // The custom swatch's label and Paint draw with m_pFont. The destructor deletes only the
  // fallback font, never gAppFont.
  m_pFont = gAppFont ? gAppFont : m_hFallbackFont;
}

// Frees the C++ objects. When DestroyWindow has run first, it has already destroyed their windows
// and nulled the pointers, so nothing is deleted twice.
CVundroDlg::~CVundroDlg() {
  for (CColorBtnDlg*& swatch : m_pSwatch) {
    delete swatch;
    swatch = nullptr;
  }
  delete m_pCustomSwatch;
  m_pCustomSwatch = nullptr;
  if (m_hIcon) DestroyIcon(m_hIcon);
  if (m_hFallbackFont) DeleteObject(m_hFallbackFont);
}

// The order matters: the skin loads before any control is made, and devices are detected before
// their pages are made. Options load before the lights-out switches and the rules are set. The
// apply thread and the event registrations start before the profile is reselected and the window
// is shown. Every early return leaves m_bRunning false, so requests are refused and OnCancel takes
// the plain dialog path.
BOOL CVundroDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  wchar_t about[64] = {};
  // Added only when the resource holds text; WindowProc swallows the WM_SYSCOMMAND for this entry.
  if (LoadStringW(GetModuleHandleW(nullptr), kAboutStringResource, about, 64) > 0 && about[0]) {
    if (HMENU system = GetSystemMenu(m_hWnd, FALSE)) {
      AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(system, MF_STRING, IDM_ABOUTBOX, about);
    }
  }

  // The icon file beside the program comes first, loaded at the default size.
  const std::wstring iconPath = Widen(gszExeDir + "appico.ico");
  m_hIcon =
      static_cast<HICON>(LoadImageW(nullptr, iconPath.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
  if (!m_hIcon) {
    pfnLog("Load Icon err=%x", static_cast<unsigned>(GetLastError()));
    // A resource icon is shared: copied so that the window can always destroy its own.
    if (HICON shared = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResource)))
      m_hIcon = CopyIcon(shared);
  }
  SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  SetWindowTextW(m_hWnd, Widen(gVar.pszTitle).c_str());
  ghMainWnd = m_hWnd;
  // A failed skin has already posted WM_CLOSE; returning TRUE lets the dialog start and then
  // close.
  if (!LoadSkin()) return TRUE;

  ScanDefinitions();
  if (ProfileStore.GetCount() == 0) OpenProfileStore(tc_protitle);

  const int found = m_row.DetectDevices();
  // Two of one model: the exit command has run and the window is closing.
  if (m_bExiting) {
    pfnLog("Start ended: two devices of one model");
    return TRUE;
  }
  // A non-zero Suwnd lets the window run with no device found.
  if (found == 0 && gVar.Suwnd == 0) {
    pfnLog("Start ended: no device found");
    // The program ends here: the hot-plug text of tc_msg2 would promise what does not happen.
    GetUi().ShowInfoMessage(reinterpret_cast<WindowHandle>(m_hWnd),
                            tc_no_device_start.empty() ? Msg(2) : tc_no_device_start);
    PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    return TRUE;
  }

  int pages = 0;
  for (DeviceDefinition* d : gSupportDevList.Items()) {
    if (!d->bPresent) continue;
    EnsureDeviceProfile(d, ProfileStore);
    m_row.CreatePageForDev(d);
    // At most kStartupPages pages are made at start. Reaching the limit shows message 4, and the
    // remaining devices get no page.
    if (++pages == kStartupPages) {
      ShowMsg(m_hWnd, 4);
      break;
    }
  }
  m_row.LayoutDeviceIcons(0, -1);

  // A tray start overrides the TrayIcon setting and keeps the window hidden.
  if (m_bStartInTray) m_bShowAtStart = 0;
  m_auto.SetOptions(LoadUserOptions(gszAppDataDir));
  UpdateLightsOutSwitches();
  ReloadRules();
  m_switch.SetByProgram(m_auto.Options().switchProfileByProgram);
  // Also while switching by program is off: the tray menu offers a rule for the program in front.
  if (!m_foreground.Start([this](const std::string& program) { OnForegroundProgram(program); }))
    pfnLog("Foreground events not available");
  StartApplyThread(reinterpret_cast<WindowHandle>(m_hWnd));
  RegisterDeviceEvents();
  // Kept as a flag, so DestroyWindow unregisters only what was registered.
  m_bSessionNotify = WTSRegisterSessionNotification(m_hWnd, NOTIFY_FOR_THIS_SESSION) != FALSE;
  // Changes to the screen's power state arrive as WM_POWERBROADCAST with PBT_POWERSETTINGCHANGE
  // and are read in OnPowerSettingChange.
  m_hDisplayNotify = RegisterPowerSettingNotification(m_hWnd, &kConsoleDisplayState, DEVICE_NOTIFY_WINDOW_HANDLE);
  if (m_onReadyForDevices) m_onReadyForDevices(m_hWnd);
  if (Profile* current = ProfileStore.GetCurrent()) ReselectProfile(current->dwId);
  // When the window is shown at start, the icon is added on kTrayAfterPaintTimer; when it is
  // hidden, the icon is added at once.
  if (m_bShowAtStart == 1) {
    ShowMainWindow();
    if (WantsTrayIcon()) SetTimer(m_hWnd, kTrayAfterPaintTimer, USER_TIMER_MINIMUM, nullptr);
  } else if (WantsTrayIcon()) {
    AddTrayIcon();
  }
  // A start at log-on: the devices are found, the lighting follows; always when the program
  // ended while the lights were out, else with the restore switch.
  const std::string darkMark = gszAppDataDir.empty() ? std::string() : gszAppDataDir + kDarkMarkName;
  // leftDark is true only when the mark exists. The mark is removed at once, so only this start
  // acts on it.
  const bool leftDark = !darkMark.empty() && FileExists(darkMark);
  if (leftDark) {
    pfnLog("Lights out when the program last ended");
    RemoveFile(darkMark);
  }
  // A tray start always calls OnResume and tells it whether the lights were left out. A shown
  // start brings the lighting back only when the lights were left out.
  if (m_bStartInTray) {
    m_auto.OnResume(leftDark);
  } else if (leftDark) {
    m_auto.OnResume();
  }
  // From here WM_COPYDATA requests are taken and OnCancel goes through ExitProgram. The window
  // property tells a second start that this instance runs.
  m_bRunning = true;
  SetPropW(m_hWnd, kRunningWindowProperty, reinterpret_cast<HANDLE>(1));
  pfnLog("Main window ready, %s", m_bShowAtStart == 1 ? "shown" : "in the tray");
  return TRUE;
}

// Returns 0 after posting WM_CLOSE when the background image does not load. Otherwise it sizes and
// places the window to the image and builds every control on it, with the background passed to
// each control.
int CVundroDlg::LoadSkin() {
  m_pBackground = LoadSkinImage(MainSkinFile(gb4K));
  if (!m_pBackground->IsLoaded()) {
    m_pBackground.reset();
    pfnLog("Start ended: Load skins failed.");
    GetUi().ShowMessageBox("Load skins failed.", "Error", kMbOk);
    PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    return 0;
  }
  const SkinImage* bg = m_pBackground.get();
  if (gVar.clrMask != 0) ShapeWindowByKeyColour(m_hWnd, *bg, gVar.clrMask);

  const int width = static_cast<int>(bg->GetWidth());
  const int height = static_cast<int>(bg->GetHeight());
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  // The window is centred on the primary screen. A skin as wide as the screen or wider gives x of
  // 0 or less, which falls back to 10. Example: a 1920-pixel screen and a 1010-pixel skin give x =
  // 455.
  int x = (screenWidth - width) / 2;
  int y = (screenHeight - height) / 2;
  if (x <= 0 || x >= screenWidth) x = 10;
  if (y <= 0 || y >= screenHeight) y = 10;
  MoveWindow(m_hWnd, x, y, width, height, TRUE);
  // A remembered position replaces the centred one when PlaceOnWorkAreas finds room for it on a
  // monitor.
  PlaceAtRememberedPosition(width, height);

  const MainLayout& l = GetMainLayout(gb4K);
  // Settings may have changed since the window object was made.
  const ControlLook look = ConfiguredControlLook();
  m_comboMode.m_look = look;
  CreatePngBtnFromSheets(look, m_btnMinimise, this, bg, bg, bg, 0, nullptr, l.minimise);
  CreatePngBtnFromSheets(look, m_btnClose, this, bg, bg, bg, 0, nullptr, l.close);
  CreatePngBtnFromSheets(look, m_comboMode, this, bg, bg, bg, 0, nullptr, l.mode);
  // Each level box is given the check images and the background at its top-left corner. Because
  // the creation call gets only that corner, the box is then moved and sized to its layout
  // rectangle.
  auto makeBox = [&](CPngBtn& box, const RECT& r) {
    const POINT cut{r.left, r.top};
    CreatePngBtnFromFiles(look, this, L"check_nr.png", L"check_nr.png", L"check_dn.png", box, 1, 0, nullptr, r.left,
                          r.top, bg, &cut);
    if (box.m_hWnd) MoveWindow(box.m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
  };
  for (int k = 0; k < kLevelBoxes; ++k) makeBox(m_chkBrightness[k], l.brightness[k]);
  for (int k = 0; k < kLevelBoxes; ++k) makeBox(m_chkSpeed[k], l.speed[k]);
  CreatePngBtnFromSheets(look, m_btnApply, this, bg, bg, bg, 0, Widen(tc_apply).c_str(), l.apply);
  CreatePngBtnFromSheets(look, m_btnRestore, this, bg, bg, bg, 0, Widen(tc_restore).c_str(), l.restore);
  CreatePngBtnFromSheets(look, m_btnExit, this, bg, bg, bg, 0, Widen(tc_exit).c_str(), l.exit);

  m_comboMode.m_nItemTextOffset = 5;

  // A swatch whose window cannot be made stays in m_pSwatch with no window, and every user checks
  // m_hWnd. Each swatch that is made keeps its index and its preset colour.
  for (int k = 0; k < kSwatchCount; ++k) {
    auto* swatch = new CColorBtnDlg(look);
    m_pSwatch[k] = swatch;
    if (!swatch->Create(this)) continue;
    const RECT& r = l.swatch[k];
    MoveWindow(swatch->m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    swatch->m_nIndex = k;
    swatch->m_bSelected = 0;
    swatch->m_clrColor = kSwatchColours[k];
    ShowWindow(swatch->m_hWnd, SW_SHOW);
  }
  m_pCustomSwatch = new CCustomColorBtn(look);
  if (m_pCustomSwatch->Create(this)) {
    CCustomColorBtn& custom = *m_pCustomSwatch;
    MoveWindow(custom.m_hWnd, l.custom.left, l.custom.top, l.custom.right - l.custom.left,
               l.custom.bottom - l.custom.top, FALSE);
    custom.m_nIndex = kCustomSwatchIndex;
    custom.m_clrColor = 0xFFFFFF;
    custom.m_bDisabled = 1;  // until a mode with colours is shown
    custom.m_strLabel = Widen(tc_custom_colour.empty() ? "Custom colour" : tc_custom_colour);
    custom.m_hFont = m_pFont;
    custom.m_clrText = gVar.Txt_clr;
    custom.m_clrDisabledText = kDisabledTextColour;
    SetWindowTextW(custom.m_hWnd, custom.m_strLabel.c_str());
    ShowWindow(custom.m_hWnd, SW_SHOW);
  }
  // The colours the user added in the chooser in earlier runs, which fill its custom slots again.
  m_customColours = LoadCustomColours(gszAppDataDir);

  // The fixed pool of device icon windows that the row places and hides by slot. They start
  // hidden, at a placeholder rectangle.
  for (CDevIcoBtn& icon : m_icons) {
    icon.m_look = look;
    if (!icon.Create(L"", kIconStyle, RECT{10, 10, 20, 20}, this, 0)) continue;
    icon.m_bStickySelection = 1;
    icon.m_pFont = gAppFont;
    icon.m_clrTextNormal = icon.m_clrTextHover = icon.m_clrTextSelected = gVar.Btn_txt_clr_nr;
    icon.m_bUiDebug = gVar.UIDebug;
    ShowWindow(icon.m_hWnd, SW_HIDE);  // until the row places it
  }
  // Exit stays above the row, whatever the row does.
  if (m_btnExit.m_hWnd) SetWindowPos(m_btnExit.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  // Puts the language's texts on the controls now that the controls exist.
  ShowTexts();
  return 1;
}

// Runs at the first build and again after each language change.
void CVundroDlg::ShowTexts() {
  m_btnApply.SetText(Widen(tc_apply).c_str(), 0);
  m_btnRestore.SetText(Widen(tc_restore).c_str(), 0);
  m_btnExit.SetText(Widen(tc_exit).c_str(), 0);
  // The selected id is read before the list is emptied and chosen again afterwards, so a language
  // change keeps the mode. A negative id means nothing was chosen, and nothing is selected.
  const int mode = m_comboMode.m_nSelectedId;
  m_comboMode.m_lists[0].RemoveAll();
  for (int k = 0; k < 4; ++k) {
    // The record cuts the text to what it holds.
    if (ComboItem* item = NewComboItem(k, Widen(tc_led[static_cast<size_t>(k)]).c_str())) {
      // An item the list does not take is freed here; an item it takes belongs to the list.
      if (!m_comboMode.m_lists[0].AddTail(item)) free(item);
    }
  }
  if (mode >= 0) m_comboMode.SelectId(mode);
  if (m_pCustomSwatch && m_pCustomSwatch->m_hWnd) {
    m_pCustomSwatch->m_strLabel = Widen(tc_custom_colour.empty() ? "Custom colour" : tc_custom_colour);
    SetWindowTextW(m_pCustomSwatch->m_hWnd, m_pCustomSwatch->m_strLabel.c_str());
  }
  // What screen readers read for the controls whose text the window draws beside them.
  for (int k = 0; k < kLevelBoxes; ++k) {
    // The level labels start at tc_adv_str[3]; [1] and [2] head the brightness and speed rows, and
    // [0] heads the swatches. Example: the second brightness box is read out as tc_adv_str[1] + ":
    // " + tc_adv_str[4].
    const std::string& label = tc_adv_str[static_cast<size_t>(3 + k)];
    if (m_chkBrightness[k].m_hWnd)
      SetWindowTextW(m_chkBrightness[k].m_hWnd, Widen(tc_adv_str[1] + ": " + label).c_str());
    if (m_chkSpeed[k].m_hWnd) SetWindowTextW(m_chkSpeed[k].m_hWnd, Widen(tc_adv_str[2] + ": " + label).c_str());
  }
  for (int k = 0; k < kSwatchCount; ++k) {
    if (m_pSwatch[k] && m_pSwatch[k]->m_hWnd)
      SetWindowTextW(m_pSwatch[k]->m_hWnd, Widen(tc_adv_str[0] + " " + std::to_string(k + 1)).c_str());
  }
  RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Ignores a slot out of range, an empty slot, or a call during exit. The index is saved first and
// taken into gVar only when the save worked, so a failed save changes nothing. A slot that is
// already stored is not saved again, but its texts are still reloaded.
void CVundroDlg::ChooseLanguage(int slot) {
  if (slot < 0 || slot >= kMaxLanguages || gVar.Lang[static_cast<size_t>(slot)].Empty() || m_bExiting) return;
  if (slot != gVar.LangIndex || !gVar.LangIndexStored) {
    if (!SaveLangIndex(gszAppDataDir, slot)) {
      GetUi().ShowInfoMessage(reinterpret_cast<WindowHandle>(m_hWnd), tc_tray_failed);
      return;
    }
    gVar.LangIndex = slot;
    gVar.LangIndexStored = true;
    pfnLog("Language %s chosen", gVar.Lang[static_cast<size_t>(slot)].folder.c_str());
  }
  // Marks the language as waiting; ReloadTexts shows it now, or later on kLanguageTimer.
  m_nPendingLanguage = slot;
  ReloadTexts();
}

void CVundroDlg::ReloadTexts() {
  // Nothing waits (m_nPendingLanguage is negative) or exit has begun, so there is nothing to do.
  if (m_nPendingLanguage < 0 || m_bExiting) return;
  // Texts are read while dialogs run and applies report: they change only when none does.
  if (SwitchBlocked()) {
    SetTimer(m_hWnd, kLanguageTimer, kRequestRetryMs, nullptr);
    return;
  }
  // Cleared before loading, so a timer that fires later finds nothing to redo.
  m_nPendingLanguage = -1;
  // The old default title is kept so that profiles still named with it get the new language's
  // title. The rename holds the write lock, and the store is saved only when something was
  // renamed.
  const std::string oldTitle = tc_protitle;
  LoadTexts(TextFilePath());
  int renamed = 0;
  {
    ProfileWriteLock lock;
    renamed = RenameDefaultProfiles(ProfileStore, oldTitle, tc_protitle);
  }
  if (renamed > 0) SaveProfiles();
  ShowTexts();
  pfnLog("Texts reloaded");
}

// Asks for WM_DEVICECHANGE arrivals and removals of the USB device interface class; WindowProc
// passes them to m_row.
void CVundroDlg::RegisterDeviceEvents() {
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = kUsbDeviceInterface;
  m_hDevNotify = RegisterDeviceNotificationW(m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

// Each call restarts the retry count from zero, so a TaskbarCreated during retries starts a fresh
// cycle. A failed add is retried every kTrayRetryMs.
void CVundroDlg::AddTrayIcon() {
  KillTimer(m_hWnd, kTrayRetryTimer);
  m_nTrayRetries = 0;
  if (TryAddTrayIcon()) return;
  pfnLog("Add tray icon failed, err=%x; retrying", static_cast<unsigned>(GetLastError()));
  SetTimer(m_hWnd, kTrayRetryTimer, kTrayRetryMs, nullptr);
}

// TrayIcon settings 1 and 3 want the icon, and so does any tray start.
bool CVundroDlg::WantsTrayIcon() const { return m_bStartInTray || gVar.TrayIcon == 1 || gVar.TrayIcon == 3; }

// Every timer except the tray retry is a one-shot: it is killed before its work runs, so the work
// may set it again. Work on devices, profiles and requests is skipped once exit has begun. The
// language timer still runs, because ReloadTexts checks m_bExiting itself.
void CVundroDlg::OnTimer(UINT_PTR id) {
  if (id == kAutoApplyTimer) {
    KillTimer(m_hWnd, kAutoApplyTimer);
    if (!m_bExiting) m_auto.Tick();
    return;
  }
  if (id == kLightsTimer) {
    KillTimer(m_hWnd, kLightsTimer);
    if (!m_bExiting) m_lights.Tick();
    return;
  }
  if (id == kProfileTimer) {
    KillTimer(m_hWnd, kProfileTimer);
    if (!m_bExiting) m_switch.Tick();
    return;
  }
  if (id == kLanguageTimer) {
    KillTimer(m_hWnd, kLanguageTimer);
    ReloadTexts();
    return;
  }
  if (id == kRequestRetryTimer) {
    KillTimer(m_hWnd, kRequestRetryTimer);
    if (!m_bExiting) StartRequestedApply();
    return;
  }
  if (id == kArrivalTimer) {
    KillTimer(m_hWnd, kArrivalTimer);
    if (!m_bExiting) m_row.OnArrivalTimer();
    return;
  }
  if (id == kTrayAfterPaintTimer) {
    KillTimer(m_hWnd, kTrayAfterPaintTimer);
    if (!m_bExiting) AddTrayIcon();
    return;
  }
  if (id != kTrayRetryTimer) {
    CDialog::OnTimer(id);
    return;
  }
  // Exit also stops the retries; a set m_tray.hWnd tells an added icon from a stop for exit.
  if (m_bExiting || TryAddTrayIcon()) {
    KillTimer(m_hWnd, kTrayRetryTimer);
    if (m_tray.hWnd) pfnLog("Tray icon added");
  } else if (++m_nTrayRetries >= kTrayRetries) {
    // The shell announces itself when it comes later.
    KillTimer(m_hWnd, kTrayRetryTimer);
    pfnLog("Add tray icon failed, err=%x", static_cast<unsigned>(GetLastError()));
  }
}

bool CVundroDlg::TryAddTrayIcon() {
  NOTIFYICONDATAW tray{};
  // A version code above 4 gets the full record; otherwise the record is given the V3 size.
  tray.cbSize = GetOsVersionCode() > 4 ? sizeof(NOTIFYICONDATAW) : NOTIFYICONDATAW_V3_SIZE;
  tray.hWnd = m_hWnd;
  tray.uID = 0;
  tray.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  tray.uCallbackMessage = WM_TRAYNOTIFY;
  tray.hIcon = m_hIcon;
  // lstrcpynW cuts the title to the tip buffer and always ends it with a null.
  lstrcpynW(tray.szTip, Widen(gVar.pszTitle).c_str(), ARRAYSIZE(tray.szTip));
  // A shell that restarted has forgotten the icon; one that kept it refuses a second add.
  if (!Shell_NotifyIconW(NIM_ADD, &tray) && !(m_tray.hWnd && Shell_NotifyIconW(NIM_MODIFY, &tray))) return false;
  m_tray = tray;  // the window field is set only while the icon exists
  return true;
}

// The menu is built fresh on each right click, so its checks show the current options, the lights
// state and the log-on entry. Setting the foreground window before TrackPopupMenu, and posting
// WM_NULL after it, lets the menu close when the user clicks elsewhere.
void CVundroDlg::ShowTrayMenu() {
  SetForegroundWindow(GetLastActivePopup(m_hWnd));
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  AppendMenuW(menu, MF_STRING, ID_TRAY_SHOW, Widen(tc_config).c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendProfileEntries(menu);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  // The language submenu appears only when there is more than one language; a language not yet
  // stored shows no check.
  if (HMENU languages = gVar.nLangCount > 1 ? CreatePopupMenu() : nullptr) {
    const int shown = gVar.LangIndexStored ? gVar.LangIndex : -1;
    for (int k = 0; k < kMaxLanguages; ++k) {
      const LangEntry& e = gVar.Lang[static_cast<size_t>(k)];
      if (!e.Empty())
        AppendMenuW(languages, MF_STRING | (k == shown ? MF_CHECKED : MF_UNCHECKED), ID_TRAY_LANGUAGE_FIRST + k,
                    MenuText(e.firstWord).c_str());
    }
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(languages), Widen(tc_tray_language).c_str());
  }
  const UserOptions& options = m_auto.Options();
  auto check = [](bool on) { return MF_STRING | (on ? MF_CHECKED : MF_UNCHECKED); };
  AppendMenuW(menu, check(options.restoreAfterSleep), ID_TRAY_RESUME, Widen(tc_tray_resume).c_str());
  AppendMenuW(menu, check(options.applyOnArrival), ID_TRAY_ARRIVAL, Widen(tc_tray_arrival).c_str());
  // Start with Windows is read from the log-on entry each time, not from the options.
  AppendMenuW(menu, check(IsStartWithWindowsOn(GetExePath())), ID_TRAY_AUTOSTART, Widen(tc_tray_autostart).c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  // The lights item is an action, not a switch: its text says what a click will do.
  AppendMenuW(menu, MF_STRING, ID_TRAY_LIGHTS, Widen(m_lights.Dark() ? tc_tray_lights_on : tc_tray_lights_out).c_str());
  AppendMenuW(menu, check(options.darkWhenScreenOff), ID_TRAY_DARK_SCREEN, Widen(tc_tray_dark_screen).c_str());
  AppendMenuW(menu, check(options.darkWhenLocked), ID_TRAY_DARK_LOCK, Widen(tc_tray_dark_lock).c_str());
  AppendMenuW(menu, check(options.darkWhenAsleep), ID_TRAY_DARK_SLEEP, Widen(tc_tray_dark_sleep).c_str());
  AppendMenuW(menu, check(options.darkAtShutdown), ID_TRAY_DARK_SHUTDOWN, Widen(tc_tray_dark_shutdown).c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, ID_TRAY_EXIT, Widen(tc_exit).c_str());
  POINT at{};
  GetCursorPos(&at);
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
  PostMessageW(m_hWnd, WM_NULL, 0, 0);
  // Destroying the menu also destroys the language submenu inside it.
  DestroyMenu(menu);
}

// Maps the menu id to its switch and lets FlipTraySwitch store it. Only after a stored change to
// an options switch are the options handed to m_auto and the lights-out and profile switching
// updated. Start with Windows lives in the log-on entry and needs none of this. Rules are reloaded
// only when switching by program is on.
void CVundroDlg::OnTraySwitch(UINT id) {
  static const struct {
    UINT id;
    TraySwitch which;
  } kSwitches[] = {
      {ID_TRAY_AUTOSTART, TraySwitch::kStartWithWindows},   {ID_TRAY_RESUME, TraySwitch::kRestoreAfterSleep},
      {ID_TRAY_ARRIVAL, TraySwitch::kApplyOnArrival},       {ID_TRAY_DARK_SCREEN, TraySwitch::kDarkWhenScreenOff},
      {ID_TRAY_DARK_LOCK, TraySwitch::kDarkWhenLocked},     {ID_TRAY_DARK_SLEEP, TraySwitch::kDarkWhenAsleep},
      {ID_TRAY_DARK_SHUTDOWN, TraySwitch::kDarkAtShutdown}, {ID_TRAY_BY_PROGRAM, TraySwitch::kSwitchProfileByProgram}};
  for (const auto& s : kSwitches) {
    if (s.id != id) continue;
    // A copy, which FlipTraySwitch changes only when the change is stored.
    UserOptions options = m_auto.Options();
    if (FlipTraySwitch(s.which, options, gszAppDataDir, GetExePath(), reinterpret_cast<WindowHandle>(m_hWnd)) &&
        s.which != TraySwitch::kStartWithWindows) {
      m_auto.SetOptions(options);
      UpdateLightsOutSwitches();
      if (options.switchProfileByProgram) ReloadRules();
      m_switch.SetByProgram(options.switchProfileByProgram);
    }
  }
}

// Gives m_lights the four dark switches in this order: screen off, locked, asleep, shut-down.
void CVundroDlg::UpdateLightsOutSwitches() {
  const UserOptions& o = m_auto.Options();
  m_lights.SetSwitches({o.darkWhenScreenOff, o.darkWhenLocked, o.darkWhenAsleep, o.darkAtShutdown});
}

// A device that arrives while the lights are out is written dark, not lit. The false marks this as
// an arrival's write, so its end does not answer lights-off requests. A device that writes no
// lighting is left alone.
void CVundroDlg::DeviceArrived(DeviceDefinition* definition) {
  if (!m_lights.Dark()) {
    m_auto.OnDeviceArrived(definition);
    return;
  }
  if (WritesLighting(*definition)) WriteDarkInBackground({definition}, false);
}

// The mark file is written first, so a program that ends while the lights are out lights the
// devices at its next start. A deadline of 0 writes on a thread and returns at once. Any other
// deadline writes here and returns true only when every device was written in time. No current
// profile, or an exit already begun, counts as done.
bool CVundroDlg::WriteDark(uint32_t deadlineMs) {
  if (m_bExiting) return true;
  if (!gszAppDataDir.empty()) {
    if (std::FILE* mark = OpenFile(gszAppDataDir + kDarkMarkName, "wb")) std::fclose(mark);
  }
  if (deadlineMs == 0) {
    WriteDarkInBackground(PresentDevices(), true);
    return true;
  }
  Profile current{};
  {
    std::lock_guard lock(ProfileMutex());
    const Profile* p = ProfileStore.GetCurrent();
    if (!p) return true;
    // A copy taken under the lock, so the write runs without holding the profiles.
    current = *p;
  }
  const DarkWriteOutcome outcome = WriteDarkSideBySide(PresentDevices(), current, deadlineMs);
  return outcome.failed.empty() && outcome.late.empty();
}

bool CVundroDlg::AwaitDark(uint32_t deadlineMs) { return AwaitDarkWrites(deadlineMs); }

// The thread gets its own copy of the profile and shared holders for its results and counter. It
// also takes the window handle by value, so what it reads does not belong to the window object.
void CVundroDlg::WriteDarkInBackground(std::vector<DeviceDefinition*> devices, bool lightsOutWrite) {
  auto current = std::make_shared<Profile>();
  {
    std::lock_guard lock(ProfileMutex());
    const Profile* p = ProfileStore.GetCurrent();
    if (!p) {
      // With nothing to write, the lights-out logic is told at once that its dark write is over.
      if (lightsOutWrite) m_lights.OnDarkWritten();
      return;
    }
    *current = *p;
  }
  // Counted before the thread reads the drivers: an Exit in between waits for it.
  auto hold = std::make_shared<DarkWriteHold>();
  // Only the lights-out write's own end lets the return go on: an arrival's one-device write
  // ending first must not.
  std::thread([window = m_hWnd, done = lightsOutWrite ? m_darkWritesDone : nullptr, names = m_darkOutcome,
               devices = std::move(devices), current, hold] {
    const DarkWriteOutcome outcome = WriteDarkSideBySide(devices, *current, 0);
    // Only the lights-out write records its outcome and posts WM_LIGHTS_DARK_DONE; an arrival's
    // write ends silently.
    if (!done) return;
    {
      // For vundroctl lights off, which waits for this write.
      std::lock_guard lock(names->lock);
      names->written = static_cast<int>(outcome.written.size());
      names->failed.clear();
      // Devices that missed the deadline are listed as not written, just like those that failed.
      for (const DeviceDefinition* d : outcome.failed) names->failed.push_back(d->Name + ": not written");
      for (const DeviceDefinition* d : outcome.late) names->failed.push_back(d->Name + ": not written");
    }
    // The counter goes up before the post, so the handler, which loops on the counter, finds this
    // write.
    ++*done;
    PostMessageW(window, WM_LIGHTS_DARK_DONE, 0, 0);
  }).detach();
}

// The lights come back on, and the dark mark goes, since no later start has dark to undo. After a
// wake, m_auto.OnResume does the return and the requesters are answered now. Otherwise an
// automatic apply runs, and the lights-on requesters are answered when it ends. Returns false when
// no apply could start.
bool CVundroDlg::StartReturn(bool afterWake) {
  if (m_bExiting) return true;
  if (!gszAppDataDir.empty()) RemoveFile(gszAppDataDir + kDarkMarkName);
  if (afterWake) {
    m_auto.OnResume(true);
    AnswerWithOutcome(m_lightsOnRequests, kCopyDataLightsReply,
                      "lights on: the devices take the lighting once they are back from sleep", {});
    m_lightsOnRequests.clear();
    return true;
  }
  return StartAnsweredAutoApply(m_lightsOnRequests, kCopyDataLightsReply, "lights on");
}

// The requesters move into m_answeredAutoRequests with their reply kind, so ExitProgram can still
// answer them if the apply never reports. The list passed in is emptied only when the apply has
// started.
bool CVundroDlg::StartAnsweredAutoApply(std::vector<WindowHandle>& requesters, uint32_t kind,
                                        const std::string& headline) {
  if (m_bExiting) return true;  // Exit answers them
  if (!StartQuietApplyDispatch(ShownDevices(), PresentDevices(), OutcomeToWindow(requesters, true, kind, headline)))
    return false;
  for (WindowHandle requester : requesters) m_answeredAutoRequests.emplace_back(requester, kind);
  requesters.clear();
  return true;
}

// Applies the current profile after a profile switch and answers the switch's requesters with
// m_profileApplyHeadline.
bool CVundroDlg::ApplyCurrent() {
  return StartAnsweredAutoApply(m_profileApplyRequests, kCopyDataProfileReply, m_profileApplyHeadline);
}

void CVundroDlg::ScheduleLightsTick(uint32_t ms) {
  if (!m_bExiting) SetTimer(m_hWnd, kLightsTimer, ms, nullptr);
}

void CVundroDlg::OnPowerSettingChange(LPARAM setting) {
  // Dimmed is no reason.
  switch (ReadDisplayState(reinterpret_cast<const uint8_t*>(setting), 0)) {
    case DisplayState::kOff: m_lights.Begin(DarkReason::kDisplayOff); break;
    case DisplayState::kOn: m_lights.End(DarkReason::kDisplayOff); break;
    default: break;
  }
}

bool CVundroDlg::StartAutoApply(const std::vector<DeviceDefinition*>& targets) {
  if (m_bExiting) return true;  // nothing more to do
  return StartQuietApplyDispatch(ShownDevices(), targets, OutcomeToWindow({}, true));
}

// Makes the callback an apply runs when it ends, on whatever thread that is. It stores the
// outcome, with whom to answer, under the shared lock and posts WM_APPLY_REQUEST_DONE, so the
// answers go out on the window's thread in OnQuietApplyDone. It captures the window handle and the
// shared holder, not this.
DispatchDone CVundroDlg::OutcomeToWindow(std::vector<WindowHandle> requesters, bool automatic, uint32_t replyKind,
                                         std::string headline) {
  return [window = m_hWnd, outcomes = m_quietOutcomes, requesters = std::move(requesters), automatic, replyKind,
          headline = std::move(headline)](const DispatchOutcome& outcome) {
    {
      std::lock_guard lock(outcomes->lock);
      outcomes->done.push_back(QuietApplyDone{outcome, requesters, automatic, replyKind, headline});
    }
    PostMessageW(window, WM_APPLY_REQUEST_DONE, 0, 0);
  };
}

// Devices whose bPresent is exactly 1 and that take lighting writes: the targets of dark writes
// and of automatic applies.
std::vector<DeviceDefinition*> CVundroDlg::PresentDevices() {
  std::vector<DeviceDefinition*> present;
  for (DeviceDefinition* d : gSupportDevList.Items())
    if (d->bPresent == 1 && WritesLighting(*d)) present.push_back(d);  // the JX keyboard takes none
  return present;
}

void CVundroDlg::ScheduleTick(uint32_t ms) {
  if (!m_bExiting) SetTimer(m_hWnd, kAutoApplyTimer, ms, nullptr);
}

void CVundroDlg::CancelTick() { KillTimer(m_hWnd, kAutoApplyTimer); }

bool CVundroDlg::ScheduleArrivalCheck(uint32_t ms) {
  if (m_bExiting) return true;  // the arrivals end with the window
  // Without a timer the row would wait on this thread, as before.
  return SetTimer(m_hWnd, kArrivalTimer, ms, nullptr) != 0;
}

// Handles WM_COPYDATA from other programs. False refuses the request; true means it was taken,
// with its answer queued through m_replies now or later. Requests that come before start-up has
// finished, or during exit, are refused.
bool CVundroDlg::OnApplyRequest(LPARAM copyData) {
  const auto request = ReadWindowRequest(copyData);
  if (!request || !m_bRunning || m_bExiting) return false;
  if (request->kind == kCopyDataDevicesRequest) {
    // What the window has found, so that vundroctl need not ask the devices while we use them.
    std::string list;
    for (const DeviceDefinition* d : gSupportDevList.Items())
      if (d->bPresent == 1 && d->pDriver) list += DescribeDevice(*d) + "\n";
    // Answered at once from what the window has already found.
    return m_replies.Queue(request->replyTo, kCopyDataDevicesReply, list);
  }
  if (request->kind == kCopyDataProfileRequest) return OnProfileRequest(*request);
  if (request->kind == kCopyDataLightsRequest) {
    // Lights out and on by hand, as the tray item does, answered once the devices are written.
    if (request->text == "off") {
      const bool wasDark = m_lights.Dark();
      m_lights.Begin(DarkReason::kByHand);
      if (m_lights.WritingDark()) {
        if (m_lightsOffRequests.size() >= kMaxWaitingRequests) return false;
        m_lightsOffRequests.push_back(request->replyTo);
        return true;
      }
      AnswerWithOutcome({request->replyTo}, kCopyDataLightsReply, wasDark ? "the lights were out" : "lights out", {});
      return true;
    }
    // If the lights are not dark, AllOn ends any leftover reason and the answer comes at once. If
    // they are dark, the requester is queued before AllOn, because AllOn may start the return's
    // apply, which answers the list.
    if (request->text == "on") {
      if (!m_lights.Dark()) {
        m_lights.AllOn();  // ends any reason that still holds
        AnswerWithOutcome({request->replyTo}, kCopyDataLightsReply, "the lights were on", {});
        return true;
      }
      if (m_lightsOnRequests.size() >= kMaxWaitingRequests) return false;
      // Waits for the return's apply, which may start at once.
      m_lightsOnRequests.push_back(request->replyTo);
      m_lights.AllOn();
      return true;
    }
    pfnLog("Lights request refused: %s", LogExcerpt(request->text).c_str());
    return false;
  }
  if (request->kind != kCopyDataApplyRequest) return false;
  LightingRequest lighting;
  if (!DecodeLightingRequest(request->text, &lighting)) {
    pfnLog("Apply request refused: %s", LogExcerpt(request->text).c_str());
    return false;
  }
  // Waiting and applying requests together are capped. A full queue gets a report with the
  // full-queue reason instead of a refusal.
  if (m_waitingRequests.size() + m_applyingRequests.size() >= kMaxWaitingRequests) {
    pfnLog("Apply request refused: %u waiting", static_cast<unsigned>(kMaxWaitingRequests));
    ApplyReport full;
    full.failures.push_back(kRequestQueueFullReason);
    return m_replies.Queue(request->replyTo, kCopyDataApplyReply, EncodeApplyReport(full));
  }
  // The requested lighting is written into the current profile under the write lock, and then the
  // panel shows it. A refusal from ApplyLightingRequest refuses the request.
  Profile* profile = ProfileStore.GetCurrent();
  {
    ProfileWriteLock lock;
    if (!ApplyLightingRequest(profile, lighting)) return false;
  }
  pfnLog("Apply request: %s", LogExcerpt(EncodeLightingRequest(lighting)).c_str());
  m_panel.ShowProfile(profile);
  m_waitingRequests.push_back(request->replyTo);
  // Not from inside the sender's SendMessage: it waits for the answer after this returns.
  SetTimer(m_hWnd, kRequestRetryTimer, 0, nullptr);
  return true;
}

// All waiting requests share one apply, and they move to m_applyingRequests only when it has
// started. While another apply runs, it is tried again every kRequestRetryMs.
void CVundroDlg::StartRequestedApply() {
  if (m_waitingRequests.empty()) return;
  const bool started = StartQuietApplyDispatch(ShownDevices(), PresentDevices(), OutcomeToWindow(m_waitingRequests));
  if (started) {
    m_applyingRequests.insert(m_applyingRequests.end(), m_waitingRequests.begin(), m_waitingRequests.end());
    m_waitingRequests.clear();
  } else {
    SetTimer(m_hWnd, kRequestRetryTimer, kRequestRetryMs, nullptr);  // after the apply that runs
  }
}

// Runs on the window's thread for WM_APPLY_REQUEST_DONE, and once from ExitProgram. The outcomes
// are swapped out under the lock, so callbacks can keep adding new ones while these are answered.
void CVundroDlg::OnQuietApplyDone() {
  std::vector<QuietApplyDone> done;
  {
    std::lock_guard lock(m_quietOutcomes->lock);
    done.swap(m_quietOutcomes->done);
  }
  // Counts the written devices; skipped devices are reported as not connected, and failed ones as
  // failed updates.
  const auto reportOf = [](const DispatchOutcome& outcome) {
    ApplyReport report;
    report.written = static_cast<int>(outcome.written.size());
    for (const std::string& name : outcome.skipped) report.failures.push_back(name + ": not connected");
    for (const std::string& name : outcome.failed) report.failures.push_back(name + ": update settings failed");
    return report;
  };
  for (const QuietApplyDone& apply : done) {
    // An automatic apply answers its own requesters, if it has any. Outside exit, it then tells
    // m_auto which present devices failed, matched by name.
    if (apply.automatic) {
      pfnLog("Auto apply over: %d written, %d skipped, %d failed", static_cast<int>(apply.outcome.written.size()),
             static_cast<int>(apply.outcome.skipped.size()), static_cast<int>(apply.outcome.failed.size()));
      if (!apply.requesters.empty())
        AnswerWithOutcome(apply.requesters, apply.replyKind, apply.headline, reportOf(apply.outcome));
      if (m_bExiting) continue;
      const std::vector<std::string>& failed = apply.outcome.failed;
      std::vector<DeviceDefinition*> devices;
      for (DeviceDefinition* d : PresentDevices())
        if (std::find(failed.begin(), failed.end(), d->Name) != failed.end()) devices.push_back(d);
      m_auto.OnApplyDone(devices);
      continue;
    }
    // A requested apply saves the profiles and the current id, adds any save failure to the
    // report, and takes its requesters off the applying list before answering them.
    ApplyReport report = reportOf(apply.outcome);
    if (!SaveProfiles()) report.failures.push_back("profiles: pro.dct could not be saved");
    if (!SaveCurrentId()) report.failures.push_back("profiles: curid.dct could not be saved");
    for (WindowHandle requester : apply.requesters) {
      const auto at = std::find(m_applyingRequests.begin(), m_applyingRequests.end(), requester);
      if (at != m_applyingRequests.end()) m_applyingRequests.erase(at);
    }
    AnswerRequests(apply.requesters, report);
  }
}

// Queues one answer text for each requester and removes its entry from m_answeredAutoRequests, so
// ExitProgram does not answer it a second time. Only one entry per requester and kind is removed.
void CVundroDlg::AnswerWithOutcome(const std::vector<WindowHandle>& requesters, uint32_t kind,
                                   const std::string& headline, const ApplyReport& report) {
  const std::string text = EncodeProgramAnswer({true, headline, report});
  for (WindowHandle requester : requesters) {
    m_replies.Queue(requester, kind, text);
    const auto at = std::find(m_answeredAutoRequests.begin(), m_answeredAutoRequests.end(),
                              std::pair<WindowHandle, uint32_t>(requester, kind));
    if (at != m_answeredAutoRequests.end()) m_answeredAutoRequests.erase(at);
  }
}

void CVundroDlg::AnswerRequests(const std::vector<WindowHandle>& requesters, const ApplyReport& report) {
  const std::string text = EncodeApplyReport(report);
  for (WindowHandle requester : requesters) m_replies.Queue(requester, kCopyDataApplyReply, text);
}

// Sends one answer; false means it could not be delivered, and that is logged.
bool CVundroDlg::SendAnswer(WindowHandle requester, uint32_t kind, const std::string& text) {
  if (SendWindowReply(requester, kind, text)) return true;
  pfnLog("Request answer: the requester is gone or does not take it");
  return false;
}

// With no device present, message 13 is shown, and the window stays hidden unless Suwnd lets it
// run without devices. A hidden window first sets m_bShowAtStart to 1, or WM_WINDOWPOSCHANGING
// would strip the show.
void CVundroDlg::ShowMainWindow() {
  if (m_row.PresentCount() == 0) {
    ShowMsg(m_hWnd, 13);
    if (gVar.Suwnd == 0) return;
  }
  if (IsWindowVisible(m_hWnd)) {
    ShowWindow(m_hWnd, SW_SHOWNORMAL);
    SetForegroundWindow(m_hWnd);
    SetActiveWindow(m_hWnd);
  } else {
    m_bShowAtStart = 1;
    ShowWindow(m_hWnd, SW_SHOWNORMAL);
  }
}

// The order is needed. New work is turned away first, then waiting requesters are answered and the
// running mark is replaced by the ending mark. State is saved, open choosers and menus are closed,
// and the apply thread is stopped. Its last outcomes are answered before everyone still waiting
// gets a closing answer. Drivers are freed only after the dark writes have ended, and the WM_CLOSE
// posted last ends the run.
void CVundroDlg::ExitProgram() {
  m_bExiting = true;
  // From here no queued command, automatic apply or request retry starts.
  DropPendingApplyCommand();
  KillTimer(m_hWnd, kAutoApplyTimer);
  KillTimer(m_hWnd, kRequestRetryTimer);
  ApplyReport closing;
  closing.failures.push_back("program: closed before the lighting was applied");
  AnswerRequests(m_waitingRequests, closing);
  m_waitingRequests.clear();
  KillTimer(m_hWnd, kProfileTimer);
  m_foreground.Stop();
  for (WindowHandle requester : m_profileRequests)
    m_replies.Queue(requester, kCopyDataProfileReply, "error\nthe program closed before it switched the profile");
  m_profileRequests.clear();
  const auto closedBefore = [this](std::vector<WindowHandle>& requesters, uint32_t kind, const char* what) {
    for (WindowHandle requester : requesters)
      m_replies.Queue(requester, kind,
                      EncodeProgramAnswer({false, std::string("the program closed before ") + what, {}}));
    requesters.clear();
  };
  closedBefore(m_profileApplyRequests, kCopyDataProfileReply, "it applied the profile");
  closedBefore(m_lightsOffRequests, kCopyDataLightsReply, "every device was dark");
  closedBefore(m_lightsOnRequests, kCopyDataLightsReply, "the lights were on");
  // From here a second start waits for this one to end instead of asking it to show itself.
  RemovePropW(m_hWnd, kRunningWindowProperty);
  SetPropW(m_hWnd, kEndingWindowProperty, reinterpret_cast<HANDLE>(1));
  SaveProfiles();
  SaveCurrentId();
  RememberWindowPosition();
  // The colour chooser, if open, ends as cancelled; its caller sees the exit and does nothing.
  if (m_hColourDialog && IsWindow(m_hColourDialog)) SendMessageW(m_hColourDialog, WM_COMMAND, IDCANCEL, 0);
  CloseActivePopupMenu();
  // The worker is stopped before its outcomes are read, so no callback can add one after
  // OnQuietApplyDone.
  StopApplyWork();
  // An apply cut short by the end tells its requesters nothing of its own.
  OnQuietApplyDone();
  AnswerRequests(m_applyingRequests, closing);
  m_applyingRequests.clear();
  for (const auto& [requester, kind] : m_answeredAutoRequests)
    m_replies.Queue(requester, kind,
                    EncodeProgramAnswer({false, "the program closed before the lighting was written", {}}));
  m_answeredAutoRequests.clear();
  // A dark write that outlived its deadline still uses the drivers. One that hangs in a device
  // must not hold Exit: its devices and drivers are then left to the end of the process.
  if (AwaitDarkWrites(kDarkWritesAtExitMs)) {
    for (DeviceDefinition* d : gSupportDevList.Items()) {
      if (!d->pDriver) continue;
      // Each driver is stopped and freed, and then the list is emptied so nothing later reaches a
      // freed driver.
      d->pDriver->StopDev();
      delete d->pDriver;
      d->pDriver = nullptr;
    }
    gSupportDevList.RemoveAll();
  } else {
    pfnLog("Lights: a dark write did not end; its devices are left as they are");
  }
  m_row.FreePages();
  // The rename dialog too: left open, it would keep the process, the instance and the ending
  // mark alive, and every new start would fail.
  for (const wchar_t* title : {kMacroWindowTitle, kMsgWindowTitle, kRenameWindowTitle}) {
    if (HWND window = FindWindowW(nullptr, title)) SendMessageW(window, WM_CLOSE, 0, 0);
  }
  PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
}

// WM_CLOSE arrives here. While the program runs, the first close goes through ExitProgram; the
// WM_CLOSE it posts then finds m_bExiting set and ends the dialog.
void CVundroDlg::OnCancel() {
  if (m_bRunning && !m_bExiting) {
    ExitProgram();  // posts the WM_CLOSE that ends the run
    return;
  }
  CDialog::OnCancel();
}

void CVundroDlg::StopApplyWork() {
  // Joined on a helper thread: the worker's message box is owned by this window, so while it
  // opens or closes the worker waits for this thread to answer sent messages.
  std::atomic<bool> ended{false};
  std::thread stopper([&ended] {
    EndApplyThread();
    ended = true;
  });
  const DWORD uiThread = GetCurrentThreadId();
  // The UI thread keeps answering sent messages, and every 20 ms it closes any failure box owned
  // by this window that another thread of this process made. It stops once the stopper thread
  // reports the join; #32770 is the dialog class that message boxes use.
  while (!ended) {
    // The failure box of the worker ("Error", owned by this window, made on another thread).
    for (HWND box = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); box;
         box = FindWindowExW(nullptr, box, L"#32770", nullptr)) {
      DWORD process = 0;
      const DWORD thread = GetWindowThreadProcessId(box, &process);
      if (process == GetCurrentProcessId() && thread != uiThread && GetWindow(box, GW_OWNER) == m_hWnd)
        PostMessageW(box, WM_CLOSE, 0, 0);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_SENDMESSAGE);
    MSG msg;
    // PM_QS_SENDMESSAGE handles the messages sent from other threads without removing posted ones.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  stopper.join();
}

void CVundroDlg::ReselectProfile(uint32_t id) { m_panel.ReselectProfile(id); }

// Returns false when the command is refused, and OnCommand then skips the base handler. Failures
// reported during the run are held in m_bFailuresWaiting and posted again once the command is
// over.
bool CVundroDlg::OnApplyCommand(bool restore) {
  // Clicks queued while the progress dialog runs must not open a second one inside it.
  if (m_bInApplyCommand || m_bExiting) return false;
  m_bInApplyCommand = true;
  const bool ran = RunApplyCommand(restore ? ApplyCommand::kRestore : ApplyCommand::kApply, *this, m_panel);
  m_bInApplyCommand = false;
  if (m_bFailuresWaiting) {
    m_bFailuresWaiting = false;
    PostMessageW(m_hWnd, WM_APPLY_FAILED, 0, 0);
  }
  return ran;
}

void CVundroDlg::OnModeCommand() { m_panel.OnDropDownCommand(); }

// Finds the row and box of the control and passes both to the panel.
void CVundroDlg::OnCheckBoxCommand(HWND control) {
  for (int row : {kBrightnessRow, kSpeedRow}) {
    for (int box = 0; box < kLevelBoxes; ++box) {
      const CPngBtn* b = RowBox(row, box);
      if (b && b->m_hWnd == control) m_panel.OnCheckBoxCommand(row, box);
    }
  }
}

// The custom swatch opens the chooser; preset swatches go to the panel. Returns 1 when the
// selection is handled here.
int CVundroDlg::OnColorBtnSelect(int index) {
  if (m_bExiting) return 1;
  if (index == kCustomSwatchIndex) {
    ChooseCustomColour();
    return 1;
  }
  return m_panel.OnColorSelect(index);
}

void CVundroDlg::ChooseCustomColour() {
  // Clicks queued behind an open chooser, or while the mode offers no colour, open nothing.
  if (m_hColourDialog || !m_panel.ColoursOffered()) return;
  // The chooser edits a fixed array: the saved colours fill it from the start, and the slots left
  // over stay 0.
  COLORREF slots[kCustomColourSlots] = {};
  for (size_t i = 0; i < m_customColours.size() && i < kCustomColourSlots; ++i) slots[i] = m_customColours[i];
  ColourDialogData data{&m_hColourDialog, Widen(tc_custom_colour.empty() ? "Custom colour" : tc_custom_colour)};
  CHOOSECOLORW choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = m_hWnd;
  choose.rgbResult = m_panel.CustomColour();
  choose.lpCustColors = slots;
  choose.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR | CC_ENABLEHOOK;
  choose.lCustData = reinterpret_cast<LPARAM>(&data);
  choose.lpfnHook = &ColourDialogHook;
  // Modal. While it runs, the hook has put the chooser's window in m_hColourDialog, so ExitProgram
  // can cancel it. The handle is cleared as soon as the call returns.
  const BOOL chosen = ChooseColorW(&choose);
  m_hColourDialog = nullptr;
  if (m_bExiting) return;
  // The colours the user added in the chooser are kept even when it was cancelled.
  std::vector<uint32_t> colours;
  // The top byte is masked off and duplicates are dropped, so each plain RGB value appears once.
  for (COLORREF c : slots)
    if (std::find(colours.begin(), colours.end(), c & 0xFFFFFF) == colours.end()) colours.push_back(c & 0xFFFFFF);
  // Slots never filled are white or black in the chooser; they stay out of the list.
  colours.erase(std::remove_if(colours.begin(), colours.end(),
                               [&](uint32_t c) {
                                 // Example: an untouched slot holds 0 and is removed, unless black
                                 // was already in the saved list.
                                 return (c == 0 || c == 0xFFFFFF) &&
                                        std::find(m_customColours.begin(), m_customColours.end(), c) ==
                                            m_customColours.end();
                               }),
                colours.end());
  if (chosen) {
    pfnLog("Custom colour %06x", static_cast<unsigned>(choose.rgbResult & 0xFFFFFF));
    colours = WithRecentColour(colours, choose.rgbResult);
  }
  // Saved only when the list has changed.
  if (colours != m_customColours) {
    m_customColours = colours;
    SaveCustomColours(gszAppDataDir, m_customColours);
  }
  if (chosen) m_panel.OnCustomColour(choose.rgbResult);
}

// Only a visible, not minimised window of a started run is kept, and only when it has moved since
// the last save. m_lastKeptPosition changes only when the save worked, so a failed save is tried
// again next time.
void CVundroDlg::RememberWindowPosition() {
  if (!m_hWnd || !m_bRunning || IsIconic(m_hWnd) || !IsWindowVisible(m_hWnd)) return;
  RECT r{};
  if (!GetWindowRect(m_hWnd, &r)) return;
  if (r.left == m_lastKeptPosition.x && r.top == m_lastKeptPosition.y) return;
  if (SaveWindowPosition(gszAppDataDir, {r.left, r.top})) m_lastKeptPosition = {r.left, r.top};
}

// Returns false when no position was kept or PlaceOnWorkAreas finds no place for it.
// m_lastKeptPosition takes the kept value, not the moved one, so a window moved onto a monitor is
// saved anew the next time its position is remembered.
bool CVundroDlg::PlaceAtRememberedPosition(int width, int height) {
  const std::optional<Point32> kept = LoadWindowPosition(gszAppDataDir);
  if (!kept) return false;
  const std::optional<Point32> at = PlaceOnWorkAreas(*kept, width, height, MonitorWorkAreas());
  if (!at) return false;
  if (at->x != kept->x || at->y != kept->y)
    pfnLog("Window place %d,%d moved onto a monitor: %d,%d", kept->x, kept->y, at->x, at->y);
  MoveWindow(m_hWnd, at->x, at->y, width, height, TRUE);
  m_lastKeptPosition = {kept->x, kept->y};
  return true;
}

// A null lParam means a menu command, from the tray menu, routed by id. Otherwise it is a
// control's notification, handled after any open popup menu is closed.
BOOL CVundroDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  HWND control = reinterpret_cast<HWND>(lParam);
  if (!control) {
    if (LOWORD(wParam) == ID_TRAY_SHOW) {
      ShowMainWindow();
      return TRUE;
    }
    if (LOWORD(wParam) == ID_TRAY_EXIT) {
      ExitProgram();
      return TRUE;
    }
    if (LOWORD(wParam) == ID_TRAY_LIGHTS) {
      if (m_lights.Dark()) {
        m_lights.AllOn();
      } else {
        m_lights.Begin(DarkReason::kByHand);
      }
      return TRUE;
    }
    // Every id from ID_TRAY_RESUME to ID_TRAY_DARK_SHUTDOWN, and the by-program id, goes to
    // OnTraySwitch, which acts only on the ids in its table.
    if ((LOWORD(wParam) >= ID_TRAY_RESUME && LOWORD(wParam) <= ID_TRAY_DARK_SHUTDOWN) ||
        LOWORD(wParam) == ID_TRAY_BY_PROGRAM) {
      OnTraySwitch(LOWORD(wParam));
      return TRUE;
    }
    if (LOWORD(wParam) >= ID_TRAY_PROFILE_FIRST && LOWORD(wParam) <= ID_TRAY_PROFILE_LAST) {
      // Menu item k, counted from 0, is profile number k + 1. A profile that is gone since the
      // menu was built gives id 0, and nothing happens.
      if (const uint32_t id = ProfileIdAt(LOWORD(wParam) - ID_TRAY_PROFILE_FIRST + 1); id != 0 && !m_bExiting)
        m_switch.SwitchTo(id);
      return TRUE;
    }
    // Item k is language slot k; ChooseLanguage checks the slot.
    if (LOWORD(wParam) >= ID_TRAY_LANGUAGE_FIRST && LOWORD(wParam) < ID_TRAY_LANGUAGE_FIRST + kMaxLanguages) {
      ChooseLanguage(LOWORD(wParam) - ID_TRAY_LANGUAGE_FIRST);
      return TRUE;
    }
    if (LOWORD(wParam) == ID_TRAY_RENAME) {
      RenameCurrentProfile();
      return TRUE;
    }
    if (LOWORD(wParam) == ID_TRAY_RULE_FOR) {
      AddRuleForProgramInFront();
      return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
  }
  CloseActivePopupMenu();
  if (control == m_btnClose.m_hWnd || control == m_btnExit.m_hWnd) {
    ExitProgram();
  } else if (control == m_btnMinimise.m_hWnd) {
    ShowWindow(m_hWnd, SW_MINIMIZE);
  } else if (control == m_btnApply.m_hWnd || control == m_btnRestore.m_hWnd) {
    // A refused apply skips the base handler.
    if (!OnApplyCommand(control == m_btnRestore.m_hWnd)) return TRUE;
  } else if (control == m_comboMode.m_hWnd) {
    OnModeCommand();
  } else if (GetParent(control) == m_hWnd && dynamic_cast<CDevIcoBtn*>(CWnd::FromHandle(control))) {
    for (int slot = 0; slot < kRowSlots; ++slot)
      if (m_icons[slot].m_hWnd == control) m_row.OnIconClicked(slot);
  } else {
    for (int k = 0; k < kLevelBoxes; ++k) {
      if (control == m_chkBrightness[k].m_hWnd || control == m_chkSpeed[k].m_hWnd) {
        OnCheckBoxCommand(control);
        break;
      }
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

// A click on the skin drags the window and takes the focus from any control.
void CVundroDlg::OnLButtonDown(UINT, POINT point) {
  CloseActivePopupMenu();
  StartWindowDrag(m_hWnd, point);
  SetFocus(m_hWnd);
  Default();
}

// The visible, enabled controls in the order Tab visits them: the mode list, the swatches that are
// not disabled, the level boxes, Apply and Restore, the device icons from left to right, then
// Exit.
std::vector<HWND> CVundroDlg::TabOrder() {
  std::vector<HWND> order;
  const auto add = [&order](HWND w) {
    if (w && IsWindowVisible(w) && IsWindowEnabled(w)) order.push_back(w);
  };
  add(m_comboMode.m_hWnd);
  for (const CColorBtnDlg* s : m_pSwatch)
    if (s && !s->m_bDisabled) add(s->m_hWnd);
  if (m_pCustomSwatch && !m_pCustomSwatch->m_bDisabled) add(m_pCustomSwatch->m_hWnd);
  for (const CPngBtn& box : m_chkBrightness) add(box.m_hWnd);
  for (const CPngBtn& box : m_chkSpeed) add(box.m_hWnd);
  add(m_btnApply.m_hWnd);
  add(m_btnRestore.m_hWnd);
  std::vector<std::pair<LONG, HWND>> icons;
  for (const CDevIcoBtn& icon : m_icons)
    if (icon.m_hWnd && IsWindowVisible(icon.m_hWnd)) icons.emplace_back(ChildRect(icon.m_hWnd).left, icon.m_hWnd);
  // Sorted by left edge, so the icons follow the row's order on screen.
  std::sort(icons.begin(), icons.end());
  for (const auto& icon : icons) add(icon.second);
  add(m_btnExit.m_hWnd);
  return order;
}

// Space or Enter on the focused control does what a click would. The mode list opens. A swatch
// posts the select message its click posts, with wParam 1 when it was not yet selected. A button
// of this window gets BN_CLICKED.
void CVundroDlg::ActOnFocusedControl(HWND focus) {
  if (!focus || m_bExiting) return;
  if (focus == m_comboMode.m_hWnd) {
    m_comboMode.OpenList(true);
    return;
  }
  if (m_pCustomSwatch && m_pCustomSwatch->m_hWnd == focus) {
    PostMessageW(m_hWnd, WM_COLORBTN_SELECT, m_pCustomSwatch->m_bSelected == 0 ? 1 : 0, kCustomSwatchIndex);
    return;
  }
  for (const CColorBtnDlg* s : m_pSwatch) {
    if (s && s->m_hWnd == focus) {
      // What the swatch's own click posts.
      PostMessageW(m_hWnd, WM_COLORBTN_SELECT, s->m_bSelected == 0 ? 1 : 0, s->m_nIndex);
      return;
    }
  }
  // Buttons, check boxes and device icons: their click notification, handled as a click.
  if (GetParent(focus) == m_hWnd && dynamic_cast<CButton*>(CWnd::FromHandle(focus)))
    PostMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED), reinterpret_cast<LPARAM>(focus));
}

// Returns true when the key was handled and must not reach the dialog. Only keys meant for this
// window or its children are looked at.
bool CVundroDlg::OnNavigationKey(const MSG& msg) {
  if (msg.hwnd != m_hWnd && !IsChild(m_hWnd, msg.hwnd)) return false;
  const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  // Bit 30 of lParam is set when the key was already down, which marks an auto-repeat.
  const bool repeat = (msg.lParam & (1 << 30)) != 0;
  const bool alt = msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP;
  HWND focus = GetFocus();
  const auto showCues = [this] { ShowKeyboardCues(m_hWnd); };
  switch (msg.wParam) {
    case VK_TAB: {
      if (alt) return false;
      if (!down) return true;
      const std::vector<HWND> order = TabOrder();
      if (order.empty()) return true;
      const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
      const auto at = std::find(order.begin(), order.end(), focus);
      size_t next = 0;
      // Tab wraps around. With 5 controls and the focus on the last (index 4), the next is (4 + 1)
      // % 5 = 0; Shift+Tab from 0 gives (0 + 5 − 1) % 5 = 4. Focus outside the list moves to the
      // first control, or to the last with Shift.
      if (at == order.end()) {
        next = back ? order.size() - 1 : 0;
      } else {
        const size_t i = static_cast<size_t>(at - order.begin());
        next = back ? (i + order.size() - 1) % order.size() : (i + 1) % order.size();
      }
      CloseActivePopupMenu();
      showCues();
      SetFocus(order[next]);
      return true;
    }
    case VK_SPACE:
    case VK_RETURN:
      // Acts once per press, and only when the key went to the focused control itself; key-ups and
      // repeats are swallowed as well.
      if (down && !repeat && focus == msg.hwnd && focus != m_hWnd) {
        showCues();
        ActOnFocusedControl(focus);
      }
      return true;  // never the dialog's default button or a button's own key press
    case VK_DOWN:
      // Alt+Down opens the mode list only when the list has the focus.
      if (!(alt && down) || focus != m_comboMode.m_hWnd) return false;
      showCues();
      m_comboMode.OpenList(true);
      return true;
    default: return false;
  }
}

// Navigation goes first. Then the help keys are swallowed, so Enter, Esc, Space and F1 never reach
// the dialog's own handling.
BOOL CVundroDlg::PreTranslateMessage(MSG* msg) {
  switch (msg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      if (OnNavigationKey(*msg)) return TRUE;
      break;
    default: break;
  }
  switch (msg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      for (unsigned key : kHelpKeys)
        if (msg->wParam == key) return TRUE;
      break;
    default: break;
  }
  return CDialog::PreTranslateMessage(msg);
}

// Handles what the dialog does not map itself: shell, power, session and device events, the
// private messages posted when background work ends, and requests from other programs.
LRESULT CVundroDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The shell (re)started: its tray knows no icons yet.
  if (message == gTaskbarCreated && gTaskbarCreated != 0) {
    if (WantsTrayIcon() && m_bRunning && !m_bExiting) {
      pfnLog("TaskbarCreated");
      AddTrayIcon();
    }
    return 0;
  }
  switch (message) {
    case WM_HELP: return 1;
    case WM_EXITSIZEMOVE: RememberWindowPosition(); break;
    // The window keeps the focus itself instead of the dialog handing it to its first control
    // (the minimise button, which Space would then press); Tab moves it on.
    case WM_SETFOCUS: return 0;
    case WM_QUERYDRAGICON: return reinterpret_cast<LRESULT>(m_hIcon);
    case WM_SYSCOMMAND:
      // The About entry does nothing.
      if ((wParam & 0xFFF0) == IDM_ABOUTBOX) return 0;
      break;
    case WM_WINDOWPOSCHANGING:
      // While the window is meant to stay hidden, every show, including the dialog's own first
      // one, has its show flag removed.
      if (m_bShowAtStart == 0 && lParam) reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~SWP_SHOWWINDOW;
      break;
    case WM_DEVICECHANGE:
      return m_row.OnDeviceChange(static_cast<unsigned>(wParam), reinterpret_cast<const uint8_t*>(lParam), 0);
    case WM_POWERBROADCAST:
      // Power events before start-up has finished, or during exit, are acknowledged and ignored.
      if (!m_bRunning || m_bExiting) return TRUE;
      if (wParam == PBT_APMSUSPEND) {
        // Returns once every device is dark or the deadline has passed: then Windows sleeps.
        m_lights.Begin(DarkReason::kSleep);
      } else if (wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND) {
        pfnLog("Resume, event %u", static_cast<unsigned>(wParam));
        m_lights.End(DarkReason::kSleep);
        m_auto.OnResume();
      } else if (wParam == PBT_POWERSETTINGCHANGE) {
        OnPowerSettingChange(lParam);
      }
      return TRUE;
    case WM_WTSSESSION_CHANGE:
      // A lock goes to m_auto even before start-up has finished, an unlock only while the program
      // runs. For lights out, a console disconnect counts as a lock and a console connect as an
      // unlock.
      if (wParam == WTS_SESSION_LOCK) m_auto.OnSessionLock();
      if (wParam == WTS_SESSION_UNLOCK && m_bRunning && !m_bExiting) m_auto.OnSessionUnlock();
      if (m_bRunning && !m_bExiting) {
        if (wParam == WTS_SESSION_LOCK || wParam == WTS_CONSOLE_DISCONNECT) m_lights.Begin(DarkReason::kLocked);
        if (wParam == WTS_SESSION_UNLOCK || wParam == WTS_CONSOLE_CONNECT) m_lights.End(DarkReason::kLocked);
      }
      return 0;
    case WM_LIGHTS_DARK_DONE:
      // Only a write of this program's ends something.
      while (*m_darkWritesDone > 0) {
        --*m_darkWritesDone;
        if (!m_lightsOffRequests.empty()) {
          ApplyReport report;
          {
            std::lock_guard lock(m_darkOutcome->lock);
            report.written = m_darkOutcome->written;
            report.failures = m_darkOutcome->failed;
          }
          AnswerWithOutcome(m_lightsOffRequests, kCopyDataLightsReply,
                            Format("lights out: %d devices dark", report.written), report);
          m_lightsOffRequests.clear();
        }
        m_lights.OnDarkWritten();
      }
      return 1;
    case WM_ENDSESSION:
      // Shut-down was called off.
      if (!wParam && m_bRunning && !m_bExiting) m_lights.End(DarkReason::kShutdown);
      return 0;
    // TRUE tells the sender the request was taken.
    case WM_COPYDATA: return OnApplyRequest(lParam) ? TRUE : FALSE;
    case WM_APPLY_REQUEST_DONE: OnQuietApplyDone(); return 1;
    case WM_APPLY_FAILED: {
      // Not inside the progress dialog's run, which may still be ending: under its topmost
      // window, and holding its end until answered. The command posts it again when it is over.
      if (m_bInApplyCommand) {
        m_bFailuresWaiting = true;
        return 1;
      }
      // The names wait in the engine: the message itself carries nothing any program could forge.
      const std::vector<std::string> failed = TakeApplyFailures();
      if (!failed.empty() && !m_bExiting)
        GetUi().ShowInfoMessage(reinterpret_cast<WindowHandle>(m_hWnd), ApplyFailedMessage(failed));
      return 1;
    }
    case WM_QUERYENDSESSION:
      if (m_bRunning && !m_bExiting && m_lights.Switches().shutdown) {
        // Windows shows why it waits while the devices are written.
        // Windows shows why it waits.
        ShutdownBlockReasonCreate(m_hWnd, Widen(TextOr(tc_shutdown_reason, "Turning the device lighting off")).c_str());
        // The reason stays shown only while Begin runs and is removed as soon as Begin returns.
        m_lights.Begin(DarkReason::kShutdown);
        ShutdownBlockReasonDestroy(m_hWnd);
      }
      // Default gives the dialog's own answer. When that answer lets the session end and ApplyNow
      // is set, the program exits here.
      if (Default()) {
        pfnLog("OnQueryEndSession");
        if (gVar.ApplyNow != 0) ExitProgram();
      }
      return 1;
    case WM_TRAYNOTIFY:
      if (lParam == WM_LBUTTONUP) {
        ShowMainWindow();
      } else if (lParam == WM_RBUTTONUP) {
        ShowTrayMenu();
      }
      return 1;
    case WM_COLORBTN_SELECT: return OnColorBtnSelect(static_cast<int>(lParam));
    case WM_MENU_PICK:
      if (pfnDestroyMenuEx) pfnDestroyMenuEx();
      return 1;
    case WM_APPLY_DISPATCH_DONE:
      // A click that came while an apply ran is done now.
      if (!m_bExiting && !m_bInApplyCommand) {
        m_bInApplyCommand = true;
        // Runs the waiting click's command with m_bInApplyCommand set, as OnApplyCommand does, so
        // another click cannot start a second command inside it.
        RunPendingApplyCommand(*this, m_panel);
        m_bInApplyCommand = false;
        if (m_bFailuresWaiting) {
          m_bFailuresWaiting = false;
          PostMessageW(m_hWnd, WM_APPLY_FAILED, 0, 0);
        }
      }
      return 1;
    case kMessage1104:
    case WM_JX_SERVICE_NOTIFY: return 1;
    default: break;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

void CVundroDlg::OnPaint() {
  PaintWindow(m_hWnd, [this](HDC dc) { Paint(dc); });
}

// A minimised window draws only its icon, centred. Otherwise everything is drawn into a buffer and
// copied at once: the background, the bar under the selected swatch, the version, the row headings
// and box labels, and the swatch heading and numbers. Text for disabled controls is drawn in the
// disabled colour.
void CVundroDlg::Paint(HDC dc) {
  RECT client{};
  GetClientRect(m_hWnd, &client);
  if (IsIconic(m_hWnd)) {
    SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    // Example: a client area 40 pixels wide and an icon 32 wide give x = (40 − 32 + 1) / 2 = 4.
    const int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, m_hIcon);
    return;
  }
  BufferedPaint paint(dc, client.right, client.bottom);
  if (!paint.IsReady()) return;
  if (gVar.clrMask != 0) Gdiplus::DllExports::GdipGraphicsClear(paint.GetGraphics(), 0xC8FFFFFF);
  DrawImageStretched(paint.GetGraphics(), m_pBackground.get(), 0, 0, static_cast<float>(client.right),
                     static_cast<float>(client.bottom));
  HDC mem = paint.GetDC();

  const CColorBtnDlg* first = m_pSwatch[0];
  const bool swatchesShown = first && first->m_hWnd && IsWindowVisible(first->m_hWnd);
  // A white bar 2 pixels high, 4 pixels under the first selected swatch, drawn only when the
  // swatches are visible and enabled.
  if (swatchesShown && !first->m_bDisabled) {
    for (const CColorBtnDlg* s : m_pSwatch) {
      if (!s || !s->m_hWnd || !s->m_bSelected) continue;
      const RECT r = ChildRect(s->m_hWnd);
      FillSolidRect(mem, RECT{r.left, r.bottom + 4, r.right, r.bottom + 6}, 0xFFFFFF);
      break;
    }
  }

  const int uhd = gb4K;
  HFONT font = m_pFont ? m_pFont : gAppFont;
  auto text = [&](const std::string& s, RECT r, bool disabled, UINT format = kTextLineLeft) {
    DrawSkinText(mem, Widen(s), r, font, disabled ? kDisabledTextColour : gVar.Txt_clr, format);
  };
  text(VersionLabel(), GetMainLayout(uhd).version, false);

  auto levelRow = [&](CPngBtn(&boxes)[kLevelBoxes], const std::string& heading) {
    if (!boxes[0].m_hWnd) return;
    const RECT f = ChildRect(boxes[0].m_hWnd);
    const int lift = uhd ? 20 : 0;
    // Headings sit between 25 and 5 pixels above the first box, 20 pixels higher on the large
    // skin; each box's label starts 7 pixels to its right.
    text(heading, RECT{f.left, f.top - 25 - lift, f.left + 150, f.top - 5 - lift}, !IsWindowEnabled(boxes[0].m_hWnd));
    for (int k = 0; k < kLevelBoxes; ++k) {
      if (!boxes[k].m_hWnd) continue;
      const RECT b = ChildRect(boxes[k].m_hWnd);
      text(tc_adv_str[static_cast<size_t>(3 + k)], RECT{b.right + 7, b.top, b.right + (uhd ? 180 : 80), b.bottom},
           !IsWindowEnabled(boxes[k].m_hWnd));
    }
  };
  levelRow(m_chkBrightness, tc_adv_str[1]);
  levelRow(m_chkSpeed, tc_adv_str[2]);

  if (first && first->m_hWnd) {
    const RECT f = ChildRect(first->m_hWnd);
    const int lift = uhd ? 20 : 0;
    text(tc_adv_str[0], RECT{f.left + 1, f.top - 42 - lift, f.left + 100, f.top - 28 - lift}, first->m_bDisabled != 0);
    for (int k = 0; k < kSwatchCount; ++k) {
      const CColorBtnDlg* s = m_pSwatch[k];
      if (!s || !s->m_hWnd || !IsWindowVisible(s->m_hWnd)) continue;
      const RECT r = ChildRect(s->m_hWnd);
      const int up = uhd ? 10 : 0;
      text(std::to_string(k + 1), RECT{r.left, r.top - 20 - up, r.right, r.top - 3 - up}, s->m_bDisabled != 0,
           kTextLineCentred);
    }
  }
  paint.CopyToTarget();
}

// Releases things in the order the threads need. Timers and notifications go first, so no new work
// is scheduled. The apply worker is stopped and the dark writes awaited before the profiles are
// removed, and then the tray icon and the swatch windows go. It runs after ExitProgram, and also
// after a start-up that failed.
BOOL CVundroDlg::DestroyWindow() {
  pfnLog("DestroyWindow START");
  RemovePropW(m_hWnd, kRunningWindowProperty);
  RemovePropW(m_hWnd, kEndingWindowProperty);
  RemoveKeyboardCues(m_hWnd);
  KillTimer(m_hWnd, kTrayRetryTimer);
  KillTimer(m_hWnd, kTrayAfterPaintTimer);
  KillTimer(m_hWnd, kAutoApplyTimer);
  KillTimer(m_hWnd, kRequestRetryTimer);
  KillTimer(m_hWnd, kLightsTimer);
  KillTimer(m_hWnd, kProfileTimer);
  KillTimer(m_hWnd, kLanguageTimer);
  m_foreground.Stop();
  if (m_bSessionNotify) WTSUnRegisterSessionNotification(m_hWnd);
  m_bSessionNotify = false;
  if (m_hDisplayNotify) UnregisterPowerSettingNotification(m_hDisplayNotify);
  m_hDisplayNotify = nullptr;
  // Before the profiles go: the worker reads the current one.
  StopApplyWork();
  AwaitDarkWrites(kDarkWritesAtExitMs);
  m_pBackground.reset();
  ProfileStore.RemoveAll();
  // Deleted only when it was added, which m_tray.hWnd shows.
  if (m_tray.hWnd) {
    Shell_NotifyIconW(NIM_DELETE, &m_tray);
    m_tray = NOTIFYICONDATAW{};
  }
  // A callback given by whoever made the window, if one was given.
  if (m_onDestroying) m_onDestroying();
  if (m_hDevNotify) UnregisterDeviceNotification(m_hDevNotify);
  m_hDevNotify = nullptr;
  for (CColorBtnDlg*& swatch : m_pSwatch) {
    if (swatch && swatch->m_hWnd) swatch->DestroyWindow();
    delete swatch;
    swatch = nullptr;
  }
  if (m_pCustomSwatch && m_pCustomSwatch->m_hWnd) m_pCustomSwatch->DestroyWindow();
  delete m_pCustomSwatch;
  m_pCustomSwatch = nullptr;
  pfnLog("DestroyWindow END");
  if (ghMainWnd == m_hWnd) ghMainWnd = nullptr;
  return CDialog::DestroyWindow();
}

// DeviceRowView

bool CVundroDlg::PlaceIcon(int slot, const Rect32& rect, const std::string& imagePath, const std::string& name) {
  // A slot with no window returns true, so it does not count as an image failure; otherwise the
  // result is true only when the image loaded.
  CDevIcoBtn& icon = m_icons[slot];
  if (!icon.m_hWnd) return true;
  // Repainted: a row that tightens or widens uncovers parts of the window the icons hid.
  MoveWindow(icon.m_hWnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
  const RECT r{rect.left, rect.top, rect.right, rect.bottom};
  // The background of the icon's rectangle is passed along with the image file.
  const int loaded =
      icon.SetImage(CDevIcoBtn::kStateAll, m_pBackground.get(), m_pBackground ? &r : nullptr, Widen(imagePath).c_str());
  icon.SetName(Widen(name));
  ShowWindow(icon.m_hWnd, SW_SHOW);
  return loaded != 0;
}

void CVundroDlg::HideIcon(int slot) {
  if (m_icons[slot].m_hWnd) ShowWindow(m_icons[slot].m_hWnd, SW_HIDE);
}

bool CVundroDlg::IsIconSelected(int slot) { return m_icons[slot].m_bSelected != 0; }

void CVundroDlg::SetIconSelected(int slot, bool selected) {
  m_icons[slot].m_bSelected = selected ? 1 : 0;
  // Repainted so the selection shows at once.
  if (m_icons[slot].m_hWnd) ::InvalidateRect(m_icons[slot].m_hWnd, nullptr, TRUE);
}

// ProfileSwitchHost

bool CVundroDlg::SwitchBlocked() {
  // A modal box owned by the window disables it.
  return m_bExiting || m_bInApplyCommand || m_bRenaming || IsApplyDispatchRunning() || !IsWindowEnabled(m_hWnd);
}

uint32_t CVundroDlg::CurrentProfileId() {
  const Profile* p = ProfileStore.GetCurrent();
  return p ? p->dwId : 0;
}

// number counts from 1, and a number below 1 gives 0.
uint32_t CVundroDlg::ProfileIdAt(int number) {
  const Profile* p = number >= 1 ? ProfileStore.GetAt(static_cast<size_t>(number - 1)) : nullptr;
  return p ? p->dwId : 0;
}

// Saves the profiles before the panel moves to the new one, then saves the new current id. False
// when the id is unknown.
bool CVundroDlg::MakeCurrent(uint32_t id) {
  const Profile* p = ProfileStore.FindById(id);
  if (!p) return false;
  // The profile being left is kept as an apply keeps it.
  SaveProfiles();
  m_panel.ReselectProfile(id);
  SaveCurrentId();
  pfnLog("Profile switched to %s", LogExcerpt(ProfileName(*p)).c_str());
  return true;
}

void CVundroDlg::ScheduleSwitchTick(uint32_t ms) {
  if (!m_bExiting) SetTimer(m_hWnd, kProfileTimer, ms, nullptr);
}

// Said with a switch made while the lights are out.
constexpr const char* kSwitchedWhileDark = "; the lights are out: the devices take it when they come back";

// Answers the requesters of a profile switch. A failed switch, or one whose profile is gone, gets
// an error. When an apply follows, they move to m_profileApplyRequests and are answered by the
// apply's outcome or by SwitchApplyDropped. Otherwise they are answered now, with a note when the
// lights are out.
void CVundroDlg::SwitchDone(uint32_t id, bool made, bool applyFollows) {
  const Profile* p = ProfileStore.FindById(id);
  if (!made || !p) {
    for (WindowHandle requester : m_profileRequests)
      m_replies.Queue(requester, kCopyDataProfileReply, EncodeProgramAnswer({false, "the profile is gone", {}}));
    m_profileRequests.clear();
    return;
  }
  // Example: "profile 2 (Work) is current".
  const std::string headline = Format("profile %d (%s) is current", ProfileNumber(p), ProfileName(*p).c_str());
  if (applyFollows) {
    // Answered once the apply has written every device.
    m_profileApplyHeadline = headline;
    m_profileApplyRequests.insert(m_profileApplyRequests.end(), m_profileRequests.begin(), m_profileRequests.end());
    m_profileRequests.clear();
    return;
  }
  AnswerWithOutcome(m_profileRequests, kCopyDataProfileReply,
                    m_lights.Dark() ? headline + kSwitchedWhileDark : headline, {});
  m_profileRequests.clear();
}

// The apply after a switch was dropped because the lights are out. The waiting requesters hear
// that the switch is made and that the devices take it when they come back.
void CVundroDlg::SwitchApplyDropped() {
  AnswerWithOutcome(m_profileApplyRequests, kCopyDataProfileReply, m_profileApplyHeadline + kSwitchedWhileDark, {});
  m_profileApplyRequests.clear();
}

// Takes two forms: "switch\n<profile>" and "rename\n<profile>\n<name>", where the profile is
// matched by number or by name. A switch is answered later by SwitchDone, a rename at once. False
// for a wrong form, or for an answer that could not be queued.
bool CVundroDlg::OnProfileRequest(const WindowRequest& request) {
  const std::vector<std::string> lines = RequestLines(request.text);
  const bool rename = lines.size() == 3 && lines[0] == "rename";
  if (!rename && !(lines.size() == 2 && lines[0] == "switch")) {
    pfnLog("Profile request refused: %s", LogExcerpt(request.text).c_str());
    return false;
  }
  const auto answer = [&](bool ok, const std::string& line) {
    return m_replies.Queue(request.replyTo, kCopyDataProfileReply, (ok ? "ok\n" : "error\n") + line);
  };
  size_t index = 0;
  Profile* profile = FindProfile(ProfileStore, lines[1], &index);
  if (!profile) return answer(false, "no profile is numbered or named " + lines[1]);
  if (!rename) {
    // A full queue is answered with an error at once.
    if (m_profileRequests.size() >= kMaxWaitingRequests) return answer(false, "too many requests wait already");
    pfnLog("Profile request: %d", static_cast<int>(index + 1));
    m_profileRequests.push_back(request.replyTo);
    m_switch.SwitchTo(profile->dwId);
    return true;
  }
  ProfileNameCheck check = ProfileNameCheck::kOk;
  {
    ProfileWriteLock lock;
    // The check result decides the answer, and only an accepted name is saved.
    check = RenameProfile(profile, lines[2]);
  }
  switch (check) {
    case ProfileNameCheck::kOk: break;
    case ProfileNameCheck::kEmpty: return answer(false, "the name is empty");
    case ProfileNameCheck::kTooLong: return answer(false, "the name is longer than 19 characters");
    case ProfileNameCheck::kControlCharacter: return answer(false, "the name holds a control character");
  }
  if (!SaveProfiles()) return answer(false, "pro.dct could not be saved");
  return answer(true, Format("profile %d is named %s", static_cast<int>(index + 1), ProfileName(*profile).c_str()));
}

void CVundroDlg::AppendProfileEntries(HMENU menu) {
  const Profile* current = ProfileStore.GetCurrent();
  // Profiles beyond the ids from ID_TRAY_PROFILE_FIRST to ID_TRAY_PROFILE_LAST are left out of the
  // menu.
  for (size_t k = 0; k < ProfileStore.GetCount() && ID_TRAY_PROFILE_FIRST + k <= ID_TRAY_PROFILE_LAST; ++k) {
    const Profile* p = ProfileStore.GetAt(k);
    AppendMenuW(menu, MF_STRING | (p == current ? MF_CHECKED : MF_UNCHECKED),
                ID_TRAY_PROFILE_FIRST + static_cast<UINT>(k), MenuText(ProfileName(*p)).c_str());
  }
  AppendMenuW(menu, MF_STRING | (current ? 0 : MF_GRAYED), ID_TRAY_RENAME, Widen(tc_tray_rename).c_str());
  AppendMenuW(menu, MF_STRING | (m_switch.ByProgram() ? MF_CHECKED : MF_UNCHECKED), ID_TRAY_BY_PROGRAM,
              Widen(tc_tray_by_program).c_str());
  // Only once a program has come to the front: a greyed item naming nobody looks broken.
  const std::string& program = m_switch.ProgramInFront();
  if (!program.empty())
    AppendMenuW(menu, MF_STRING | (current ? 0 : MF_GRAYED), ID_TRAY_RULE_FOR,
                MenuText(FillText(tc_tray_rule_for, program)).c_str());
}

// The name dialog is modal; meanwhile m_bRenaming blocks a second rename and, through
// SwitchBlocked, profile switches. The check lambda refuses a bad name inside the dialog with the
// language's text. The profile is looked up again by id afterwards, since it may be gone when the
// dialog closes.
void CVundroDlg::RenameCurrentProfile() {
  Profile* p = ProfileStore.GetCurrent();
  if (!p || m_bExiting || m_bRenaming) return;
  const uint32_t id = p->dwId;
  const std::string old = ProfileName(*p);
  const auto check = [](const std::wstring& name) -> std::wstring {
    switch (CheckProfileName(Narrow(name))) {
      case ProfileNameCheck::kOk: return {};
      case ProfileNameCheck::kEmpty: return Widen(tc_rename_empty);
      case ProfileNameCheck::kTooLong: return Widen(tc_rename_long);
      case ProfileNameCheck::kControlCharacter: return Widen(tc_rename_bad);
    }
    return {};
  };
  m_bRenaming = true;
  std::wstring name;
  const bool ok =
      AskProfileName(this, ConfiguredControlLook(), Widen(FillText(tc_rename_prompt, old)), Widen(old), check, &name);
  m_bRenaming = false;
  Profile* still = ProfileStore.FindById(id);
  if (!ok || m_bExiting || !still) return;
  {
    ProfileWriteLock lock;
    RenameProfile(still, Narrow(name));
  }
  pfnLog("Profile renamed");
  if (!SaveProfiles()) GetUi().ShowInfoMessage(reinterpret_cast<WindowHandle>(m_hWnd), tc_tray_failed);
}

// Adds or replaces the rule that sends the program in front to the current profile's number, then
// reloads the rules so the rule takes effect. Nothing happens when no program has been seen, when
// there is no current profile, or during exit.
void CVundroDlg::AddRuleForProgramInFront() {
  const std::string program = m_switch.ProgramInFront();
  const Profile* current = ProfileStore.GetCurrent();
  const int number = ProfileNumber(current);
  if (program.empty() || number == 0 || m_bExiting) return;
  const ProfileRulesFile file = LoadProfileRules(gszAppDataDir);
  std::vector<ProfileRule> rules = file.rules;
  // A broken file is the user's to mend: it is not written over.
  if (file.ok) SetProfileRule(rules, {program, number});
  if (!file.ok || !SaveProfileRules(gszAppDataDir, rules)) {
    GetUi().ShowInfoMessage(reinterpret_cast<WindowHandle>(m_hWnd), tc_tray_failed);
    return;
  }
  pfnLog("Profile rule: %s uses profile %d", program.c_str(), number);
  ReloadRules();
}

// Reads at most one byte past kMaxProfileRulesFileSize, enough for the parser to tell a file over
// the limit from one at the limit. Without an application-data folder there are no rules to read.
void CVundroDlg::ReloadRules() {
  if (gszAppDataDir.empty()) return;
  const std::string path = gszAppDataDir + kProfileRulesFileName;
  const bool exists = FileExists(path);
  const std::optional<std::string> text =
      exists ? ReadFileBytes(path, kMaxProfileRulesFileSize + 1) : std::optional<std::string>();
  // Unchanged, or still missing: nothing to parse.
  if (m_rulesText == text && (text || !exists)) return;
  m_rulesText = text;
  m_switch.SetRules(ProfileRulesFromBytes(text, exists).rules);
}

// While switching by program is on, the rules are read again on each foreground change, so edits
// to the file take effect without a restart.
void CVundroDlg::OnForegroundProgram(const std::string& program) {
  if (m_bExiting || !m_bRunning) return;
  if (m_switch.ByProgram()) ReloadRules();
  m_switch.OnForeground(program);
}

// LightingView

CPngBtn* CVundroDlg::RowBox(int row, int box) {
  // A row other than the two named ones, or a box out of range, gives null.
  if (box < 0 || box >= kLevelBoxes) return nullptr;
  if (row == kSpeedRow) return &m_chkSpeed[box];
  if (row == kBrightnessRow) return &m_chkBrightness[box];
  return nullptr;
}

CColorBtnDlg* CVundroDlg::SwatchAt(int swatch) {
  return swatch >= 0 && swatch < kSwatchCount ? m_pSwatch[swatch] : nullptr;
}

bool CVundroDlg::IsBoxChecked(int row, int box) {
  const CPngBtn* b = RowBox(row, box);
  return b && b->m_bChecked != 0;
}

void CVundroDlg::SetBoxChecked(int row, int box, bool checked) {
  if (CPngBtn* b = RowBox(row, box)) b->SetCheck(checked ? 1 : 0);
}

bool CVundroDlg::IsBoxDisabled(int row, int box) {
  const CPngBtn* b = RowBox(row, box);
  // A box with no window counts as disabled.
  return !b || !b->m_hWnd || !IsWindowEnabled(b->m_hWnd);
}

void CVundroDlg::SetBoxDisabled(int row, int box, bool disabled) {
  CPngBtn* b = RowBox(row, box);
  if (!b || !b->m_hWnd) return;
  EnableWindow(b->m_hWnd, disabled ? FALSE : TRUE);
  ::InvalidateRect(b->m_hWnd, nullptr, TRUE);
}

uint32_t CVundroDlg::SwatchColor(int swatch) {
  const CColorBtnDlg* s = SwatchAt(swatch);
  return s ? s->m_clrColor : 0;
}

bool CVundroDlg::IsSwatchSelected(int swatch) {
  const CColorBtnDlg* s = SwatchAt(swatch);
  return s && s->m_bSelected != 0;
}

void CVundroDlg::SetSwatchSelected(int swatch, bool selected) {
  CColorBtnDlg* s = SwatchAt(swatch);
  if (!s) return;
  s->m_bSelected = selected ? 1 : 0;
  if (s->m_hWnd) ::InvalidateRect(s->m_hWnd, nullptr, TRUE);
}

bool CVundroDlg::IsSwatchDisabled(int swatch) {
  const CColorBtnDlg* s = SwatchAt(swatch);
  // A swatch that does not exist counts as disabled.
  return !s || s->m_bDisabled != 0;
}

void CVundroDlg::SetSwatchDisabled(int swatch, bool disabled) {
  CColorBtnDlg* s = SwatchAt(swatch);
  if (!s) return;
  s->m_bDisabled = disabled ? 1 : 0;
  if (s->m_hWnd) ::InvalidateRect(s->m_hWnd, nullptr, TRUE);
}

void CVundroDlg::ShowCustomColour(uint32_t colour, bool selected, bool disabled) {
  if (!m_pCustomSwatch) return;
  m_pCustomSwatch->m_clrColor = colour;
  m_pCustomSwatch->m_bSelected = selected ? 1 : 0;
  m_pCustomSwatch->m_bDisabled = disabled ? 1 : 0;
  // Repainted without erasing the background.
  if (m_pCustomSwatch->m_hWnd) ::InvalidateRect(m_pCustomSwatch->m_hWnd, nullptr, FALSE);
}

void CVundroDlg::ShowSwatch(int swatch) {
  const CColorBtnDlg* s = SwatchAt(swatch);
  if (s && s->m_hWnd) ShowWindow(s->m_hWnd, SW_SHOW);
}

// A swatch with no window reports its layout rectangle; an index out of range uses swatch 0's.
Rect32 CVundroDlg::SwatchRect(int swatch) {
  const CColorBtnDlg* s = SwatchAt(swatch);
  if (!s || !s->m_hWnd) {
    const RECT& r = GetMainLayout(gb4K).swatch[swatch >= 0 && swatch < kSwatchCount ? swatch : 0];
    return {r.left, r.top, r.right, r.bottom};
  }
  const RECT r = ChildRect(s->m_hWnd);
  return {r.left, r.top, r.right, r.bottom};
}

void CVundroDlg::SelectDropDownId(int id) { m_comboMode.SelectId(id); }

int CVundroDlg::DropDownCurrentId() { return m_comboMode.m_nSelectedId; }

void CVundroDlg::InvalidateRect(const Rect32& rect) {
  const RECT r{rect.left, rect.top, rect.right, rect.bottom};
  ::InvalidateRect(m_hWnd, &r, FALSE);
}

// ApplyCommandHost

DeviceDefinition* CVundroDlg::SelectedDefinition() {
  const DevicePage* page = m_row.GetSelectedPage();
  return page ? page->pDefinition : nullptr;
}

void CVundroDlg::RunProgressDialog(const ProgressDialogSetup& setup) {
  // A user who applies by hand is at the PC: the lights are on from this apply (the tray then
  // offers "Lights out" again), and no next start has dark to undo.
  if (m_lights.Dark() && !gszAppDataDir.empty()) RemoveFile(gszAppDataDir + kDarkMarkName);
  m_lights.LitByHand();
  // vundroctl lights on waiting for a return: this apply is the lights' return.
  AnswerWithOutcome(m_lightsOnRequests, kCopyDataLightsReply, "lights on: lit by an Apply in the window", {});
  m_lightsOnRequests.clear();
  // The progress dialog runs here with the current look.
  vundro::RunProgressDialog(this, setup, ConfiguredControlLook());
}

}  // namespace vundro
