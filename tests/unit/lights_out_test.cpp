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
  bool AwaitDark(uint32_t deadlineMs) override {
    writes.push_back("await dark " + std::to_string(deadlineMs));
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

// The suspend handler returns only once every device is dark or the deadline has passed, also
// when the lights went out a moment before (locked, then asleep) and that write still runs.
TEST_F(LightsOutTest, SleepAndShutdownWaitForADarkWriteStillRunning) {
  for (DarkReason last : {DarkReason::kSleep, DarkReason::kShutdown}) {
    LightsOut fresh{host};
    fresh.SetSwitches({true, true, true, true});
    host.writes.clear();
    fresh.Begin(DarkReason::kLocked);
    fresh.Begin(last);
    EXPECT_EQ(host.writes, (W{"dark 0", "await dark 1800"})) << static_cast<int>(last);
    // Once the write has ended, nothing is waited for.
    fresh.OnDarkWritten();
    fresh.End(last);
    host.writes.clear();
    fresh.Begin(last);
    EXPECT_EQ(host.writes, W{}) << static_cast<int>(last);
  }
}

// Apply by hand while dark: the user is there, so every reason ends and the apply itself lights
// the devices; only a dark write still running is followed by a return, once it has ended.
TEST_F(LightsOutTest, AnApplyByHandEndsTheDarkWithoutAReturnOfItsOwn) {
  lights.Begin(DarkReason::kLocked);
  lights.OnDarkWritten();
  lights.Begin(DarkReason::kByHand);
  lights.LitByHand();
  EXPECT_FALSE(lights.Dark());
  EXPECT_FALSE(lights.Holds(DarkReason::kLocked) || lights.Holds(DarkReason::kByHand));
  lights.End(DarkReason::kLocked);  // the unlock that follows changes nothing
  Run(10 * LightsOut::kBusyRetryMs);
  EXPECT_EQ(host.writes, (W{"dark 0"}));

  host.writes.clear();
  lights.Begin(DarkReason::kDisplayOff);
  lights.LitByHand();  // the dark write has not ended yet
  EXPECT_FALSE(lights.Dark());
  EXPECT_EQ(host.writes, (W{"dark 0"}));
  lights.OnDarkWritten();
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

// The screen's state as the power-setting record carries it; another setting, a short record
// and an unknown state are no state.
TEST(DisplayStateTest, ReadFromThePowerSettingRecord) {
  const std::vector<uint8_t> guid = {0x56, 0x95, 0xE6, 0x6F, 0x4A, 0x70, 0xA0, 0x47,
                                     0x8F, 0x24, 0xC2, 0x8D, 0x93, 0x6F, 0xDA, 0x47};
  const auto record = [&](std::vector<uint8_t> id, uint32_t length, uint32_t state) {
    std::vector<uint8_t> r = id;
    for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(length >> (8 * i)));
    for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(state >> (8 * i)));
    return r;
  };
  std::vector<uint8_t> other = guid;
  other[0] ^= 1;
  const struct {
    std::vector<uint8_t> bytes;
    DisplayState expected;
  } cases[] = {
      {record(guid, 4, 0), DisplayState::kOff},    {record(guid, 4, 1), DisplayState::kOn},
      {record(guid, 4, 2), DisplayState::kDimmed}, {record(guid, 4, 3), DisplayState::kOther},
      {record(other, 4, 0), DisplayState::kOther}, {record(guid, 2, 0), DisplayState::kOther},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadDisplayState(c.bytes.data(), c.bytes.size()), c.expected);
    EXPECT_EQ(ReadDisplayState(c.bytes.data(), 0), c.expected);
  }
  const std::vector<uint8_t> cut = record(guid, 4, 0);
  EXPECT_EQ(ReadDisplayState(cut.data(), cut.size() - 1), DisplayState::kOther);
  EXPECT_EQ(ReadDisplayState(nullptr, 0), DisplayState::kOther);
}

}  // namespace
}  // namespace vundro::test
