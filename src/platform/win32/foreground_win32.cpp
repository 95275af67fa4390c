/*
 * Reports which other program comes to the front, through a system event hook rather than polling.
 * Start installs an out-of-context hook and publishes the watch in one global pointer, so only one
 * watch can run at a time. OnEvent checks that pointer and the hook handle, drops windows of this
 * process, and hands the owner's executable path to the callback. Stop removes the hook and clears
 * the pointer.
 */
#include "platform/win32/foreground_win32.h"

#include "platform/win32/wide.h"

namespace vundro {
namespace {

// Read by the static event callback, which gets no object pointer of its own.
ForegroundWatch* gWatch = nullptr;

}  // namespace

std::string ProgramOfWindow(HWND window) {
  DWORD process = 0;
  if (!window || !GetWindowThreadProcessId(window, &process) || process == 0) return {};
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
  if (!h) return {};
  wchar_t path[MAX_PATH * 2] = {};
  // The size goes in as the buffer capacity and comes back as the number of characters written.
  DWORD size = ARRAYSIZE(path);
  const BOOL ok = QueryFullProcessImageNameW(h, 0, path, &size);
  CloseHandle(h);
  return ok ? Narrow(std::wstring(path, size)) : std::string();
}

bool ForegroundWatch::Start(std::function<void(const std::string&)> onForeground) {
  // A second Start on the same watch, or on any other watch while one runs, fails.
  if (hook_ || gWatch) return false;
  onForeground_ = std::move(onForeground);
  // Out of context: the events come through this thread's message loop.
  hook_ = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, &ForegroundWatch::OnEvent, 0, 0,
                          WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
  if (!hook_) return false;
  gWatch = this;
  return true;
}

void ForegroundWatch::Stop() {
  if (!hook_) return;
  UnhookWinEvent(hook_);
  hook_ = nullptr;
  if (gWatch == this) gWatch = nullptr;
}

void CALLBACK ForegroundWatch::OnEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG, LONG, DWORD, DWORD) {
  ForegroundWatch* watch = gWatch;
  // Events arriving after Stop, or from another hook, are ignored.
  if (!watch || watch->hook_ != hook || event != EVENT_SYSTEM_FOREGROUND || !watch->onForeground_) return;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId()) return;
  watch->onForeground_(ProgramOfWindow(window));
}

}  // namespace vundro
