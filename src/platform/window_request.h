#pragma once
// A request from another process to a running program's window, and the program's answer:
// the request travels as WM_COPYDATA carrying the handle of a reply window of the sender, and
// the answer comes back the same way once the program has done the work, so the window never
// blocks its thread for the sender.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui.h"

namespace vundro {

// A visible or hidden top-level window with this title that carries the property; 0 when none.
WindowHandle FindTopLevelWindow(const std::string& title, const wchar_t* property);

// A named mutex of the session (not owned, only held open). existed: another process had it.
// 0 when it cannot be made; natively a stand-in that never existed.
uintptr_t OpenNamedMutex(const wchar_t* name, bool* existed);
void CloseNamedMutex(uintptr_t mutex);

enum class WindowRequestStatus {
  kAnswered,  // reply holds the answer
  kRefused,   // the window did not take the request
  kNoAnswer,  // taken, but no answer came in time (or the window went away)
  kFailed     // no reply window could be made
};

// Sends kind and text to the window and waits up to timeoutMs for its answer, which comes as
// replyKind (other data sent to the reply window is refused).
WindowRequestStatus SendWindowRequest(WindowHandle window, uint32_t kind, uint32_t replyKind, const std::string& text,
                                      uint32_t timeoutMs, std::string* reply);

// What a window received as WM_COPYDATA (lParam of the message): the kind, the text and where
// to answer. Nothing for data that is no request of this form.
struct WindowRequest {
  uint32_t kind = 0;
  std::string text;
  WindowHandle replyTo = 0;
};
std::optional<WindowRequest> ReadWindowRequest(intptr_t copyDataParam);

// Answers a request; false when the requester's window is gone or does not take it in time.
bool SendWindowReply(WindowHandle replyTo, uint32_t kind, const std::string& text);

}  // namespace vundro
