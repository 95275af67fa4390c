/*
 * Chooses which Ui the portable code talks to, and holds the recording Ui that tests install.
 * GetUi returns the installed one, or the platform's own when none is set, so SetUi and ScopedUi
 * can switch it at any time. RecordingUi keeps every call under one mutex and answers from its
 * preset fields.
 */
#include "platform/ui.h"

#include <atomic>
#include <cstdarg>

namespace vundro {
namespace {
// Atomic so that threads showing messages can read the pointer while a test installs or removes a
// Ui.
std::atomic<Ui*> gUi{nullptr};
}

Ui& GetUi() {
  Ui* ui = gUi.load();
  return ui ? *ui : PlatformUi();
}

void SetUi(Ui* ui) { gUi.store(ui); }

void ShowInfoBox(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // The text is cut in UTF-16 units, never inside a character, before the platform box sees it.
  const std::string text = TruncateUtf16Units(VFormat(fmt, ap), kInfoBoxChars);
  va_end(ap);
  GetUi().ShowMessageBox(text, "Info", kMbOk | kMbIconInformation);
}

int RecordingUi::ShowMessageBox(const std::string& text, const std::string& caption, unsigned style) {
  // The callback runs before the lock is taken, so it may call Calls or Boxes without deadlocking
  // on the non-recursive mutex.
  if (whileBoxShows) whileBoxShows(text);
  std::lock_guard lock(mutex_);
  calls_.push_back({"box", text, caption, style});
  // The low four bits choose the buttons; for example kMbYesNo with kMbIconQuestion is 0x24, whose
  // low bits 4 give a yes-or-no answer from confirmAnswer.
  return (style & 0xF) == kMbYesNo ? (confirmAnswer ? kIdYes : kIdNo) : kIdOk;
}

int RecordingUi::ShowMessageBoxOver(WindowHandle owner, const std::string& text, const std::string& caption,
                                    unsigned style) {
  const int answer = ShowMessageBox(text, caption, style);
  std::lock_guard lock(mutex_);
  // Sets the owner on the record just added by ShowMessageBox.
  calls_.back().window = owner;
  return answer;
}

void RecordingUi::ShowInfoMessage(WindowHandle owner, const std::string& text) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"info", text, {}, 0, owner});
}

bool RecordingUi::AskConfirmation(WindowHandle owner, const std::string& text) {
  if (whileBoxShows) whileBoxShows(text);
  std::lock_guard lock(mutex_);
  calls_.push_back({"confirm", text, {}, 0, owner});
  return confirmAnswer;
}

bool RecordingUi::PostWindowMessage(WindowHandle window, unsigned message, uintptr_t wParam, intptr_t lParam) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"post", {}, {}, 0, window, message, wParam, lParam});
  // A post counts as delivered for any nonzero handle.
  return window != 0;
}

// The title is ignored; a test sets foundWindow to choose the answer.
WindowHandle RecordingUi::FindWindowByTitle(const std::string&) { return foundWindow; }

std::vector<RecordingUi::Call> RecordingUi::Calls() {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can read it while other threads go on recording.
  return calls_;
}

std::vector<std::string> RecordingUi::Boxes() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& c : calls_)
    if (c.kind == "box") out.push_back(c.text);
  return out;
}

void RecordingUi::Clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

}  // namespace vundro
