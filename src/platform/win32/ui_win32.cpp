/*
 * Implements the platform's Ui over USER32. Messages with a caption are plain message boxes.
 * Information and confirmation messages go to the skinned handler installed through
 * SetSkinnedMessageHandler, or to a plain box with an empty caption when none is installed. Window
 * handles travel as WindowHandle values and are cast back to HWND at each call.
 */
#include "platform/win32/ui_win32.h"

#include <windows.h>

#include <atomic>

#include "platform/ui.h"
#include "platform/win32/wide.h"

namespace vundro {
namespace {

// Loaded once per message, so a handler swapped meanwhile affects only later messages; null means
// plain boxes.
std::atomic<SkinnedMessageFn> gSkinnedMessage{nullptr};

INT_PTR ShowSkinnedOrPlain(WindowHandle owner, const std::string& text, bool question) {
  const HWND window = reinterpret_cast<HWND>(owner);
  if (SkinnedMessageFn skinned = gSkinnedMessage.load()) return skinned(window, Widen(text), question);
  // A question offers OK and Cancel. Closing the box returns IDCANCEL, which AskConfirmation
  // treats as a no.
  return ::MessageBoxW(window, Widen(text).c_str(), L"", question ? MB_OKCANCEL : MB_OK);
}

class Win32Ui : public Ui {
 public:
  int ShowMessageBox(const std::string& text, const std::string& caption, unsigned style) override {
    return ::MessageBoxW(nullptr, Widen(text).c_str(), Widen(caption).c_str(), style);
  }
  int ShowMessageBoxOver(WindowHandle owner, const std::string& text, const std::string& caption,
                         unsigned style) override {
    return ::MessageBoxW(reinterpret_cast<HWND>(owner), Widen(text).c_str(), Widen(caption).c_str(), style);
  }
  void ShowInfoMessage(WindowHandle owner, const std::string& text) override { ShowSkinnedOrPlain(owner, text, false); }
  bool AskConfirmation(WindowHandle owner, const std::string& text) override {
    return ShowSkinnedOrPlain(owner, text, true) == IDOK;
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

void SetSkinnedMessageHandler(SkinnedMessageFn handler) { gSkinnedMessage.store(handler); }

Ui& PlatformUi() {
  static Win32Ui ui;
  return ui;
}

}  // namespace vundro
