// Answers to other programs go out on a thread of their own, in order and bounded: a requester
// that is slow to take them holds up only that thread, and the end waits a bounded time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/window_request.h"

namespace vundro {
namespace {

// A requester that takes nothing until it is let go.
struct StuckRequester {
  std::mutex lock;
  std::condition_variable changed;
  bool released = false;
  std::vector<std::string> taken;

  WindowReplySender::SendFn Send() {
    return [this](WindowHandle, uint32_t, const std::string& text) {
      std::unique_lock guard(lock);
      changed.wait(guard, [this] { return released; });
      taken.push_back(text);
      changed.notify_all();
      return true;
    };
  }
  void Release() {
    std::lock_guard guard(lock);
    released = true;
    changed.notify_all();
  }
  size_t Taken() {
    std::lock_guard guard(lock);
    return taken.size();
  }
};

TEST(WindowReplySenderTest, QueueingNeverWaitsAndTheQueueIsBounded) {
  StuckRequester requester;
  {
    WindowReplySender sender(requester.Send());
    const auto start = std::chrono::steady_clock::now();
    size_t queued = 0;
    for (size_t k = 0; k < WindowReplySender::kMaxQueued + 5; ++k) queued += sender.Queue(1, 7, std::to_string(k));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // One may already be on its way; the rest wait, up to the bound.
    EXPECT_GE(queued, WindowReplySender::kMaxQueued);
    EXPECT_LE(queued, WindowReplySender::kMaxQueued + 1);
    requester.Release();
  }
  // The end sent everything queued, in order.
  ASSERT_GE(requester.taken.size(), WindowReplySender::kMaxQueued);
  for (size_t k = 0; k < requester.taken.size(); ++k) EXPECT_EQ(requester.taken[k], std::to_string(k));
}

TEST(WindowReplySenderTest, TheEndWaitsOnlyItsBoundedTime) {
  StuckRequester requester;
  std::thread releaser;
  {
    WindowReplySender sender(requester.Send());
    sender.SetStopWait(50);
    sender.Queue(1, 7, "first");
    sender.Queue(1, 7, "second");
    // Let go only after the end has given up waiting: the answer under way is finished, the
    // other one dropped.
    releaser = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      requester.Release();
    });
  }
  releaser.join();
  EXPECT_EQ(requester.Taken(), 1u);
}

}  // namespace
}  // namespace vundro
