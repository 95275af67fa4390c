/*
 * Drives a copy of the built program and reads back what it shows, for end-to-end tests.
 * ProgramRun copies the dist folder, rewrites cfg.ini with this run's keys, and starts the program
 * on its own thread, which also runs the debug loop when the run is debugged. It then talks to the
 * program through posted window messages, a command file it hands over by rename, and a state
 * file, log file or debug log it reads back. The free helpers find a process's windows by title or
 * position, post mouse and key messages, and read state from screenshot pixels. WaitUntil polls
 * for results, and every timeout stretches by one scale read from the environment. A run is built,
 * configured, started, driven and stopped; the destructor also stops it and removes its app-data
 * folder.
 */
#include "e2e/e2e_harness.h"

#include <dbt.h>
#include <gdiplus.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/win32/wide.h"
#include "win32/program_debugger.h"

namespace vundro::e2e {
namespace {

// Pause between two checks of a WaitUntil condition.
constexpr DWORD kPollMs = 20;
// How long a closed program may take to save and end before it is ended by force.
constexpr DWORD kCloseTimeoutMs = 8000;

// Returns an empty path when the shell cannot resolve the folder, so callers test empty() rather
// than the call's result.
fs::path SpecialFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE)) return {};
  return path;
}

// Strips mnemonic markers so that "&OK" and "OK" compare equal when searching for buttons.
std::wstring WithoutAmpersands(std::wstring text) {
  text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
  return text;
}

// State shared with FindTopLevel through EnumWindows' LPARAM; found stays null when no window
// matches.
struct FindData {
  DWORD processId;
  const std::wstring* title;
  bool visibleOnly;
  HWND found;
};

// Skips windows of other processes and, when asked, hidden ones; the title must match exactly,
// ampersands included. Returning FALSE stops the enumeration at the first match in z-order.
BOOL CALLBACK FindTopLevel(HWND window, LPARAM param) {
  auto* data = reinterpret_cast<FindData*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != data->processId || (data->visibleOnly && !IsWindowVisible(window))) return TRUE;
  if (WindowText(window) != *data->title) return TRUE;
  data->found = window;
  return FALSE;
}

// Search text is stored already stripped of ampersands, so only the child's text is stripped per
// window.
struct ChildSearch {
  std::wstring text;
  HWND found;
};

BOOL CALLBACK FindChild(HWND child, LPARAM param) {
  auto* search = reinterpret_cast<ChildSearch*>(param);
  if (WithoutAmpersands(WindowText(child)) != search->text) return TRUE;
  search->found = child;
  return FALSE;
}

// Appends the text of every non-empty child whose class is Static, case-insensitively, with
// newlines between entries; returns TRUE so all children are visited.
BOOL CALLBACK AddStaticText(HWND child, LPARAM param) {
  wchar_t cls[32] = {};
  GetClassNameW(child, cls, 32);
  const std::wstring text = WindowText(child);
  if (_wcsicmp(cls, L"Static") == 0 && !text.empty()) {
    auto* all = reinterpret_cast<std::wstring*>(param);
    if (!all->empty()) *all += L"\n";
    *all += text;
  }
  return TRUE;
}

// The mouse message's point: client coordinates in the low and high word.
LPARAM PointParam(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

// The png encoder of GDI+.
constexpr CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// Starts GDI+ for the object's lifetime and shuts it down only if startup succeeded.
class GdiplusSession {
 public:
  GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    ok_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
  }
  ~GdiplusSession() {
    if (ok_) Gdiplus::GdiplusShutdown(token_);
  }
  bool ok() const { return ok_; }

 private:
  ULONG_PTR token_ = 0;
  bool ok_ = false;
};

// Process id plus a per-process counter, so parallel test processes and successive runs in one
// process get separate folders: the third run in process 1234 ends in "-1234-3".
std::string UniqueAppDir() {
  static std::atomic<int> counter{0};
  return "VundroE2E-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

}  // namespace

// The broad share mode lets it read files the program still holds open for writing or deleting. A
// missing or locked file gives the same empty string as an empty file; reading stops at end of
// file or on the first failed read.
std::string ReadShared(const fs::path& file) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string data;
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n) data.append(buffer, n);
  CloseHandle(h);
  return data;
}

// Read once and cached. Any value outside 1 to 1000, unparsable text or an unset variable gives 1;
// a value too long for the buffer is also ignored.
static DWORD TimeScale() {
  static const DWORD scale = [] {
    wchar_t value[16] = {};
    const DWORD n = GetEnvironmentVariableW(L"VUNDRO_E2E_TIME_SCALE", value, 16);
    const long parsed = n > 0 && n < 16 ? std::wcstol(value, nullptr, 10) : 1;
    return static_cast<DWORD>(parsed >= 1 && parsed <= 1000 ? parsed : 1);
  }();
  return scale;
}

// INFINITE passes through unchanged; at scale 5 a 2000 ms timeout becomes 10000 ms.
DWORD Scaled(DWORD timeoutMs) { return timeoutMs == INFINITE ? INFINITE : timeoutMs * TimeScale(); }

bool TimeScaled() { return TimeScale() > 1; }

// The condition is checked before the deadline, so it is always evaluated at least once, even with
// a zero timeout, and an already true condition returns without sleeping.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + Scaled(timeoutMs);
  for (;;) {
    if (condition()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(kPollMs);
  }
}

// The environment override wins when it fits in MAX_PATH. Otherwise dist sits beside the folder
// holding this executable: for X\bin\t.exe the result is X\dist.
fs::path DistDir() {
  wchar_t other[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableW(L"VUNDRO_E2E_DIST", other, MAX_PATH);
  if (n > 0 && n < MAX_PATH) return other;
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  return fs::path(exe).parent_path().parent_path() / "dist";
}

fs::path DesktopDir() { return SpecialFolder(CSIDL_DESKTOP); }
fs::path LocalAppDataDir() { return SpecialFolder(CSIDL_LOCAL_APPDATA); }

// Titles longer than 511 characters are cut off.
std::wstring WindowText(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

// Exact title match, ampersands included; returns null while no such window exists.
HWND FindProcessWindow(DWORD processId, const std::wstring& title, bool visibleOnly) {
  FindData data{processId, &title, visibleOnly, nullptr};
  EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&data));
  return data.found;
}

// Both texts are compared without ampersands, so a button labelled "&Yes" is found by "Yes".
HWND FindChildByText(HWND parent, const std::wstring& text) {
  ChildSearch search{WithoutAmpersands(text), nullptr};
  EnumChildWindows(parent, FindChild, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Joins the texts of the dialog's Static children, including grandchildren since EnumChildWindows
// descends, in enumeration order.
std::wstring StaticTexts(HWND dialog) {
  std::wstring texts;
  EnumChildWindows(dialog, AddStaticText, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// Clicks with posted messages, without moving the real cursor, so the test does not need the
// foreground. Fails if the window has gone or any post fails. x and y are client coordinates of
// window and are mapped into each child's client space on the way down.
bool ClickAt(HWND window, int x, int y) {
  if (!IsWindow(window)) return false;
  HWND target = window;
  POINT p{x, y};
  // Down to the deepest visible, enabled child under the point, as the mouse would hit it.
  for (;;) {
    HWND child = ChildWindowFromPointEx(target, p, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED | CWP_SKIPTRANSPARENT);
    if (!child || child == target) break;
    MapWindowPoints(target, child, &p, 1);
    target = child;
  }
  const LPARAM at = PointParam(p);
  return PostMessageW(target, WM_MOUSEMOVE, 0, at) && PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, at) &&
         PostMessageW(target, WM_LBUTTONUP, 0, at);
}

// The focus of the GUI thread that owns window, which may be a child control; null if that thread
// has no focus window or the query fails.
HWND FocusedWindow(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

// Keys go to the focused control, or to window when nothing has focus. The lParam bits follow the
// Win32 keystroke layout: repeat count 1, bit 29 for Alt held, and bits 30 and 31 set on key-up
// for previous state and transition.
bool PressKey(HWND window, WPARAM key, bool alt) {
  HWND target = FocusedWindow(window);
  if (!target) target = window;
  const UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN, up = alt ? WM_SYSKEYUP : WM_KEYUP;
  const LPARAM altBit = alt ? (1 << 29) : 0;
  return PostMessageW(target, down, key, 1 | altBit) && PostMessageW(target, up, key, 0xC0000001 | altBit);
}

// Clicks the centre of child in its parent's client coordinates, letting ClickAt walk back down to
// the control actually under that point.
bool ClickChild(HWND child) {
  HWND parent = GetAncestor(child, GA_PARENT);
  RECT r{};
  if (!parent || !GetWindowRect(child, &r)) return false;
  POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ScreenToClient(parent, &centre);
  return ClickAt(parent, centre.x, centre.y);
}

// Real input, unlike ClickAt: the window is brought forward and the system cursor moves, so any
// window covering the point gets the click instead.
bool ClickWithInput(HWND window, int x, int y) {
  POINT p{x, y};
  if (!ClientToScreen(window, &p)) return false;
  SetForegroundWindow(window);
  if (!SetCursorPos(p.x, p.y)) return false;
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  return SendInput(2, input, sizeof(INPUT)) == 2;
}

// Copies the window's rectangle from the screen, so overlapping windows appear in the shot. A
// zero-size window or a failed copy leaves the shot without pixels.
Screenshot Screenshot::Of(HWND window) {
  Screenshot shot;
  RECT r{};
  if (!GetWindowRect(window, &r) || r.right <= r.left || r.bottom <= r.top) return shot;
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bitmap);
  const bool copied = BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  SelectObject(mem, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  // Negative height asks GetDIBits for a top-down layout, so row 0 is the window's top.
  info.bmiHeader.biHeight = -h;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  if (copied && GetDIBits(mem, bitmap, 0, h, pixels.data(), &info, DIB_RGB_COLORS) == h) {
    // The top byte is dropped so pixels compare as 0xRRGGBB, with white as 0xFFFFFF.
    for (uint32_t& px : pixels) px &= 0x00FFFFFF;
    shot.width = w;
    shot.height = h;
    shot.pixels = std::move(pixels);
  }
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return shot;
}

// Counts unique colours through a set; an empty shot gives 0.
size_t Screenshot::DistinctColours() const { return std::set<uint32_t>(pixels.begin(), pixels.end()).size(); }

// Square of side 2*half+1 around centre, row by row, with points outside the shot skipped: half 2
// gives 25 pixels in the middle but only 9 at a corner.
std::vector<uint32_t> Screenshot::Region(POINT centre, int half) const {
  std::vector<uint32_t> region;
  for (int y = centre.y - half; y <= centre.y + half; ++y)
    for (int x = centre.x - half; x <= centre.x + half; ++x)
      if (x >= 0 && y >= 0 && x < width && y < height) region.push_back(At(x, y));
  return region;
}

// WM_NULL does nothing, so this only tests that the window's thread is pumping messages; a hung
// thread or 5 s without an answer gives false. This timeout is not scaled.
bool Responds(HWND window) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
}

// GDI+ is started and stopped for each save. The alpha byte is forced opaque because stored pixels
// have it cleared, which the 32bpp ARGB format would read as fully transparent.
bool Screenshot::SavePng(const fs::path& file) const {
  if (pixels.empty()) return false;
  GdiplusSession session;
  if (!session.ok()) return false;
  std::vector<uint32_t> argb(pixels);
  for (uint32_t& px : argb) px |= 0xFF000000u;
  Gdiplus::GpBitmap* bitmap = nullptr;
  if (Gdiplus::DllExports::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB,
                                                     reinterpret_cast<BYTE*>(argb.data()), &bitmap) != Gdiplus::Ok)
    return false;
  const bool saved =
      Gdiplus::DllExports::GdipSaveImageToFile(bitmap, file.wstring().c_str(), &kPngEncoder, nullptr) == Gdiplus::Ok;
  Gdiplus::DllExports::GdipDisposeImage(bitmap);
  return saved;
}

namespace {

// Device icons are the only buttons of the main window that tall: the other buttons are one
// text line high.
constexpr int kMinIconHeight = 60;
// The selection bar: the bottom two rows of the icon, four pixels in from each side.
constexpr int kSelectionBarHeight = 2;
// Inset 4 on an icon 80 wide leaves 72 columns per row that must all be white.
constexpr int kSelectionBarInset = 4;
// Pure white in the screenshot's 0xRRGGBB order.
constexpr uint32_t kSelectionBarColour = 0xFFFFFF;

// origin is the client area's offset inside the screenshot, since icon is in client coordinates
// while the shot covers the whole window. Every checked pixel must be white; any pixel outside the
// shot counts as no bar. Icon left 10, right 90, bottom 100 checks rows 98 and 99, columns 14 to
// 85.
bool HasSelectionBar(const Screenshot& shot, POINT origin, const RECT& icon) {
  for (int row = icon.bottom - kSelectionBarHeight; row < icon.bottom; ++row)
    for (int x = icon.left + kSelectionBarInset; x < icon.right - kSelectionBarInset; ++x) {
      const int sx = x + origin.x, sy = row + origin.y;
      if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) return false;
      if (shot.At(sx, sy) != kSelectionBarColour) return false;
    }
  return true;
}

}  // namespace

// NIM_MODIFY succeeds only for an icon that already exists for this window and id; with no flags
// set, it changes nothing.
bool HasTrayIcon(HWND window, UINT id) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = id;
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// Icons are visible Button children of the main window at least kMinIconHeight tall, in client
// coordinates and sorted left to right. One screenshot marks which of them show the selection bar.
std::vector<DeviceIcon> DeviceIcons(HWND mainWindow) {
  std::vector<DeviceIcon> icons;
  for (HWND child = GetWindow(mainWindow, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[32] = {};
    GetClassNameW(child, cls, 32);
    if (_wcsicmp(cls, L"Button") != 0 || !IsWindowVisible(child)) continue;
    RECT r{};
    GetWindowRect(child, &r);
    // Maps both corners of the rectangle from screen to main-window client coordinates.
    MapWindowPoints(nullptr, mainWindow, reinterpret_cast<POINT*>(&r), 2);
    if (r.bottom - r.top < kMinIconHeight) continue;
    icons.push_back(DeviceIcon{child, WindowText(child), r, false});
  }
  std::sort(icons.begin(), icons.end(),
            [](const DeviceIcon& a, const DeviceIcon& b) { return a.rect.left < b.rect.left; });
  const Screenshot shot = Screenshot::Of(mainWindow);
  RECT window{};
  GetWindowRect(mainWindow, &window);
  // Offset of the client origin within the window rectangle, for example border and title bar, so
  // client rectangles can be found in the whole-window screenshot.
  POINT origin{0, 0};
  ClientToScreen(mainWindow, &origin);
  origin.x -= window.left;
  origin.y -= window.top;
  for (DeviceIcon& icon : icons) icon.selected = HasSelectionBar(shot, origin, icon.rect);
  return icons;
}

// Copies dist into this run's folder, overwriting what an earlier run left. Debug starts at 1, and
// appdir gets a fresh name so runs do not share settings.
ProgramRun::ProgramRun() {
  fs::copy(DistDir(), Folder(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  SetConfig("Debug", "1");
  SetConfig("appdir", UniqueAppDir());
}

// Removes the app-data folder only while appdir still carries this harness's prefix, so a test
// that points appdir elsewhere keeps that folder.
ProgramRun::~ProgramRun() {
  Stop();
  std::error_code ignored;
  const fs::path appData = AppDataDir();
  if (!appData.empty() && config_["appdir"].rfind("VundroE2E-", 0) == 0) fs::remove_all(appData, ignored);
}

// configOrder_ records only the first setting of each key, so keys added to cfg.ini keep their
// first-set order and a changed value does not add a duplicate.
void ProgramRun::SetConfig(const std::string& key, const std::string& value) {
  if (!config_.count(key)) configOrder_.push_back(key);
  config_[key] = value;
}

// The shipped cfg.ini with this run's keys replaced, or added to section OPT.
void ProgramRun::WriteConfig() {
  // Each run rewrites its own copy, so cfg.ini here is the shipped file, or what an earlier
  // WriteConfig of this run made of it.
  std::istringstream in(ReadShared(Folder() / "cfg.ini"));
  std::string out, line;
  std::set<std::string> done;
  while (std::getline(in, line)) {
    // Lines are compared without a trailing CR and written back with CRLF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    // Comment lines starting with ';' and lines without '=' pass through untouched. Keys match
    // case-insensitively, so a shipped "debug=0" becomes "Debug=1"; a key listed twice is replaced
    // at both places.
    if (eq != std::string::npos && line[0] != ';') {
      const std::string key = line.substr(0, eq);
      for (const auto& [k, v] : config_) {
        if (_stricmp(k.c_str(), key.c_str()) != 0) continue;
        line = k + "=" + v;
        done.insert(k);
      }
    }
    out += line + "\r\n";
  }
  // Keys not found in the file are appended at its end, in configOrder_.
  for (const std::string& k : configOrder_)
    if (!done.count(k)) out += k + "=" + config_[k] + "\r\n";
  std::ofstream(Folder() / "cfg.ini", std::ios::binary) << out;
}

// The emulation file is passed with --emulate at Start unless the run uses the system's HID.
void ProgramRun::WriteEmulation(const std::string& text) {
  std::ofstream(EmulationFile(), std::ios::binary) << text;
  emulation_ = true;
}

// A run starts once; a second call while process_ is set fails at once. Config is written first so
// the program reads this run's values. The result reflects only whether the process was created
// within the scaled timeout.
bool ProgramRun::Start(const std::vector<std::wstring>& extraArguments) {
  if (process_) return false;
  WriteConfig();
  const fs::path options = AppDataDir().empty() ? fs::path() : AppDataDir() / "options.ini";
  // Unless the run plays a new user, an existing user is prepared with ApplyOnArrival off, but an
  // options.ini the test already wrote is left alone.
  if (!newUser_ && !options.empty() && !fs::exists(options)) {
    std::error_code ignored;
    fs::create_directories(AppDataDir(), ignored);
    std::ofstream(options, std::ios::binary) << "[Options]\r\nApplyOnArrival=0\r\n";
  }
  if (config_["Debug"] == "2") {
    // Log.txt lives on the shared desktop: each run starts it afresh (runs never overlap, the
    // program being single-instance).
    std::error_code ignored;
    fs::remove(DesktopDir() / "Log.txt", ignored);
  }
  std::wstring command = L"\"" + (Folder() / "VundroSync.exe").wstring() + L"\"";
  if (emulation_ && !systemHid_) command += L" --emulate \"" + EmulationFile().wstring() + L"\"";
  for (const std::wstring& a : extraArguments) command += L" " + a;
  // Manual-reset event that Debug signals once process_ and processId_ are set, or creation has
  // failed.
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Debug events go to the thread that created the process, so that thread runs the loop.
  debugger_ = std::thread([this, command, started] { Debug(command, started); });
  WaitForSingleObject(started, Scaled(kTimeoutMs));
  CloseHandle(started);
  return process_ != nullptr;
}

// Runs on debugger_. With debugged_ the program starts under DEBUG_ONLY_THIS_PROCESS and its debug
// output lines are collected in debugLog_ under logMutex_.
void ProgramRun::Debug(std::wstring command, HANDLE started) {
  const fs::path exe = Folder() / "VundroSync.exe";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const bool ok = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE,
                                 debugged_ ? DEBUG_ONLY_THIS_PROCESS : 0, nullptr, Folder().c_str(), &startup, &info);
  if (ok) {
    // A handle of our own, valid after the loop has closed the debugger's.
    DuplicateHandle(GetCurrentProcess(), info.hProcess, GetCurrentProcess(), &process_, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    processId_ = info.dwProcessId;
  }
  if (!ok) fprintf(stderr, "CreateProcessW failed: error %lu\n", GetLastError());
  // Signalled in both outcomes so Start never waits out its full timeout on a failed launch.
  SetEvent(started);
  if (!ok) return;
  if (debugged_)
    test::RunProgramDebugLoop(info.hProcess, [this](std::string line) {
      std::lock_guard lock(logMutex_);
      debugLog_.push_back(std::move(line));
    });
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

// True only while the duplicated handle exists and the process has not ended.
bool ProgramRun::Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

// With no process, or after Stop has closed the handle, there is nothing to wait for and the
// answer is true.
bool ProgramRun::WaitForExit(DWORD timeoutMs) {
  return !process_ || WaitForSingleObject(process_, Scaled(timeoutMs)) == WAIT_OBJECT_0;
}

// Uses the code Stop saved once the handle is gone; while the process runs, the system reports
// STILL_ACTIVE.
DWORD ProgramRun::ExitCode() const {
  DWORD code = exitCode_;
  if (process_) GetExitCodeProcess(process_, &code);
  return code;
}

// 98 here and 99 in Stop let ExitCode tell a Kill from a forced stop.
void ProgramRun::Kill() {
  if (!process_ || !Running()) return;
  TerminateProcess(process_, 98);
  WaitForExit(kCloseTimeoutMs);
}

// Asks the main window to close first so the program can save, and ends it by force only if it has
// no main window or does not end within the scaled close timeout. The debugger thread is joined
// last, after the process has ended, so its loop can finish.
void ProgramRun::Stop() {
  if (process_) {
    if (Running()) {
      // Without a main window (a box at start-up) there is nothing to close.
      HWND main = MainWindow(false);
      if (main) PostMessageW(main, WM_CLOSE, 0, 0);
      if (!main || !WaitForExit(kCloseTimeoutMs)) {
        TerminateProcess(process_, 99);
        WaitForExit(kCloseTimeoutMs);
      }
    }
    // ExitCode still answers after the run has been stopped.
    GetExitCodeProcess(process_, &exitCode_);
    CloseHandle(process_);
    process_ = nullptr;
  }
  if (debugger_.joinable()) debugger_.join();
}

// The "Title" key, if set, also renames the window that MainWindow looks for.
std::wstring ProgramRun::Title() const {
  const auto it = config_.find("Title");
  return it != config_.end() ? Widen(it->second) : L"Vundro Sync";
}

HWND ProgramRun::MainWindow(bool visibleOnly) const { return FindProcessWindow(processId_, Title(), visibleOnly); }

// An empty title means the main window. The wait ends early with null if the process exits.
HWND ProgramRun::WaitForWindow(const std::wstring& title, DWORD timeoutMs) {
  const std::wstring wanted = title.empty() ? Title() : title;
  HWND found = nullptr;
  WaitUntil([&] { return (found = FindProcessWindow(processId_, wanted)) != nullptr || !Running(); }, timeoutMs);
  return found;
}

// Succeeds only if the box appears, has a button with that text, and closes after the click. The
// box's static texts are copied even when no button was found.
bool ProgramRun::AnswerMessage(const std::wstring& title, const std::wstring& button, std::wstring* text,
                               DWORD timeoutMs) {
  HWND box = WaitForWindow(title, timeoutMs);
  if (!box) return false;
  HWND target = nullptr;
  // Its controls may come a moment after the window.
  WaitUntil([&] { return (target = FindChildByText(box, button)) != nullptr; }, timeoutMs);
  if (text) *text = StaticTexts(box);
  return target && ClickChild(target) && WaitUntil([&] { return !IsWindow(box); }, timeoutMs);
}

// Runs a tool from the program folder with stdout and stderr going to an inheritable file, then
// returns its exit code and output. 999 means no output file, no process, or a process killed
// after four scaled timeouts.
DWORD ProgramRun::RunFromFolder(const std::wstring& program, const std::wstring& arguments, std::string* output) {
  WriteConfig();
  // A file of its own for every call: a console helper of the last one may still hold its file.
  const fs::path out = Folder() / ("vundroctl-output-" + std::to_string(++toolRuns_) + ".txt");
  // The handle must be inheritable, and CreateProcessW below passes TRUE for inheritance, or the
  // child could not write to it.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE file =
      CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_NEW, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (output) *output = "no output file: error " + std::to_string(GetLastError());
    return 999;
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = si.hStdError = file;
  PROCESS_INFORMATION pi{};
  std::wstring command = L"\"" + (Folder() / program).wstring() + L"\" " + arguments;
  const std::wstring folder = Folder().wstring();
  DWORD code = 999;
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, folder.c_str(), &si,
                     &pi)) {
    if (WaitForSingleObject(pi.hProcess, Scaled(4 * kTimeoutMs)) == WAIT_OBJECT_0) {
      GetExitCodeProcess(pi.hProcess, &code);
    } else {
      TerminateProcess(pi.hProcess, 999);  // stuck: it must not outlive the test
      WaitForSingleObject(pi.hProcess, kTimeoutMs);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(file);
  if (output) *output = ReadShared(out);
  return code;
}

// Writing to a temporary name and renaming means the program never reads a half-written command.
// Success means the program took the file away, not that the command worked.
bool ProgramRun::SendCommand(const std::string& command) {
  const fs::path control = Folder() / "emulation-control.txt";
  const fs::path temp = Folder() / "emulation-control.new";
  // One command file at a time: the program takes the file away when it reads it.
  if (!WaitUntil([&] { return !fs::exists(control); })) return false;
  std::ofstream(temp, std::ios::binary) << command << "\n";
  if (!MoveFileW(temp.c_str(), control.c_str())) return false;
  return WaitUntil([&] { return !fs::exists(control); });
}

// True only if something was removed without error; a missing path gives false.
bool ProgramRun::RemoveFromProgram(const fs::path& relative) {
  std::error_code error;
  return fs::remove_all(Folder() / relative, error) > 0 && !error;
}

// Delivers WM_DEVICECHANGE by hand with a device-interface record for path. A 10-character path
// makes a record of 28 + 11*2 = 50 bytes.
bool ProgramRun::SendDeviceChange(const std::wstring& path, bool arrival) {
  HWND main = MainWindow(false);
  if (!main || !process_) return false;
  // The record with the path from byte 28, as long as the path needs.
  const size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (path.size() + 1) * sizeof(wchar_t);
  std::vector<BYTE> record(size);
  auto* head = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(record.data());
  head->dbcc_size = static_cast<DWORD>(size);
  head->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  head->dbcc_classguid = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
  std::memcpy(head->dbcc_name, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  // The record at one address in both processes: Wine copies it out of the sender's memory, a
  // receiver that takes the pointer as it is reads its own copy.
  void* local = nullptr;
  void* remote = nullptr;
  // Addresses far above what either process uses on its own.
  const uintptr_t base = sizeof(void*) == 8 ? uintptr_t{0x100} << 32 : uintptr_t{0x30000000};
  // Tries up to 64 addresses, 1 MiB apart, until one is free both here and in the program. The
  // local block is released before each retry, and the send fails if no shared address is found.
  for (uintptr_t attempt = 0; attempt < 64 && !remote; ++attempt) {
    if (local) VirtualFree(local, 0, MEM_RELEASE);
    local =
        VirtualAlloc(reinterpret_cast<void*>(base + (attempt << 20)), size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (local) remote = VirtualAllocEx(process_, local, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  bool sent = false;
  if (remote) {
    // The same bytes go to the local block and, below, to the program's block at the same address.
    std::memcpy(local, record.data(), size);
    DWORD_PTR result = 0;
    sent = WriteProcessMemory(process_, remote, record.data(), size, nullptr) &&
           SendMessageTimeoutW(main, WM_DEVICECHANGE, arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                               reinterpret_cast<LPARAM>(remote), SMTO_NORMAL, kTimeoutMs, &result) != 0;
    VirtualFreeEx(process_, remote, 0, MEM_RELEASE);
  }
  if (local) VirtualFree(local, 0, MEM_RELEASE);
  return sent;
}

bool ProgramRun::Plug(const std::string& device) { return SendCommand("plug " + device); }
bool ProgramRun::Unplug(const std::string& device) { return SendCommand("unplug " + device); }
bool ProgramRun::Reset(const std::string& device) { return SendCommand("reset " + device); }
// Sends "fault <device>, <k>, <kind>".
bool ProgramRun::Fault(const std::string& device, int k, const std::string& kind) {
  return SendCommand("fault " + device + ", " + std::to_string(k) + ", " + kind);
}

// Whatever the program last wrote to its state file; empty if it is missing.
std::string ProgramRun::State() const { return ReadShared(Folder() / "emulation-state.txt"); }

// Substring match anywhere in the state text, polled until it shows or the scaled timeout passes.
bool ProgramRun::WaitForState(const std::string& part, DWORD timeoutMs) const {
  return WaitUntil([&] { return State().find(part) != std::string::npos; }, timeoutMs);
}

// Empty if appdir was never set or the local app-data folder is unknown, and callers then skip
// every app-data step.
fs::path ProgramRun::AppDataDir() const {
  const auto it = config_.find("appdir");
  const fs::path local = LocalAppDataDir();
  return it == config_.end() || local.empty() ? fs::path() : local / it->second;
}

std::string ProgramRun::ReadAppData(const std::string& name) const { return ReadShared(AppDataDir() / name); }

// With Debug other than 2, this is a copy of the lines collected by the debug loop, taken under
// the lock. With Debug 2 it is the desktop log file, split on CRLF.
std::vector<std::string> ProgramRun::Log() const {
  if (config_.at("Debug") != "2") {
    std::lock_guard lock(logMutex_);
    return debugLog_;
  }
  // Entries are "\r\nMM:SS.mmm   text".
  const std::string text = ReadShared(DesktopDir() / "Log.txt");
  std::vector<std::string> lines;
  size_t at = 0;
  while ((at = text.find("\r\n", at)) != std::string::npos) {
    at += 2;
    const size_t end = text.find("\r\n", at);
    std::string entry = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const size_t stamp = entry.find("   ");
    // A 9-character stamp followed by three spaces is cut off: "01:02.345   Ready" gives "Ready".
    // Entries without that stamp are kept whole.
    if (stamp == 9) entry.erase(0, 12);
    lines.push_back(entry);
  }
  return lines;
}

// Gathers the log, the progress dialog's texts and the texts of any other visible window of the
// program, then the state file, for a failure message. narrow keeps only the low byte of each
// character, which is enough for ASCII text.
std::string ProgramRun::Diagnosis() const {
  const auto narrow = [](const std::wstring& w) { return std::string(w.begin(), w.end()); };
  std::string text = "log:\n";
  for (const std::string& line : Log()) text += "  " + line + "\n";
  HWND progress = FindProcessWindow(processId_, kProgressDialogTitle, false);
  if (progress) {
    text += "progress dialog (visible " + std::to_string(IsWindowVisible(progress) != 0) +
            "): " + narrow(StaticTexts(progress)) + "\n";
  }
  if (HWND other = OtherProcessWindow(processId_, {MainWindow(false), progress}))
    text += "window " + narrow(WindowText(other)) + ": " + narrow(StaticTexts(other)) + "\n";
  return text + "state:\n" + State();
}

// Compares whole lines exactly, after Log has cut off time stamps.
bool ProgramRun::WaitForLog(const std::string& line, DWORD timeoutMs) const {
  return WaitUntil(
      [&] {
        const auto lines = Log();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
      },
      timeoutMs);
}

namespace {

// known holds windows to ignore; null entries in it match nothing that enumeration yields.
struct WindowSearch {
  DWORD pid;
  std::vector<HWND> known;
  HWND found = nullptr;
};

BOOL CALLBACK CheckOtherWindow(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<WindowSearch*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != s->pid || !IsWindowVisible(w)) return TRUE;
  if (std::find(s->known.begin(), s->known.end(), w) != s->known.end()) return TRUE;
  s->found = w;
  return FALSE;
}

}  // namespace

// The first visible top-level window of the process that is not in known, such as a popup menu or
// a message box.
HWND OtherProcessWindow(DWORD processId, std::vector<HWND> known) {
  WindowSearch search{processId, std::move(known)};
  EnumWindows(CheckOtherWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Waits until a visible, enabled child sits at the point, since controls may be created or enabled
// late, then clicks there.
bool ClickControl(HWND window, POINT at) {
  return WaitUntil([&] {
           HWND child = ChildWindowFromPointEx(window, at, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED | CWP_SKIPTRANSPARENT);
           return child && child != window;
         }) &&
         ClickAt(window, at.x, at.y);
}

// Opens the mode drop-down, takes the first new window of the process as its menu, and clicks item
// mode, counted from 0. Were the item height 20, mode 1 would be clicked at y = 2 + 20 + 10 = 32.
// Success also needs the menu to close or hide.
bool ChooseMode(const ProgramRun& run, HWND mainWindow, int mode) {
  if (!ClickControl(mainWindow, layout::kModeDropDown)) return false;
  HWND menu = nullptr;
  if (!WaitUntil([&] { return (menu = OtherProcessWindow(run.ProcessId(), {mainWindow})) != nullptr; })) return false;
  RECT r{};
  GetClientRect(menu, &r);
  const int itemCentre = 2 + layout::kMenuItemHeight * mode + layout::kMenuItemHeight / 2;
  return ClickAt(menu, r.right / 2, itemCentre) && WaitUntil([&] { return !IsWindow(menu) || !IsWindowVisible(menu); });
}

// True only if the progress dialog appeared after the click and then closed.
bool PressAndWaitForProgress(ProgramRun& run, HWND mainWindow, POINT button) {
  if (!ClickControl(mainWindow, button)) return false;
  HWND progress = run.WaitForWindow(kProgressDialogTitle);
  return progress && WaitUntil([&] { return !IsWindow(progress); });
}

// Buttons are the visible non-Edit children whose top edge lies below half the client height.
// Exactly two must be found; sorted left to right, ok clicks the left one and otherwise the right
// one.
bool ClickDialogButton(HWND box, bool ok) {
  std::vector<HWND> buttons;
  WaitUntil([&] {
    buttons.clear();
    RECT client{};
    GetClientRect(box, &client);
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      RECT r{};
      GetWindowRect(c, &r);
      POINT top{r.left, r.top};
      ScreenToClient(box, &top);
      wchar_t kind[16] = {};
      GetClassNameW(c, kind, 16);
      // The rename dialog's field may lie low too, once a long reason has made the dialog grow.
      if (IsWindowVisible(c) && top.y > client.bottom / 2 && _wcsicmp(kind, L"Edit") != 0) buttons.push_back(c);
    }
    return buttons.size() == 2;
  });
  if (buttons.size() != 2) return false;
  std::sort(buttons.begin(), buttons.end(), [](HWND a, HWND b) {
    RECT ra{}, rb{};
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    return ra.left < rb.left;
  });
  return ClickChild(buttons[ok ? 0 : 1]);
}

// Waits for the message dialog, answers it and waits for it to close.
bool AnswerQuestion(ProgramRun& run, bool ok) {
  HWND box = run.WaitForWindow(kMessageDialogTitle);
  return box && ClickDialogButton(box, ok) && WaitUntil([&] { return !IsWindow(box); });
}

// Reads one pixel 4 below the swatch's lower edge; white there means the selection bar.
bool SelectionBarUnder(HWND mainWindow, int swatch) {
  const POINT c = layout::SwatchCentre(swatch);
  return Screenshot::Of(mainWindow).At(c.x, c.y + layout::kSwatchHalf + 4) == 0xFFFFFF;
}

// Fails while any of the 8 swatches shows a selection bar. colour has red in its low byte and is
// swapped into the screenshot's order: 0x0000FF becomes 0xFF0000.
bool CustomColourShown(HWND mainWindow, uint32_t colour) {
  const Screenshot shot = Screenshot::Of(mainWindow);
  for (int k = 0; k < 8; ++k) {
    const POINT c = layout::SwatchCentre(k);
    if (shot.At(c.x, c.y + layout::kSwatchHalf + 4) == 0xFFFFFF) return false;
  }
  const uint32_t rgb = (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
  const POINT square = layout::kCustomColourSquare;
  // The frame of the choice in use is white: its left edge, level with the square.
  return shot.At(square.x, square.y) == rgb && shot.At(layout::kCustomColourLeft, square.y) == 0xFFFFFF;
}

// Opens the chooser and types colour's low, middle and high bytes into the three fields as decimal
// text. Success means OK was clicked and the chooser closed.
bool ChooseCustomColour(ProgramRun& run, HWND mainWindow, uint32_t colour) {
  if (!ClickControl(mainWindow, layout::kCustomColour)) return false;
  HWND chooser = run.WaitForWindow(L"Custom colour");
  if (!chooser) return false;
  // The red, green and blue fields of the chooser's full form.
  const int fields[3] = {706, 707, 708};
  const unsigned values[3] = {colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF};
  for (int i = 0; i < 3; ++i) {
    HWND field = GetDlgItem(chooser, fields[i]);
    if (!field) return false;
    const std::wstring text = std::to_wstring(values[i]);
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  HWND ok = GetDlgItem(chooser, IDOK);
  return ok && ClickChild(ok) && WaitUntil([&] { return !IsWindow(chooser); });
}

}  // namespace vundro::e2e
