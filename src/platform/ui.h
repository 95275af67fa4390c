#pragma once
// What portable code shows or sends to windows. The Win32 build shows real boxes and posts
// real messages; tests install a RecordingUi; vundroctl collects the messages it would show.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/text.h"

namespace vundro {

using WindowHandle = uintptr_t;

// Message box styles and answers, with the values of the Win32 API.
enum : unsigned {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbYesNo = 0x4,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconWarning = 0x30,
  kMbIconInformation = 0x40,
};
enum : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

class Ui {
 public:
  virtual ~Ui() = default;
  // A modal system message box without owner; returns the button pressed.
  virtual int ShowMessageBox(const std::string& text, const std::string& caption, unsigned style) = 0;
  // The same over an owner window (0: none), which it keeps disabled while it shows.
  virtual int ShowMessageBoxOver(WindowHandle owner, const std::string& text, const std::string& caption,
                                 unsigned style) {
    return ShowMessageBox(text, caption, style);
  }
  // The skinned information message (one OK button).
  virtual void ShowInfoMessage(WindowHandle owner, const std::string& text) = 0;
  // The skinned confirmation message; true when the user confirmed.
  virtual bool AskConfirmation(WindowHandle owner, const std::string& text) = 0;
  virtual bool PostWindowMessage(WindowHandle window, unsigned message, uintptr_t wParam, intptr_t lParam) = 0;
  // A top-level window with this exact title, or 0.
  virtual WindowHandle FindWindowByTitle(const std::string& title) = 0;
  // True when the handle names an existing window.
  virtual bool IsWindowHandle(WindowHandle window) { return window != 0; }
};

// The Ui in force (the platform's own unless one was installed).
Ui& GetUi();
// Installs a Ui; nullptr restores the platform's own.
void SetUi(Ui* ui);
Ui& PlatformUi();

// A quick notice for developers in the system message box: printf-style, cut to 259
// characters, caption "Info", information icon, no owner.
void ShowInfoBox(const char* fmt, ...) VUNDRO_PRINTF(1, 2);
inline constexpr size_t kInfoBoxChars = 259;

// Records every call; answers confirmations with a preset value.
class RecordingUi : public Ui {
 public:
  struct Call {
    std::string kind;  // "box", "info", "confirm", "post"
    std::string text;
    std::string caption;
    unsigned style = 0;
    WindowHandle window = 0;
    unsigned message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
  };

  int ShowMessageBox(const std::string& text, const std::string& caption, unsigned style) override;
  int ShowMessageBoxOver(WindowHandle owner, const std::string& text, const std::string& caption,
                         unsigned style) override;
  void ShowInfoMessage(WindowHandle owner, const std::string& text) override;
  bool AskConfirmation(WindowHandle owner, const std::string& text) override;
  bool PostWindowMessage(WindowHandle window, unsigned message, uintptr_t wParam, intptr_t lParam) override;
  WindowHandle FindWindowByTitle(const std::string& title) override;

  std::vector<Call> Calls();
  // Texts of the message boxes shown, in order.
  std::vector<std::string> Boxes();
  void Clear();

  bool confirmAnswer = true;
  // Runs while a message box "is up", on the thread that shows it (set before any thread shows one).
  std::function<void(const std::string& text)> whileBoxShows;
  std::atomic<WindowHandle> foundWindow{0};  // a test may let the window appear while a thread looks

 private:
  std::mutex mutex_;
  std::vector<Call> calls_;
};

class ScopedUi {
 public:
  explicit ScopedUi(Ui& ui) { SetUi(&ui); }
  ~ScopedUi() { SetUi(nullptr); }
  ScopedUi(const ScopedUi&) = delete;
  ScopedUi& operator=(const ScopedUi&) = delete;
};

}  // namespace vundro
