#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <functional>

#include "log_capture.h"

namespace vundro {
namespace {

// Another instance as seen over time: it holds the mutex until endsAt, shows a running window
// from runningFrom until it starts ending at endingFrom (ms of the virtual clock). Or vundroctl
// holding the mutex to write the devices until endsAt (tool).
struct OtherInstance : InstanceSystem {
  static constexpr uint64_t kNever = ~uint64_t{0};
  VirtualClock& clock;
  uint64_t endsAt = kNever;
  uint64_t windowUntil = kNever;  // its window exists until then (hidden while ending)
  uint64_t runningFrom = 0;
  uint64_t endingFrom = kNever;
  bool tool = false;
  bool ownHandle = false;
  int requests = 0;

  explicit OtherInstance(VirtualClock& c) : clock(c) {}
  bool Alive() const { return clock.NowMs() < endsAt; }
  bool WindowThere() const { return !tool && Alive() && clock.NowMs() < windowUntil; }
  bool OpenMutex() override {
    EXPECT_FALSE(ownHandle) << "a handle was left open";
    ownHandle = true;
    return Alive();
  }
  void CloseMutex() override { ownHandle = false; }
  uintptr_t FindInstanceWindow() override {
    const uint64_t now = clock.NowMs();
    return WindowThere() && now >= runningFrom && now < endingFrom ? 0x1234 : 0;
  }
  bool InstanceStarting() override { return WindowThere() && clock.NowMs() < runningFrom; }
  bool ToolWorking() override { return tool && Alive(); }
  void RequestShow(uintptr_t window) override {
    EXPECT_EQ(window, 0x1234u);
    ++requests;
  }
};

TEST(SingleInstanceTest, OutcomeByWhatTheEarlierInstanceDoes) {
  struct Case {
    const char* name;
    std::function<void(OtherInstance&)> setUp;
    InstanceClaim claim;
    int requests;
    uint64_t waitedMs;  // virtual time spent
    const char* lastLine;
  };
  const Case cases[] = {
      {"none", [](OtherInstance& o) { o.endsAt = 0; }, InstanceClaim::kClaimed, 0, 0, nullptr},
      {"running, hidden in the tray", [](OtherInstance&) {}, InstanceClaim::kHandedOver, 1, 0,
       "ALREADY_EXISTS, hWnd=1234"},
      {"ending, window still there",
       [](OtherInstance& o) {
         o.endingFrom = 0;
         o.windowUntil = 300;
         o.endsAt = 850;
       },
       InstanceClaim::kClaimed, 0, 850, "Earlier instance ended after 850 ms"},
      {"ending, window gone",
       [](OtherInstance& o) {
         o.windowUntil = 0;
         o.endsAt = 400;
       },
       InstanceClaim::kClaimed, 0, 400, "Earlier instance ended after 400 ms"},
      {"still starting, then running", [](OtherInstance& o) { o.runningFrom = 1000; }, InstanceClaim::kHandedOver, 1,
       1000, "ALREADY_EXISTS, hWnd=1234"},
      {"running within the short wait", [](OtherInstance& o) { o.runningFrom = 4000; }, InstanceClaim::kHandedOver, 1,
       4000, "ALREADY_EXISTS, hWnd=1234"},
      // A box of its start waits for the user: said as still starting after the short wait,
      // never as still closing after the long one.
      {"never done starting", [](OtherInstance& o) { o.runningFrom = OtherInstance::kNever; },
       InstanceClaim::kStillStarting, 0, kInstanceWaitMs,
       "ALREADY_EXISTS, hWnd=0: the earlier instance did not start within 5000 ms"},
      {"vundroctl writing the devices",
       [](OtherInstance& o) {
         o.tool = true;
         o.endsAt = 7000;
       },
       InstanceClaim::kClaimed, 0, 7000, "vundroctl finished after 7000 ms"},
      {"vundroctl never done", [](OtherInstance& o) { o.tool = true; }, InstanceClaim::kToolWorking, 0, kToolWaitMs,
       "ALREADY_EXISTS, hWnd=0: vundroctl did not finish within 30000 ms"},
      {"never ends, no window",
       [](OtherInstance& o) {
         o.endingFrom = 0;
         o.windowUntil = 0;
       },
       InstanceClaim::kStillEnding, 0, kInstanceWaitMs,
       "ALREADY_EXISTS, hWnd=0: the earlier instance did not end within 5000 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualClock clock;
    OtherInstance other(clock);
    c.setUp(other);
    test::LogCapture log;
    EXPECT_EQ(ClaimSingleInstance(other, clock), c.claim);
    EXPECT_EQ(other.requests, c.requests);
    EXPECT_EQ(clock.NowMs(), c.waitedMs);
    // The one instance keeps its handle until it ends.
    if (c.claim == InstanceClaim::kClaimed) {
      EXPECT_TRUE(other.ownHandle);
    }
    if (c.lastLine) {
      ASSERT_FALSE(log.lines().empty());
      EXPECT_EQ(log.lines().back(), c.lastLine);
    } else {
      EXPECT_TRUE(log.lines().empty());
    }
  }
}

}  // namespace
}  // namespace vundro
