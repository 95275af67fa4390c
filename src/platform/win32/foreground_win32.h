#pragma once
// Which program is in front: the system's foreground-change events (no polling), told on the
// thread that started the watch, with the file name of the program that owns the new window.
#include <windows.h>

#include <functional>
#include <string>

namespace vundro {

// The path of the program that owns the window; empty when it cannot be asked.
std::string ProgramOfWindow(HWND window);

// One watch per process. Windows of this process are not told.
class ForegroundWatch {
 public:
  ForegroundWatch() = default;
  ~ForegroundWatch() { Stop(); }
  ForegroundWatch(const ForegroundWatch&) = delete;
  ForegroundWatch& operator=(const ForegroundWatch&) = delete;

  // False when the system refused the hook (or another watch runs).
  bool Start(std::function<void(const std::string& program)> onForeground);
  void Stop();

 private:
  static void CALLBACK OnEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child, DWORD thread,
                               DWORD time);
  HWINEVENTHOOK hook_ = nullptr;
  std::function<void(const std::string&)> onForeground_;
};

}  // namespace vundro
