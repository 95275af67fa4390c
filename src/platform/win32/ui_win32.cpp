#include <windows.h>

#include "platform/ui.h"
#include "platform/win32/wide.h"

namespace vundro {
namespace {
class Win32Ui : public Ui {
 public:
  int ShowMessageBox(const std::string& text, const std::string& caption, unsigned style) override {
    return ::MessageBoxW(nullptr, Widen(text).c_str(), Widen(caption).c_str(), style);
  }
  int ShowMessageBoxOver(WindowHandle owner, const std::string& text, const std::string& caption,
                         unsigned style) override {
    return ::MessageBoxW(reinterpret_cast<HWND>(owner), Widen(text).c_str(), Widen(caption).c_str(), style);
  }
  // Until the skinned message dialog exists, plain boxes carry its texts.
  void ShowInfoMessage(WindowHandle owner, const std::string& text) override {
    ::MessageBoxW(reinterpret_cast<HWND>(owner), Widen(text).c_str(), L"", MB_OK);
  }
  bool AskConfirmation(WindowHandle owner, const std::string& text) override {
    return ::MessageBoxW(reinterpret_cast<HWND>(owner), Widen(text).c_str(), L"", MB_OKCANCEL) == IDOK;
  }
  bool PostWindowMessage(WindowHandle window, unsigned message, uintptr_t wParam, intptr_t lParam) override {
    return PostMessageW(reinterpret_cast<HWND>(window), message, wParam, lParam) != FALSE;
  }
  WindowHandle FindWindowByTitle(const std::string& title) override {
    return reinterpret_cast<WindowHandle>(FindWindowW(nullptr, Widen(title).c_str()));
  }
  bool IsWindowHandle(WindowHandle window) override { return ::IsWindow(reinterpret_cast<HWND>(window)) != FALSE; }
};
}  // namespace

Ui& PlatformUi() {
  static Win32Ui ui;
  return ui;
}

}  // namespace vundro
