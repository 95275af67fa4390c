#pragma once
// The main window: a borderless dialog over the skin image with the device row, the lighting
// controls, Apply, Restore and Exit, and the tray icon. It owns the program's run-time objects:
// the device slots, the device notification and (through the catalogue) the drivers.
#include <windows.h>

#include <functional>
#include <shellapi.h>

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/globals.h"
#include "catalogue/catalogue.h"
#include "catalogue/profile.h"
#include "controls/color_btn_dlg.h"
#include "controls/combo_btn.h"
#include "controls/control_look.h"
#include "controls/dev_ico_btn.h"
#include "controls/png_btn.h"
#include "controls/skin.h"
#include "mainwnd/apply_command.h"
#include "mainwnd/apply_flow.h"
#include "mainwnd/auto_apply.h"
#include "mainwnd/device_row.h"
#include "mainwnd/lighting_panel.h"
#include "mainwnd/lighting_request.h"
#include "mainwnd/lights_out.h"
#include "mainwnd/profile_switch.h"
#include "platform/win32/foreground_win32.h"
#include "platform/win32/framework.h"
#include "platform/window_request.h"

namespace vundro {

enum : UINT {
  ID_TRAY_SHOW = 0x6000,
  ID_TRAY_EXIT = 0x6001,
  ID_TRAY_RESUME = 0x6002,
  ID_TRAY_ARRIVAL = 0x6003,
  ID_TRAY_AUTOSTART = 0x6004,
  ID_TRAY_LIGHTS = 0x6005,
  ID_TRAY_DARK_SCREEN = 0x6006,
  ID_TRAY_DARK_LOCK = 0x6007,
  ID_TRAY_DARK_SLEEP = 0x6008,
  ID_TRAY_DARK_SHUTDOWN = 0x6009,
  ID_TRAY_BY_PROGRAM = 0x600A,
  ID_TRAY_RENAME = 0x600B,
  ID_TRAY_RULE_FOR = 0x600C,
  // One entry per profile of the list, in its order.
  ID_TRAY_PROFILE_FIRST = 0x6010,
  ID_TRAY_PROFILE_LAST = 0x601F,
  // One entry per configured language slot.
  ID_TRAY_LANGUAGE_FIRST = 0x6020,
  IDM_ABOUTBOX = 0x0010
};
constexpr int kLevelBoxes = 3;

// The main window handle, kept for whoever needs it process-wide; null before and after.
extern HWND ghMainWnd;

// Where the controls sit, in one layout.
struct MainLayout {
  RECT minimise, close, mode;
  RECT brightness[kLevelBoxes], speed[kLevelBoxes];
  RECT apply, restore;
  RECT swatch[kSwatchCount];
  RECT exit;
  RECT version;
  // The custom colour choice: on the heading's line, ending where the swatch row ends.
  RECT custom;
};
const MainLayout& GetMainLayout(int uhd);

// The swatch colours, red to white.
constexpr COLORREF kSwatchColours[kSwatchCount] = {0x0000FF, 0x0080FF, 0x00FFFF, 0x00FF00,
                                                   0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
// Labels of disabled controls.
constexpr COLORREF kDisabledTextColour = 0x323232;

// The controls' look from the settings, the 4K flag and the application font, with the shared
// message numbers.
ControlLook ConfiguredControlLook();

class CVundroDlg : public CDialog,
                   private DeviceRowView,
                   private LightingView,
                   private ApplyCommandHost,
                   private AutoApplyHost,
                   private LightsOutHost,
                   private ProfileSwitchHost {
 public:
  CVundroDlg();
  ~CVundroDlg() override;

  // The timer on which arrived devices are looked for.
  static constexpr UINT_PTR kArrivalTimer = 0x7104;

  // Shows and activates the window (tray click, tray menu, a second instance's request).
  void ShowMainWindow();
  // Saves the profiles, stops the drivers, empties the catalogue and closes the window.
  void ExitProgram();

  // What start-up adds around the window's life (demo mode's emulated plugs and unplugs): run
  // when the window is ready for device arrivals, and when it is being destroyed.
  std::function<void(HWND)> m_onReadyForDevices;
  std::function<void()> m_onDestroying;
  // Started with --tray (from the log-on list): hidden in the tray whatever TrayIcon says.
  bool m_bStartInTray = false;

  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL DestroyWindow() override;
  // Paints the window's contents into dc (buffered).
  void Paint(HDC dc);

  // The controls; the lighting panel works on them.
  SkinImagePtr m_pBackground;
  HDEVNOTIFY m_hDevNotify = nullptr;
  NOTIFYICONDATAW m_tray = {};
  CPngBtn m_btnMinimise;
  CPngBtn m_btnClose;
  CComboBtn m_comboMode;
  CPngBtn m_chkBrightness[kLevelBoxes];
  CPngBtn m_chkSpeed[kLevelBoxes];
  CPngBtn m_btnRestore;
  CPngBtn m_btnApply;
  CPngBtn m_btnExit;
  CColorBtnDlg* m_pSwatch[kSwatchCount] = {};
  CCustomColorBtn* m_pCustomSwatch = nullptr;
  int m_bShowAtStart = 1;
  HFONT m_pFont = nullptr;
  HFONT m_hFallbackFont = nullptr;
  CDevIcoBtn m_icons[kRowSlots];
  DeviceRow m_row;
  HICON m_hIcon = nullptr;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(HDC) override { return TRUE; }
  void OnLButtonDown(UINT flags, POINT point) override;
  // WM_CLOSE from outside (the system menu, Alt+F4, another program) runs the exit command
  // first, so the profiles are saved and the drivers stopped as with the Exit button.
  void OnCancel() override;

 private:
  // 1 when the window and its controls were made; 0 after "Load skins failed.".
  int LoadSkin();
  void RegisterDeviceEvents();
  // Adds the tray icon, or keeps trying every second while the shell is not there yet.
  void AddTrayIcon();
  bool TryAddTrayIcon();
  void OnTimer(UINT_PTR id) override;
  void ShowTrayMenu();
  bool WantsTrayIcon() const;
  // The tray menu's switches.
  void OnTraySwitch(UINT id);
  // WM_COPYDATA: vundroctl's lighting choice or its question for the devices; true when taken.
  bool OnApplyRequest(LPARAM copyData);
  // Starts the apply the waiting requests asked for, or tries again shortly.
  void StartRequestedApply();
  // WM_APPLY_REQUEST_DONE: the quiet applies that ended. Those of requesters are saved and
  // answered, the automatic ones told to m_auto. The message carries nothing (any program can
  // post it): the outcomes wait here.
  struct QuietApplyDone {
    DispatchOutcome outcome;
    std::vector<WindowHandle> requesters;
    bool automatic = false;
    // An automatic apply that vundroctl lights or profile waits for: answered with this kind
    // and headline once its writes are done.
    uint32_t replyKind = 0;
    std::string headline;
  };
  struct QuietApplyOutcomes {
    std::mutex lock;
    std::vector<QuietApplyDone> done;
  };
  void OnQuietApplyDone();
  // What a quiet dispatch calls when it ends: keeps the outcome and posts the message.
  DispatchDone OutcomeToWindow(std::vector<WindowHandle> requesters, bool automatic = false, uint32_t replyKind = 0,
                               std::string headline = {});
  // Answers vundroctl lights or profile (kind) once the writes are done: ok with the headline
  // and every device's outcome.
  void AnswerWithOutcome(const std::vector<WindowHandle>& requesters, uint32_t kind, const std::string& headline,
                         const ApplyReport& report);
  // An automatic apply for these requesters: started (they wait for its end) or not.
  bool StartAnsweredAutoApply(std::vector<WindowHandle>& requesters, uint32_t kind, const std::string& headline);
  // Queued for the reply thread: the window never waits for a requester.
  void AnswerRequests(const std::vector<WindowHandle>& requesters, const ApplyReport& report);
  void ReselectProfile(uint32_t id);
  // The controls' commands of the lighting panel and the apply flow. The Apply and Restore hook
  // returns false when it stopped early (no default command handling then).
  bool OnApplyCommand(bool restore);
  void OnModeCommand();
  void OnCheckBoxCommand(HWND box);
  // WM_COLORBTN_SELECT; returns the message result.
  int OnColorBtnSelect(int index);
  // The colour chooser over the window, with the remembered custom colours; a colour chosen
  // becomes the lighting colour and the first remembered one.
  void ChooseCustomColour();
  // Keeps the window's place in options.ini (not while minimised or never shown).
  void RememberWindowPosition();
  // The kept place, moved onto a monitor there is now; false when none was kept.
  bool PlaceAtRememberedPosition(int width, int height);

  // DeviceRowView
  bool PlaceIcon(int slot, const Rect32& rect, const std::string& imagePath, const std::string& name) override;
  void HideIcon(int slot) override;
  bool IsIconSelected(int slot) override;
  void SetIconSelected(int slot, bool selected) override;
  void RunExitCommand() override { ExitProgram(); }
  WindowHandle OwnerWindow() override { return reinterpret_cast<WindowHandle>(m_hWnd); }
  // A device plugged in while the lights are out gets its dark, not the profile.
  void DeviceArrived(DeviceDefinition* definition) override;
  bool ScheduleArrivalCheck(uint32_t ms) override;

  // AutoApplyHost
  bool StartAutoApply(const std::vector<DeviceDefinition*>& targets) override;
  std::vector<DeviceDefinition*> PresentDevices() override;
  void ScheduleTick(uint32_t ms) override;
  void CancelTick() override;
  bool ArrivalsPending() override { return m_row.ArrivalsPending(); }

  // LightsOutHost
  bool WriteDark(uint32_t deadlineMs) override;
  bool AwaitDark(uint32_t deadlineMs) override;
  bool StartReturn(bool afterWake) override;
  void ScheduleLightsTick(uint32_t ms) override;
  // Writes the dark to the devices on a thread; WM_LIGHTS_DARK_DONE tells the end.
  // lightsOutWrite: the write of the lights going out, whose end LightsOut waits for (an
  // arrival's write is waited for by nobody).
  void WriteDarkInBackground(std::vector<DeviceDefinition*> devices, bool lightsOutWrite);
  // The lights-out switches of the options in force.
  void UpdateLightsOutSwitches();
  // WM_POWERBROADCAST's power-setting change: the screen off, dimmed or on.
  void OnPowerSettingChange(LPARAM setting);

  // ProfileSwitchHost
  bool SwitchBlocked() override;
  uint32_t CurrentProfileId() override;
  uint32_t ProfileIdAt(int number) override;
  bool MakeCurrent(uint32_t id) override;
  bool ApplyCurrent() override;
  // Also AutoApplyHost's: no automatic apply while the lights are out.
  bool LightsAreOut() override { return m_lights.Dark(); }
  void ScheduleSwitchTick(uint32_t ms) override;
  void SwitchDone(uint32_t id, bool made, bool applyFollows) override;
  void SwitchApplyDropped() override;
  // vundroctl's switch or rename of a profile; true when taken.
  bool OnProfileRequest(const WindowRequest& request);
  // The tray menu's profile entries.
  void AppendProfileEntries(HMENU menu);
  void RenameCurrentProfile();
  void AddRuleForProgramInFront();
  // Reads the rules file again when it changed (vundroctl, or the user's editor, wrote it).
  void ReloadRules();
  void OnForegroundProgram(const std::string& program);
  // Every text the window and its controls show, from the texts in force.
  void ShowTexts();
  // The tray menu's language: stored in lang.ini, then the texts loaded and shown again.
  void ChooseLanguage(int slot);
  void ReloadTexts();

  // LightingView
  bool IsBoxChecked(int row, int box) override;
  void SetBoxChecked(int row, int box, bool checked) override;
  bool IsBoxDisabled(int row, int box) override;
  void SetBoxDisabled(int row, int box, bool disabled) override;
  uint32_t SwatchColor(int swatch) override;
  bool IsSwatchSelected(int swatch) override;
  void SetSwatchSelected(int swatch, bool selected) override;
  bool IsSwatchDisabled(int swatch) override;
  void SetSwatchDisabled(int swatch, bool disabled) override;
  void ShowSwatch(int swatch) override;
  void ShowCustomColour(uint32_t colour, bool selected, bool disabled) override;
  Rect32 SwatchRect(int swatch) override;
  void SelectDropDownId(int id) override;
  int DropDownCurrentId() override;
  void InvalidateRect(const Rect32& rect) override;
  bool Is4K() override { return gb4K != 0; }
  // LightingView and ApplyCommandHost
  std::vector<DeviceDefinition*> ShownDevices() override { return m_row.ShownDefinitions(); }
  // ApplyCommandHost
  DeviceDefinition* SelectedDefinition() override;
  void RunProgressDialog(const ProgressDialogSetup& setup) override;
  WindowHandle Owner() override { return reinterpret_cast<WindowHandle>(m_hWnd); }
  bool Exiting() override { return m_bExiting; }

  // The box of a row (kSpeedRow, kBrightnessRow), or null.
  CPngBtn* RowBox(int row, int box);
  // Swatch 0 to 7, or null.
  CColorBtnDlg* SwatchAt(int swatch);
  // The controls Tab and Shift+Tab go through, in order: the drop-down, the usable swatches and
  // check boxes, Apply, Restore, the shown device icons left to right, Exit.
  std::vector<HWND> TabOrder();
  // Tab, Shift+Tab, Space, Enter and Alt+Down on the window or its controls; true when the
  // key was taken.
  bool OnNavigationKey(const MSG& msg);
  // Space or Enter on the focused control: what a click on it does.
  void ActOnFocusedControl(HWND focus);
  // Ends the apply worker and the dispatchers before the drivers go; answers the worker's
  // failure box meanwhile, which would otherwise keep it waiting for ever.
  void StopApplyWork();

  LightingPanel m_panel;
  AutoApply m_auto{*this};
  LightsOut m_lights{*this};
  ProfileSwitch m_switch{*this};
  ForegroundWatch m_foreground;
  // The rules file as last read, so that an unchanged one is not parsed again.
  std::optional<std::string> m_rulesText;
  // vundroctl windows waiting for their profile switch, then for the apply that follows it.
  std::vector<WindowHandle> m_profileRequests;
  std::vector<WindowHandle> m_profileApplyRequests;
  std::string m_profileApplyHeadline;
  // vundroctl lights windows waiting for the dark write, and for the return's apply.
  std::vector<WindowHandle> m_lightsOffRequests;
  std::vector<WindowHandle> m_lightsOnRequests;
  // Requesters whose automatic apply runs, with their answer's kind: told at Exit if it never ends.
  std::vector<std::pair<WindowHandle, uint32_t>> m_answeredAutoRequests;
  // What the last background lights-out write did, kept for WM_LIGHTS_DARK_DONE.
  struct DarkWriteNames {
    std::mutex lock;
    int written = 0;
    std::vector<std::string> failed;
  };
  std::shared_ptr<DarkWriteNames> m_darkOutcome = std::make_shared<DarkWriteNames>();
  bool m_bRenaming = false;
  // A language waiting to be shown, or -1.
  int m_nPendingLanguage = -1;
  // Set by the background dark write before it posts WM_LIGHTS_DARK_DONE: the message alone,
  // which any program can post, ends nothing.
  std::shared_ptr<std::atomic<int>> m_darkWritesDone = std::make_shared<std::atomic<int>>(0);
  HPOWERNOTIFY m_hDisplayNotify = nullptr;
  // vundroctl windows waiting for an apply to start, and those whose apply runs.
  std::vector<WindowHandle> m_waitingRequests;
  std::vector<WindowHandle> m_applyingRequests;
  std::shared_ptr<QuietApplyOutcomes> m_quietOutcomes = std::make_shared<QuietApplyOutcomes>();
  static bool SendAnswer(WindowHandle requester, uint32_t kind, const std::string& text);
  WindowReplySender m_replies{&CVundroDlg::SendAnswer};
  bool m_bSessionNotify = false;
  // The colour chooser's remembered colours, and its window while it is open.
  std::vector<uint32_t> m_customColours;
  HWND m_hColourDialog = nullptr;
  POINT m_lastKeptPosition = {LONG_MIN, LONG_MIN};
  // Set while an Apply or Restore runs its progress dialog: clicks that reach the buttons
  // meanwhile start nothing.
  bool m_bInApplyCommand = false;
  // An apply failure came while the progress dialog still ran; shown once the command is over.
  bool m_bFailuresWaiting = false;
  bool m_bExiting = false;
  // Set once the initialisation has shown the devices.
  bool m_bRunning = false;
  int m_nTrayRetries = 0;
};

}  // namespace vundro
