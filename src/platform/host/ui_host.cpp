// The native build has no windows: messages go to standard error.
#include <cstdio>

#include "platform/ui.h"

namespace vundro {
namespace {
class ConsoleUi : public Ui {
 public:
  // Prints the message and answers at once without waiting for input: a yes/no box, told by the
  // low four style bits, gets No, and any other box gets OK.
  int ShowMessageBox(const std::string& text, const std::string& caption, unsigned style) override {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    return (style & 0xF) == kMbYesNo ? kIdNo : kIdOk;
  }
  void ShowInfoMessage(WindowHandle, const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  // Declines, so nothing that waits on the user's consent goes ahead.
  bool AskConfirmation(WindowHandle, const std::string& text) override {
    std::fprintf(stderr, "%s\n", text.c_str());
    return false;
  }
  bool PostWindowMessage(WindowHandle, unsigned, uintptr_t, intptr_t) override { return false; }
  WindowHandle FindWindowByTitle(const std::string&) override { return 0; }
};
}  // namespace

Ui& PlatformUi() {
  static ConsoleUi ui;
  return ui;
}

}  // namespace vundro
