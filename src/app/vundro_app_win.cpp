#include "app/vundro_app.h"

#include <commctrl.h>
#include <gdiplus.h>
#include <shlwapi.h>

#include <vector>

#include "app/emulated_device_events_win.h"
#include "app/single_instance.h"
#include "app/startup.h"
#include "base/config.h"
#include "base/globals.h"
#include "base/language_choice.h"
#include "base/log.h"
#include "base/messages.h"
#include "base/texts.h"
#include "catalogue/profile_store.h"
#include "catalogue/sensors.h"
#include "controls/menu_ex.h"
#include "controls/msg_dlg.h"
#include "emulation_mode.h"
#include "mainwnd/start_with_windows.h"
#include "mainwnd/vundro_dlg.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "platform/win32/ui_win32.h"
#include "platform/win32/wide.h"

namespace vundro {

namespace {

std::wstring AppFontPath() { return Widen(gszExeDir + "appfont.ttf"); }

class Win32InstanceSystem : public InstanceSystem {
 public:
  explicit Win32InstanceSystem(HANDLE& mutex) : mutex_(mutex) {}
  bool OpenMutex() override {
    mutex_ = CreateMutexW(nullptr, FALSE, kMutexName);
    const DWORD error = GetLastError();
    // Without the mutex one instance cannot be ensured; the program runs all the same.
    if (!mutex_) pfnLog("CreateMutex err=%x", static_cast<unsigned>(error));
    return mutex_ && error == ERROR_ALREADY_EXISTS;
  }
  void CloseMutex() override {
    if (mutex_) CloseHandle(mutex_);
    mutex_ = nullptr;
  }
  uintptr_t FindInstanceWindow() override {
    for (HWND w : OwnWindows())
      if (GetPropW(w, kRunningWindowProperty)) return reinterpret_cast<uintptr_t>(w);
    return 0;
  }
  bool InstanceStarting() override {
    for (HWND w : OwnWindows())
      if (!GetPropW(w, kRunningWindowProperty) && !GetPropW(w, kEndingWindowProperty)) return true;
    return false;
  }
  bool ToolWorking() override {
    HANDLE tool = ::OpenMutexW(SYNCHRONIZE, FALSE, kToolMutexName);
    if (tool) CloseHandle(tool);
    return tool != nullptr;
  }
  void RequestShow(uintptr_t window) override {
    PostMessageW(reinterpret_cast<HWND>(window), WM_TRAYNOTIFY, 0, kTrayShowRequest);
  }

 private:
  // The main windows of other instances: the title alone is anyone's to take (a folder window
  // named after the program), the class with it is ours.
  static std::vector<HWND> OwnWindows() {
    std::vector<HWND> windows;
    const std::wstring title = Widen(gVar.pszTitle);
    for (HWND w = FindWindowExW(nullptr, nullptr, kMainWindowClass, title.c_str()); w;
         w = FindWindowExW(nullptr, w, kMainWindowClass, title.c_str()))
      windows.push_back(w);
    return windows;
  }

  HANDLE& mutex_;
};

// An end the user did not ask for: in the log and on the screen.
void ReportStartFailure(const std::string& text) {
  pfnLog("Start failed: %s", text.c_str());
  GetUi().ShowMessageBox(text, "Error", kMbOk | kMbIconError);
}

// A program started elevated (from an installer, say) takes from ordinary programs only the
// messages it lets through: the show request of a second start, the shell's announcement that
// the taskbar is back (for the tray icon) and vundroctl's requests, which it checks itself.
void AllowMessagesFromOrdinaryPrograms(HWND window) {
  const struct {
    UINT message;
    const char* name;
  } allowed[] = {{WM_TRAYNOTIFY, "the show request"},
                 {RegisterWindowMessageW(L"TaskbarCreated"), "TaskbarCreated"},
                 {WM_COPYDATA, "WM_COPYDATA"}};
  for (const auto& a : allowed) {
    if (a.message && ChangeWindowMessageFilterEx(window, a.message, MSGFLT_ALLOW, nullptr))
      pfnLog("Message filter: %s (%u) let through", a.name, a.message);
    else
      pfnLog("Message filter: %s (%u) not let through, err=%u", a.name, a.message,
             static_cast<unsigned>(GetLastError()));
  }
}

// Makes this thread look up the desktop window again. Wine keeps the desktop window each thread
// first saw: a start that met the desktop just as Wine closed it (its last program had ended
// a moment before) can make no window on that thread any more (error 1400) until it looks
// afresh. Windows keeps the thread on the same desktop and changes nothing.
void RefreshDesktopView() {
  if (HDESK desktop = GetThreadDesktop(GetCurrentThreadId())) SetThreadDesktop(desktop);
}

}  // namespace

void EnableDpiAwareness() {
  HMODULE user32 = LoadLibraryW(L"User32.dll");
  if (!user32) return;
  using SetAwareFn = BOOL(WINAPI*)();
  auto setAware = reinterpret_cast<SetAwareFn>(reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")));
  if (setAware) setAware();
  FreeLibrary(user32);
}

int CreateAppFont() {
  if (gVar.FontName.empty()) return 0;
  const std::wstring path = AppFontPath();
  if (!PathFileExistsW(path.c_str())) return 0;
  LOGFONTW lf{};
  lf.lfHeight = gVar.FontSize;
  lf.lfWeight = 90;
  lf.lfCharSet = 1;
  lf.lfClipPrecision = 2;
  const std::wstring face = Widen(gVar.FontName);
  lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
  gAppFont = CreateFontIndirectW(&lf);
  return gAppFont && AddFontResourceW(path.c_str()) != 0 ? 1 : 0;
}

void RemoveAppFont() {
  if (!gVar.FontName.empty()) RemoveFontResourceW(AppFontPath().c_str());
}

BOOL CVundroApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), 0xFF};
  InitCommonControlsEx(&controls);
  CApp::InitInstance();

  Gdiplus::GdiplusStartupInput gdiplusInput;
  const Gdiplus::Status gdiplus = Gdiplus::GdiplusStartup(&m_gdiplusToken, &gdiplusInput, nullptr);
  InstallSkinnedMessages(&ConfiguredControlLook);
  m_bFontsReady = 0;

  gszExeDir = GetExeDir();
  if (gszExeDir.empty()) {
    // Nothing can be logged yet: the configuration sits in the program folder.
    MessageBoxW(nullptr, L"The program folder could not be determined.", L"Error", MB_OK | MB_ICONERROR);
    m_exitCode = kExitStartFailed;
    return FALSE;
  }
  BuildSensorTables();
  ReadConfig();
  CreateAppDataDir();
  UseUserDiagnostics();
  const std::string languageChosen = ChooseStartLanguage(gszAppDataDir, UserInterfaceLanguageTag());
  LoadTexts(TextFilePath());
  CompleteTitleAndVersion();
  LogLaunch();
  if (!languageChosen.empty()) pfnLog("%s", languageChosen.c_str());
  // Without GDI+ no skin image loads; the window says so when it cannot draw itself.
  if (gdiplus != Gdiplus::Ok) pfnLog("GdiplusStartup err=%d", static_cast<int>(gdiplus));
  if (!IfMatch()) {
    m_exitCode = kExitStartFailed;
    return FALSE;
  }
  LoadMenuExLibrary(gszExeDir, ConfiguredControlLook());

  Win32InstanceSystem instances(m_hMutex);
  switch (ClaimSingleInstance(instances, GetClock())) {
    case InstanceClaim::kClaimed: break;
    case InstanceClaim::kHandedOver: return FALSE;
    case InstanceClaim::kStillEnding:
      m_exitCode = kExitStartFailed;
      ReportStartFailure(
          FillText(TextOr(tc_start_closing, "%s is still closing. Start it again in a moment."), gVar.pszTitle));
      return FALSE;
    case InstanceClaim::kStillStarting:
      m_exitCode = kExitStartFailed;
      ReportStartFailure(
          FillText(TextOr(tc_start_starting, "%s is still starting. Start it again in a moment."), gVar.pszTitle));
      return FALSE;
    case InstanceClaim::kToolWorking:
      m_exitCode = kExitStartFailed;
      ReportStartFailure(
          FillText(TextOr(tc_start_tool_busy, "vundroctl is still writing the devices. Start %s again in a moment."),
                   gVar.pszTitle));
      return FALSE;
  }

  // Demo mode and tests attach emulated devices instead of the real HID stack. Only in the one
  // instance: the emulation rewrites its state file and clears its control file.
  if (emu::SelectHidSystem(GetCommandLineArguments()) && emu::SavePauseMs() > 0) {
    // Tests that end the program in the middle of a save: the moment between the new copy
    // and the replace is made long and announced. Only an emulation file asks for it.
    SetBeforeReplaceHook([](const std::string&, const std::string& finalPath) {
      pfnLog("Emulation: save paused before replacing %s", finalPath.substr(finalPath.find_last_of("\\/") + 1).c_str());
      GetClock().Sleep(static_cast<uint32_t>(emu::SavePauseMs()));
      return true;
    });
  }
  if (GetOsVersionCode() > 4) EnableDpiAwareness();
  gb4K = Is4KScreenWidth(GetSystemMetrics(SM_CXSCREEN));
  if (!CreateAppFont()) {
    // A font made for a file that could not be registered is of no use.
    if (gAppFont) DeleteObject(gAppFont);
    gAppFont =
        CreateFontW(gb4K ? 30 : gVar.FontSize, 0, 0, 0, 600, FALSE, FALSE, FALSE, 1, 0, 0, 0, 0x20, L"MS Shell Dlg");
  }
  m_bFontsReady = 1;

  bool startInTray = false;
  for (const std::string& argument : GetCommandLineArguments())
    if (argument == kTraySwitch) startInTray = true;
  DWORD createError = 0;
  bool failed = false;
  MakeWindowWithRetries(
      GetClock(),
      [&](int attempt) {
        if (attempt < emu::WindowFailures()) {  // tests: as if the desktop were not there
          createError = ERROR_INVALID_WINDOW_HANDLE;
          failed = true;
          pfnLog("The main window could not be created (error %u)", static_cast<unsigned>(createError));
          return false;
        }
        CVundroDlg dlg;
        dlg.m_bStartInTray = startInTray;
        // Demo mode and tests: emulated plugs and unplugs arrive like the system's own events.
        dlg.m_onReadyForDevices = [](HWND window) {
          AllowMessagesFromOrdinaryPrograms(window);
          ForwardEmulatedDeviceEvents(window);
          emu::StartHotPlugControl();
        };
        dlg.m_onDestroying = [] {
          emu::StopHotPlugControl();
          StopForwardingEmulatedDeviceEvents();
        };
        m_pMainWnd = &dlg;
        dlg.DoModal();
        m_pMainWnd = nullptr;
        failed = dlg.CreateFailed();
        createError = dlg.CreateError();
        if (failed) pfnLog("The main window could not be created (error %u)", static_cast<unsigned>(createError));
        return !dlg.MadeNoWindow();
      },
      RefreshDesktopView);
  if (failed) {
    m_exitCode = kExitStartFailed;
    RefreshDesktopView();  // the message needs a window too
    ReportStartFailure(FillText(TextOr(tc_start_no_window, "The main window could not be created (error %s)."),
                                std::to_string(createError)));
  }
  return FALSE;
}

int CVundroApp::ExitInstance() {
  SetSkinnedMessageHandler(nullptr);  // the skinned dialog needs GDI+
  if (m_gdiplusToken) Gdiplus::GdiplusShutdown(m_gdiplusToken);
  m_gdiplusToken = 0;
  if (m_hMutex) CloseHandle(m_hMutex);
  m_hMutex = nullptr;
  if (m_bFontsReady == 1) RemoveAppFont();
  pfnLog("Driver exit");
  CApp::ExitInstance();
  return m_exitCode;
}

int RunApplication(HINSTANCE instance) {
  CVundroApp app;
  return app.Run(instance);
}

}  // namespace vundro
