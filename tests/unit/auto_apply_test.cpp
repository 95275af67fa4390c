// The automatic applies on the virtual clock: after a wake-up once the arrivals have settled,
// after an unlock when a device came back, and bursts of plug-ins made one apply.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "catalogue/definition.h"
#include "log_capture.h"
#include "mainwnd/auto_apply.h"
#include "platform/clock.h"

namespace vundro::test {
namespace {

class FakeHost : public AutoApplyHost {
 public:
  bool StartAutoApply(const std::vector<DeviceDefinition*>& targets) override {
    if (busy) return false;
    applies.push_back(targets);
    return true;
  }
  std::vector<DeviceDefinition*> PresentDevices() override { return present; }
  void ScheduleTick(uint32_t ms) override { tickAt = GetClock().NowMs() + ms; }
  void CancelTick() override { tickAt.reset(); }
  bool ArrivalsPending() override { return searching; }
  bool LightsAreOut() override { return dark; }

  bool busy = false;
  bool searching = false;  // the device row still looks for a device that was plugged in
  bool dark = false;       // the lights are out
  std::vector<DeviceDefinition*> present;
  std::vector<std::vector<DeviceDefinition*>> applies;
  std::optional<uint64_t> tickAt;  // when the window's timer would fire
};

class AutoApplyTest : public ::testing::Test {
 protected:
  void SetUp() override { host.present = {&mouse, &keyboard, &headset}; }
  void Enable(bool resume, bool arrival) {
    UserOptions options;
    options.restoreAfterSleep = resume;
    options.applyOnArrival = arrival;
    automatic.SetOptions(options);
  }
  // Moves the clock on by ms, calling Tick whenever the asked time comes, as the window's timer does.
  void Run(uint64_t ms) {
    const uint64_t end = clock.NowMs() + ms;
    while (host.tickAt && *host.tickAt <= end) {
      clock.Advance(*host.tickAt > clock.NowMs() ? *host.tickAt - clock.NowMs() : 0);
      host.tickAt.reset();
      automatic.Tick();
    }
    clock.Advance(end - clock.NowMs());
  }

  VirtualClock clock;
  ScopedClock scoped{clock};
  LogCapture log;
  FakeHost host;
  AutoApply automatic{host};
  DeviceDefinition mouse, keyboard, headset;
};

TEST_F(AutoApplyTest, NothingHappensWithTheSwitchesOff) {
  Enable(false, false);
  automatic.OnResume();
  automatic.OnDeviceArrived(&mouse);
  automatic.OnSessionLock();
  automatic.OnDeviceArrived(&keyboard);
  automatic.OnSessionUnlock();
  Run(20000);
  EXPECT_TRUE(host.applies.empty());
  EXPECT_FALSE(host.tickAt);
}

TEST_F(AutoApplyTest, AfterResumeOneApplyOfAllOnceTheArrivalsHaveSettled) {
  Enable(true, true);
  automatic.OnResume();
  automatic.OnResume();  // Windows sends both resume notifications
  Run(1000);
  automatic.OnDeviceArrived(&mouse);  // devices come back one after the other
  Run(1000);
  automatic.OnDeviceArrived(&keyboard);
  Run(AutoApply::kSettleMs - 1);
  EXPECT_TRUE(host.applies.empty()) << "applied before the arrivals were quiet";
  Run(1);
  ASSERT_EQ(host.applies.size(), 1u) << "the arrivals are part of the one apply, not applies of their own";
  EXPECT_EQ(host.applies[0], host.present);
  Run(20000);
  EXPECT_EQ(host.applies.size(), 1u);
}

TEST_F(AutoApplyTest, AfterResumeTheApplyWaitsAtMostAFewSeconds) {
  Enable(true, false);
  automatic.OnResume();
  for (int i = 0; i < 20 && host.applies.empty(); ++i) {
    Run(1000);
    automatic.OnDeviceArrived(&mouse);  // a device that keeps coming and going
  }
  ASSERT_EQ(host.applies.size(), 1u);
  EXPECT_LE(clock.NowMs(), AutoApply::kMaxSettleMs + 1000);
}

// Devices come back from sleep late: one still being looked for when the arrivals have settled
// is waited for, one found after the wake-up apply is applied too (the arrival switch off), and
// a device that could not be written is tried once more.
TEST_F(AutoApplyTest, AfterResumeLateDevicesAreWaitedForAppliedAndRetriedOnce) {
  Enable(true, false);
  automatic.OnResume();
  Run(1000);
  host.searching = true;  // its arrival came; the row looks for it
  Run(AutoApply::kSettleMs);
  EXPECT_TRUE(host.applies.empty()) << "applied while a device was still being looked for";
  host.searching = false;
  automatic.OnDeviceArrived(&mouse);  // found 1.6 s after the wake-up
  Run(AutoApply::kSettleMs + AutoApply::kBusyRetryMs);
  ASSERT_EQ(host.applies.size(), 1u);
  EXPECT_EQ(host.applies[0], host.present);

  // Found after the apply, within the wake-up's window: applied to it alone.
  Run(2000);
  automatic.OnDeviceArrived(&headset);
  Run(AutoApply::kMaxBurstMs);
  ASSERT_EQ(host.applies.size(), 2u);
  EXPECT_EQ(host.applies[1], std::vector<DeviceDefinition*>{&headset});

  // The keyboard was not written by the wake-up apply: once more, and only once.
  automatic.OnApplyDone({&keyboard});
  Run(AutoApply::kMaxBurstMs);
  ASSERT_EQ(host.applies.size(), 3u);
  EXPECT_EQ(host.applies[2], std::vector<DeviceDefinition*>{&keyboard});
  automatic.OnApplyDone({&keyboard});
  Run(AutoApply::kMaxBurstMs);
  EXPECT_EQ(host.applies.size(), 3u);

  // A device still being looked for at the cap does not hold the apply back any longer, and long
  // after the window a plug-in is left to the arrival switch again.
  automatic.OnResume();
  host.searching = true;
  Run(AutoApply::kMaxSettleMs + AutoApply::kBusyRetryMs);
  EXPECT_EQ(host.applies.size(), 4u);
  host.searching = false;
  Run(AutoApply::kResumeWindowMs);
  automatic.OnDeviceArrived(&mouse);
  Run(AutoApply::kMaxBurstMs);
  EXPECT_EQ(host.applies.size(), 4u);
}

TEST_F(AutoApplyTest, AResumeDuringARunningApplyWaitsForIt) {
  Enable(true, false);
  host.busy = true;
  automatic.OnResume();
  Run(AutoApply::kSettleMs + 5000);
  EXPECT_TRUE(host.applies.empty());
  ASSERT_TRUE(host.tickAt) << "gave up instead of waiting";
  host.busy = false;
  Run(AutoApply::kBusyRetryMs);
  EXPECT_EQ(host.applies.size(), 1u);
}

TEST_F(AutoApplyTest, ABurstOfArrivalsIsOneApplyWithinASecond) {
  Enable(false, true);
  automatic.OnDeviceArrived(&headset);
  Run(200);
  automatic.OnDeviceArrived(&keyboard);
  automatic.OnDeviceArrived(&keyboard);
  Run(1000);
  ASSERT_EQ(host.applies.size(), 1u);
  EXPECT_EQ(host.applies[0], (std::vector<DeviceDefinition*>{&headset, &keyboard}));
  // Each device got it within a second of its page: checked by when the apply started.
  automatic.OnDeviceArrived(&mouse);
  Run(AutoApply::kBurstMs);
  ASSERT_EQ(host.applies.size(), 2u);
  EXPECT_EQ(host.applies[1], std::vector<DeviceDefinition*>{&mouse});
}

TEST_F(AutoApplyTest, AStreamOfArrivalsStillAppliesWithinASecondOfTheFirst) {
  Enable(false, true);
  DeviceDefinition more[6];
  for (DeviceDefinition& d : more) {
    automatic.OnDeviceArrived(&d);
    Run(AutoApply::kBurstMs - 100);
    if (!host.applies.empty()) break;
  }
  ASSERT_FALSE(host.applies.empty());
  EXPECT_LE(clock.NowMs(), 1000u);
}

TEST_F(AutoApplyTest, AnArrivalDuringAnApplyIsAppliedAfterIt) {
  Enable(false, true);
  host.busy = true;
  automatic.OnDeviceArrived(&headset);
  Run(3000);
  EXPECT_TRUE(host.applies.empty());
  host.busy = false;
  Run(AutoApply::kBusyRetryMs);
  ASSERT_EQ(host.applies.size(), 1u);
  EXPECT_EQ(host.applies[0], std::vector<DeviceDefinition*>{&headset});
}

TEST_F(AutoApplyTest, UnlockAppliesOnlyWhenADeviceCameBackWhileLocked) {
  Enable(true, false);
  automatic.OnSessionLock();
  automatic.OnSessionUnlock();
  Run(10000);
  EXPECT_TRUE(host.applies.empty());

  automatic.OnSessionLock();
  automatic.OnDeviceArrived(&mouse);
  Run(5000);
  EXPECT_TRUE(host.applies.empty()) << "item 2 is off: nothing while locked";
  automatic.OnSessionUnlock();
  Run(AutoApply::kSettleMs);
  ASSERT_EQ(host.applies.size(), 1u);
  EXPECT_EQ(host.applies[0], host.present);
}

// Locked, asleep, woken to the lock screen: the wake-up apply would light a PC nobody is at,
// and so would arrivals queued before the lights went out. The lights' return applies instead.
TEST_F(AutoApplyTest, NothingIsAppliedWhileTheLightsAreOut) {
  Enable(true, true);
  host.dark = true;
  automatic.OnResume();
  Run(AutoApply::kMaxSettleMs + 1000);
  automatic.OnDeviceArrived(&mouse);
  Run(2000);
  EXPECT_TRUE(host.applies.empty());
  EXPECT_FALSE(automatic.ResumePending());
  EXPECT_EQ(automatic.ArrivalsPending(), 0u);

  // The return after the lights come back is an apply of all, as after any wake-up.
  host.dark = false;
  automatic.OnResume(true);
  Run(AutoApply::kMaxSettleMs);
  EXPECT_EQ(host.applies, (std::vector<std::vector<DeviceDefinition*>>{host.present}));
}

TEST_F(AutoApplyTest, SwitchingOffDropsWhatWaits) {
  Enable(true, true);
  automatic.OnResume();
  Enable(false, false);
  automatic.OnDeviceArrived(&mouse);
  Run(10000);
  EXPECT_TRUE(host.applies.empty());
}

}  // namespace
}  // namespace vundro::test
