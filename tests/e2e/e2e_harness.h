#pragma once
// Driving the real VundroSync.exe from end-to-end tests: each ProgramRun owns a copy of the
// program folder with its own cfg.ini (its own appdir, so profiles never mix), an emulation
// file beside the program, the running process, and helpers to find its windows, click,
// answer message boxes, plug and unplug emulated devices, read what the program wrote and
// take screenshots. The program is always stopped at the end of the run.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "unit/test_support.h"

namespace vundro::e2e {

namespace fs = std::filesystem;

constexpr DWORD kTimeoutMs = 10000;
// Titles of the program's own dialogs.
constexpr const wchar_t* kMessageDialogTitle = L"VundroMsgTopWindow";  // the skinned message box
constexpr const wchar_t* kProgressDialogTitle = L"MyProgressDlg";

// A time-out multiplied by VUNDRO_E2E_TIME_SCALE (1 when unset): a program run under a CPU
// emulator is many times slower, and every wait of the harness stretches with it.
DWORD Scaled(DWORD timeoutMs);
// True when the waits are stretched: the program runs under a CPU emulator.
bool TimeScaled();
// Polls the condition every 20 ms until it holds (true) or the time is up (false).
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = kTimeoutMs);

// The program folder runs copy: the one the build assembled (build/<preset>/dist), or
// VUNDRO_E2E_DIST (another build's: the 32-bit program driven from the 64-bit tests).
fs::path DistDir();
// The user's folders in this prefix, as the program finds them.
fs::path DesktopDir();
fs::path LocalAppDataDir();

// A whole file, read with every sharing right so the program can still replace it meanwhile;
// empty when it cannot be opened.
std::string ReadShared(const fs::path& file);

std::wstring WindowText(HWND window);
// A top-level window of the process with exactly this title, or null; visibleOnly skips hidden ones.
HWND FindProcessWindow(DWORD processId, const std::wstring& title, bool visibleOnly = true);
// A child (at any depth) whose text is this one, '&' ignored; null when there is none.
HWND FindChildByText(HWND parent, const std::wstring& text);
// The texts of a dialog's static controls, one per line (a message box's message).
std::wstring StaticTexts(HWND dialog);

// A left click at a point of the window's client area, as the mouse gives it: move, button
// down and up posted to the deepest visible child under the point, in that child's
// coordinates. Works without focus or a window manager.
bool ClickAt(HWND window, int x, int y);
// The same at the centre of a child window.
bool ClickChild(HWND child);
// A left click through the real input queue (cursor moved there, SendInput), for code that
// reads the cursor position itself. The window is brought to the front first.
bool ClickWithInput(HWND window, int x, int y);

// The window that has the keyboard focus in the window's thread, or null.
HWND FocusedWindow(HWND window);
// A key pressed and released as the keyboard gives it to the focused window of the window's
// thread (the window itself when nothing has the focus); alt makes it a system key.
bool PressKey(HWND window, WPARAM key, bool alt = false);

// The pixels of a window (its whole rectangle, frame included) as the screen shows them.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first

  static Screenshot Of(HWND window);
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // Different colours in the picture (a blank or failed capture has one).
  size_t DistinctColours() const;
  // The pixels of the square around the point that lie in the picture, to compare states of a control.
  std::vector<uint32_t> Region(POINT centre, int half) const;
  bool SavePng(const fs::path& file) const;
};

// Whether the window's thread answers a message within 5 s (it is not hung or blocked).
bool Responds(HWND window);

// Whether the window has a tray icon with this ID (asked by changing nothing of it).
bool HasTrayIcon(HWND window, UINT id = 0);

// A device icon of the main window's row as the screen shows it: its name, its rectangle in the
// window's client coordinates and whether the selection bar is drawn along its bottom edge.
struct DeviceIcon {
  HWND window = nullptr;  // one per device slot
  std::wstring name;
  RECT rect{};
  bool selected = false;
};
// The visible device icons of the main window, left to right.
std::vector<DeviceIcon> DeviceIcons(HWND mainWindow);

class ProgramRun {
 public:
  ProgramRun();
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // cfg.ini keys of section OPT for this run (TrayIcon, Suwnd, ApplyNow, Debug, ...); set
  // before Start. appdir is private to the run unless a test sets it. Debug is 1: the run
  // is the program's debugger and keeps its log entries; with Debug=2 they are read from
  // Log.txt on the desktop instead (the prefix's desktop is the Unix home folder: avoid).
  void SetConfig(const std::string& key, const std::string& value);
  // Writes emulation.ini beside the program; Start then passes --emulate with it.
  void WriteEmulation(const std::string& text);
  // Start passes no --emulate: the devices of emulation.ini reach the program through the
  // system's HID stack (the virtual HID host serves them); the state and control files stay.
  void UseSystemHid() { systemHid_ = true; }

  // Start runs the program without being its debugger, so Log() stays empty: for a program
  // under a CPU emulator, where every debug event would cost seconds.
  void WithoutDebugger() { debugged_ = false; }
  // Starts as a new user does, without options.ini. Otherwise a run without that file gets one
  // that turns apply on arrival off, so that a plug-in changes only what a test makes it change.
  void AsNewUser() { newUser_ = true; }

  // Writes the run's cfg.ini into the program folder (Start does it too): for a tool run from
  // the folder before the program, which must find the run's appdir, not the shipped one.
  void WriteConfig();
  // Starts the program with its own folder as working folder; false when it cannot start.
  bool Start(const std::vector<std::wstring>& extraArguments = {});

  DWORD ProcessId() const { return processId_; }
  HANDLE Process() const { return process_; }
  bool Running() const;
  // Waits for the program to end by itself.
  bool WaitForExit(DWORD timeoutMs = kTimeoutMs);
  // The exit code, also once Stop has ended the run (STILL_ACTIVE while it runs).
  DWORD ExitCode() const;
  // Closes the main window and waits; ends the process by force (exit code 99) when it does
  // not go or has no main window.
  void Stop();

  // Ends the process at once (TerminateProcess, no warning) and waits until it is gone.
  void Kill();
  // The title of the main window (Title in cfg.ini).
  std::wstring Title() const;
  // Waits for a visible top-level window of the program with the title (the main window by default).
  HWND WaitForWindow(const std::wstring& title = {}, DWORD timeoutMs = kTimeoutMs);
  HWND MainWindow(bool visibleOnly = true) const;
  // Waits for a message box (or the skinned message dialog) with this title, keeps its
  // message in text and clicks the button with the given text.
  bool AnswerMessage(const std::wstring& title, const std::wstring& button, std::wstring* text = nullptr,
                     DWORD timeoutMs = kTimeoutMs);

  // Deletes a file or folder of the run's program folder copy (before Start): a definition the
  // test does not want, a skin or icon image.
  bool RemoveFromProgram(const fs::path& relative);
  // Sends the main window the WM_DEVICECHANGE record Windows sends for a USB device interface
  // with this device path (arrival or removal), built in the program's own memory.
  bool SendDeviceChange(const std::wstring& path, bool arrival = true);

  // Plugs or unplugs an emulated device (section name or device name) through the control
  // file; true once the program took the command.
  bool Plug(const std::string& device);
  bool Unplug(const std::string& device);
  // The device loses power and gets it back (its lighting as from the factory).
  bool Reset(const std::string& device);
  // Makes the device's k-th report call from now go wrong ("no answer", "error", "wrong
  // length", "junk"); true once the program took the command.
  bool Fault(const std::string& device, int k, const std::string& kind);
  // The emulated devices' state file; waits until it holds the text.
  std::string State() const;
  bool WaitForState(const std::string& part, DWORD timeoutMs = kTimeoutMs) const;

  // The program's application-data folder and the files in it (pro.dct, curid.dct).
  fs::path AppDataDir() const;
  std::string ReadAppData(const std::string& name) const;
  // The log entries so far (from Log.txt without time stamps with Debug=2); waits until one is this line.
  std::vector<std::string> Log() const;
  // For a failure message: the log, the progress dialog and any other window of the program
  // with their texts, and the device states.
  std::string Diagnosis() const;
  bool WaitForLog(const std::string& line, DWORD timeoutMs = kTimeoutMs) const;

  // Runs a program of the run's folder with the run's cfg.ini and waits for it to end; its
  // exit code (999: it could not start or was stuck), its output in output.
  DWORD RunFromFolder(const std::wstring& program, const std::wstring& arguments, std::string* output = nullptr);

  const fs::path& Folder() const { return folder_.path(); }
  fs::path EmulationFile() const { return Folder() / "emulation.ini"; }

 private:
  bool SendCommand(const std::string& command);
  void Debug(std::wstring command, HANDLE started);

  test::TempDir folder_;
  std::map<std::string, std::string> config_;
  std::vector<std::string> configOrder_;
  bool emulation_ = false;
  bool systemHid_ = false;
  bool debugged_ = true;
  bool newUser_ = false;
  int toolRuns_ = 0;
  HANDLE process_ = nullptr;
  DWORD exitCode_ = STILL_ACTIVE;  // of the process Stop ended
  DWORD processId_ = 0;
  std::thread debugger_;  // creates the process and runs its debug loop
  mutable std::mutex logMutex_;
  std::vector<std::string> debugLog_;
};

// Controls of the main window's normal layout, in client coordinates.
namespace layout {
constexpr POINT kModeDropDown{411, 176};
constexpr POINT kApply{395, 501};
constexpr POINT kRestore{543, 501};
constexpr POINT kProgressExit{494, 13};
constexpr RECT kExit{874, 603, 973, 629};
constexpr int kMenuItemHeight = 22;
constexpr int kSwatchHalf = 12;
constexpr POINT BrightnessBox(int k) { return {349 + 99 * k, 359}; }
constexpr POINT SpeedBox(int k) { return {349 + 99 * k, 434}; }
constexpr POINT SwatchCentre(int k) { return {354 + 38 * k, 282}; }
// The custom colour choice, and the middle of the colour square it shows.
constexpr POINT kCustomColour{556, 236};
constexpr POINT kCustomColourSquare{492, 236};
constexpr int kCustomColourLeft = 480;
// The swatches' colours (COLORREF), left to right.
constexpr uint32_t kSwatchColours[8] = {0x0000FF, 0x0080FF, 0x00FFFF, 0x00FF00, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
}  // namespace layout

// A visible top-level window of the process other than the known ones (a popup menu), or null.
HWND OtherProcessWindow(DWORD processId, std::vector<HWND> known);
// Clicks the control of the window at the point once it is there and enabled: a click on the
// window body would start dragging the window instead.
bool ClickControl(HWND window, POINT at);
// Opens the main window's mode drop-down and picks its entry 0 to 3.
bool ChooseMode(const ProgramRun& run, HWND mainWindow, int mode);
// Presses a command button and waits for its progress dialog to come and go.
bool PressAndWaitForProgress(ProgramRun& run, HWND mainWindow, POINT button);
// Answers the skinned question: its buttons carry their captions themselves, OK left of
// Cancel along the bottom.
bool AnswerQuestion(ProgramRun& run, bool ok);
// Clicks OK (or Cancel) of a skinned dialog with both buttons along its bottom.
bool ClickDialogButton(HWND box, bool ok);
// Whether the window draws the selection bar under the swatch.
bool SelectionBarUnder(HWND mainWindow, int swatch);
// Whether no swatch has the selection bar and the custom choice shows the colour (COLORREF) as
// the one in use (its white frame).
bool CustomColourShown(HWND mainWindow, uint32_t colour);
// Opens the colour chooser from the custom choice, types the colour into its red, green and
// blue fields and confirms it; false when the chooser did not come or go.
bool ChooseCustomColour(ProgramRun& run, HWND mainWindow, uint32_t colour);

}  // namespace vundro::e2e
