#include <chrono>

#include "platform/window_request.h"

namespace vundro {

WindowReplySender::WindowReplySender(SendFn send)
    : send_(send ? std::move(send) : [](WindowHandle to, uint32_t kind, const std::string& text) {
        return SendWindowReply(to, kind, text);
      }) {}

WindowReplySender::~WindowReplySender() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  if (!thread_.joinable()) return;
  // Whatever is left when the time is up stays unsent: the requesters report no answer.
  wake_.wait_for(lock, std::chrono::milliseconds(stopWaitMs_), [this] { return queue_.empty(); });
  dropRest_ = true;
  queue_.clear();
  wake_.notify_all();
  lock.unlock();
  thread_.join();
}

bool WindowReplySender::Queue(WindowHandle replyTo, uint32_t kind, std::string text) {
  std::lock_guard lock(mutex_);
  if (stopping_ || queue_.size() >= kMaxQueued) return false;
  queue_.push_back(Reply{replyTo, kind, std::move(text)});
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  wake_.notify_all();
  return true;
}

void WindowReplySender::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return !queue_.empty() || stopping_; });
    if (queue_.empty() || dropRest_) return;
    Reply reply = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    send_(reply.to, reply.kind, reply.text);
    lock.lock();
    if (queue_.empty()) wake_.notify_all();  // the end may be waiting for this
  }
}

}  // namespace vundro
