// Lights out on the virtual clock: each reason and its end, reasons that overlap coming back
// once, a return asked during the dark write or while another apply runs, the deadlines of
// sleep and shut-down, and reasons whose switch is off.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "log_capture.h"
#include "mainwnd/lights_out.h"
#include "platform/clock.h"

namespace vundro::test {
namespace {

class FakeHost : public LightsOutHost {
 public:
  bool WriteDark(uint32_t deadlineMs) override {
    writes.push_back("dark " + std::to_string(deadlineMs));
    return true;
  }
  bool StartReturn(bool afterWake) override {
    if (busy) return false;
    writes.push_back(afterWake ? "return after wake" : "return");
    return true;
  }
  void ScheduleLightsTick(uint32_t ms) override { tickAt = GetClock().NowMs() + ms; }

  bool busy = false;
  std::vector<std::string> writes;
  std::optional<uint64_t> tickAt;
};

class LightsOutTest : public ::testing::Test {
 protected:
  void SetUp() override { lights.SetSwitches({true, true, true, true}); }
  void Run(uint64_t ms) {
    const uint64_t end = clock.NowMs() + ms;
    while (host.tickAt && *host.tickAt <= end) {
      clock.Advance(*host.tickAt > clock.NowMs() ? *host.tickAt - clock.NowMs() : 0);
      host.tickAt.reset();
      lights.Tick();
    }
    clock.Advance(end - clock.NowMs());
  }
  using W = std::vector<std::string>;

  VirtualClock clock;
  ScopedClock scoped{clock};
  LogCapture log;
  FakeHost host;
  LightsOut lights{host};
};

TEST_F(LightsOutTest, EachReasonGoesDarkAndComesBack) {
  const struct {
    DarkReason reason;
    const char* dark;
    const char* back;
  } cases[] = {
      {DarkReason::kDisplayOff, "dark 0", "return"},
      {DarkReason::kLocked, "dark 0", "return"},
      {DarkReason::kSleep, "dark 1800", "return after wake"},
      {DarkReason::kShutdown, "dark 1800", "return"},
      {DarkReason::kByHand, "dark 0", "return"},
  };
  for (const auto& c : cases) {
    host.writes.clear();
    lights.Begin(c.reason);
    EXPECT_TRUE(lights.Dark());
    lights.OnDarkWritten();
    lights.End(c.reason);
    EXPECT_FALSE(lights.Dark());
    EXPECT_EQ(host.writes, (W{c.dark, c.back})) << static_cast<int>(c.reason);
  }
}

TEST_F(LightsOutTest, OverlappingReasonsMakeOneDarkWriteAndOneReturn) {
  lights.Begin(DarkReason::kLocked);
  lights.OnDarkWritten();
  lights.Begin(DarkReason::kDisplayOff);
  lights.Begin(DarkReason::kSleep);
  lights.End(DarkReason::kSleep);
  lights.End(DarkReason::kDisplayOff);
  EXPECT_TRUE(lights.Dark()) << "still locked";
  lights.End(DarkReason::kLocked);
  // The PC slept meanwhile: the return waits for the devices as the wake-up apply does.
  EXPECT_EQ(host.writes, (W{"dark 0", "return after wake"}));
  EXPECT_FALSE(lights.Dark());
}

TEST_F(LightsOutTest, ReturnWaitsForTheDarkWriteAndForABusyApply) {
  lights.Begin(DarkReason::kDisplayOff);
  lights.End(DarkReason::kDisplayOff);
  EXPECT_EQ(host.writes, (W{"dark 0"})) << "the return came before the dark write ended";
  host.busy = true;
  lights.OnDarkWritten();
  Run(5 * LightsOut::kBusyRetryMs);
  EXPECT_EQ(host.writes, (W{"dark 0"}));
  host.busy = false;
  Run(LightsOut::kBusyRetryMs);
  EXPECT_EQ(host.writes, (W{"dark 0", "return"}));
}

TEST_F(LightsOutTest, AReasonBeforeTheReturnStartedKeepsTheDevicesDarkWithoutAnotherWrite) {
  lights.Begin(DarkReason::kLocked);
  lights.OnDarkWritten();
  host.busy = true;
  lights.End(DarkReason::kLocked);
  lights.Begin(DarkReason::kDisplayOff);
  host.busy = false;
  Run(10 * LightsOut::kBusyRetryMs);
  EXPECT_TRUE(lights.Dark());
  EXPECT_EQ(host.writes, (W{"dark 0"}));
}

TEST_F(LightsOutTest, SwitchesOffAreNoReasonsButByHandAlwaysIs) {
  lights.SetSwitches({});
  for (DarkReason r : {DarkReason::kDisplayOff, DarkReason::kLocked, DarkReason::kSleep, DarkReason::kShutdown})
    lights.Begin(r);
  EXPECT_FALSE(lights.Dark());
  EXPECT_TRUE(host.writes.empty());
  lights.Begin(DarkReason::kByHand);
  lights.OnDarkWritten();
  // Ending a reason that never held brings nothing back.
  lights.End(DarkReason::kLocked);
  EXPECT_TRUE(lights.Dark());
  lights.AllOn();
  EXPECT_EQ(host.writes, (W{"dark 0", "return"}));
}

TEST_F(LightsOutTest, LightsOnByHandEndsEveryReason) {
  lights.Begin(DarkReason::kLocked);
  lights.Begin(DarkReason::kDisplayOff);
  lights.OnDarkWritten();
  lights.AllOn();
  EXPECT_FALSE(lights.Holds(DarkReason::kLocked));
  EXPECT_FALSE(lights.Holds(DarkReason::kDisplayOff));
  EXPECT_EQ(host.writes, (W{"dark 0", "return"}));
  // The screen coming back later finds nothing to return.
  lights.End(DarkReason::kDisplayOff);
  EXPECT_EQ(host.writes.size(), 2u);
}

}  // namespace
}  // namespace vundro::test
