#pragma once
// A request from another process to a running program's window, and the program's answer:
// the request travels as WM_COPYDATA carrying the handle of a reply window of the sender, and
// the answer comes back the same way once the program has done the work, so the window never
// blocks its thread for the sender.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/ui.h"

namespace vundro {

// A visible or hidden top-level window of this class (any when null) with this title that
// carries the property; 0 when none.
WindowHandle FindTopLevelWindow(const wchar_t* className, const std::string& title, const wchar_t* property);

// A named mutex of the session (not owned, only held open). existed: another process had it.
// 0 when it cannot be made; natively a stand-in that never existed.
uintptr_t OpenNamedMutex(const wchar_t* name, bool* existed);
void CloseNamedMutex(uintptr_t mutex);

enum class WindowRequestStatus {
  kAnswered,  // reply holds the answer
  kRefused,   // the window did not take the request
  kNoAnswer,  // taken, but no answer came in time; the window is still there
  kGone,      // taken, but the window went away before it answered
  kFailed     // no reply window could be made
};

// Sends kind and text to the window and waits up to timeoutMs for its answer, which comes as
// replyKind (other data sent to the reply window is refused).
WindowRequestStatus SendWindowRequest(WindowHandle window, uint32_t kind, uint32_t replyKind, const std::string& text,
                                      uint32_t timeoutMs, std::string* reply);

// What a window received as WM_COPYDATA (lParam of the message): the kind, the text and where
// to answer. Nothing for data that is no request of this form, or whose reply window is not a
// reply window that SendWindowRequest made (any program can send any handle).
struct WindowRequest {
  uint32_t kind = 0;
  std::string text;
  WindowHandle replyTo = 0;
};
std::optional<WindowRequest> ReadWindowRequest(intptr_t copyDataParam);

// Answers a request; false when the requester's window is gone or does not take it within
// timeoutMs.
inline constexpr uint32_t kWindowReplyTimeoutMs = 1000;
bool SendWindowReply(WindowHandle replyTo, uint32_t kind, const std::string& text,
                     uint32_t timeoutMs = kWindowReplyTimeoutMs);

// Sends answers on a thread of its own, in order: a requester that does not read its answer
// holds up that thread for the reply timeout, never the window that answers.
class WindowReplySender {
 public:
  // send: how one answer goes out (SendWindowReply unless a test gives another).
  using SendFn = std::function<bool(WindowHandle, uint32_t, const std::string&)>;
  explicit WindowReplySender(SendFn send = {});
  // Sends what is queued for at most stopWaitMs more, then drops the rest.
  ~WindowReplySender();
  WindowReplySender(const WindowReplySender&) = delete;
  WindowReplySender& operator=(const WindowReplySender&) = delete;

  // False, and nothing queued, while kMaxQueued answers wait already.
  static constexpr size_t kMaxQueued = 32;
  bool Queue(WindowHandle replyTo, uint32_t kind, std::string text);
  // How long the end waits for queued answers.
  void SetStopWait(uint32_t ms) { stopWaitMs_ = ms; }

 private:
  struct Reply {
    WindowHandle to;
    uint32_t kind;
    std::string text;
  };
  void Run();

  SendFn send_;
  uint32_t stopWaitMs_ = 2000;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Reply> queue_;
  bool stopping_ = false;
  bool dropRest_ = false;
  std::thread thread_;  // started on the first answer
};

}  // namespace vundro
