/*
 * Decides when to apply the lighting unasked: a wake-up, or an unlock after a device came back,
 * opens a settle period that ends once arrivals go quiet or at a cap, and single arrivals are
 * gathered into short bursts. Every event updates the state and calls Reschedule, which asks the
 * host for one tick at the earliest due time or cancels it. Tick then starts the apply through the
 * host.
 */
#include "mainwnd/auto_apply.h"

#include <algorithm>

#include "base/log.h"
#include "catalogue/definition.h"
#include "platform/clock.h"

namespace vundro {

void AutoApply::SetOptions(const UserOptions& options) {
  options_ = options;
  // Switching an option off drops what it had queued.
  if (!options_.restoreAfterSleep) resumePending_ = false;
  if (!options_.applyOnArrival) arrivals_.clear();
  Reschedule(GetClock().NowMs());
}

void AutoApply::StartSettle(uint64_t now) {
  // The cap counts from the first event of a series, so a second wake-up does not push it further
  // out.
  if (!resumePending_) resumeAt_ = now;
  resumePending_ = true;
  lastArrival_ = now;
  // The apply of all devices covers the arrivals.
  arrivals_.clear();
}

void AutoApply::OnResume(bool always) {
  if (!options_.restoreAfterSleep && !always) return;
  const uint64_t now = GetClock().NowMs();
  pfnLog("Auto apply: resume");
  StartSettle(now);
  Reschedule(now);
}

void AutoApply::OnSessionLock() {
  locked_ = true;
  arrivedWhileLocked_ = false;
}

void AutoApply::OnSessionUnlock() {
  // Only an arrival seen between a lock and this unlock counts.
  const bool arrived = locked_ && arrivedWhileLocked_;
  locked_ = false;
  arrivedWhileLocked_ = false;
  if (!arrived || !options_.restoreAfterSleep) return;
  const uint64_t now = GetClock().NowMs();
  pfnLog("Auto apply: unlocked after a device came back");
  StartSettle(now);
  Reschedule(now);
}

void AutoApply::QueueArrival(DeviceDefinition* definition, uint64_t now) {
  if (arrivals_.empty()) firstArrival_ = now;
  latestArrival_ = now;
  if (std::find(arrivals_.begin(), arrivals_.end(), definition) == arrivals_.end()) arrivals_.push_back(definition);
}

void AutoApply::OnDeviceArrived(DeviceDefinition* definition) {
  const uint64_t now = GetClock().NowMs();
  if (locked_) arrivedWhileLocked_ = true;
  // Arrivals during a settle only restart its quiet period, because the apply of all devices
  // covers them.
  if (resumePending_) {
    lastArrival_ = now;  // the devices are still coming back
  } else if (definition && (options_.applyOnArrival || InResumeWindow(now))) {
    QueueArrival(definition, now);
  }
  Reschedule(now);
}

void AutoApply::OnApplyDone(const std::vector<DeviceDefinition*>& failed) {
  // retried_ lets each failed device be retried once per wake-up.
  if (!lastApplyAfterResume_) return;
  const uint64_t now = GetClock().NowMs();
  for (DeviceDefinition* d : failed) {
    if (!d || std::find(retried_.begin(), retried_.end(), d) != retried_.end()) continue;
    pfnLog("Auto apply: %s is tried once more", d->Name.c_str());
    retried_.push_back(d);
    QueueArrival(d, now);
  }
  Reschedule(now);
}

uint64_t AutoApply::ResumeDue(uint64_t now) const {
  // Example: resumeAt_ 1000 and lastArrival_ 5000 give min(6500, 7000) = 6500. With arrivals still
  // pending at 6500 the tick moves to 6600, and from 7000 on it fires anyway.
  const uint64_t cap = resumeAt_ + kMaxSettleMs;
  const uint64_t due = std::min(lastArrival_ + kSettleMs, cap);
  // A device whose arrival is still being looked for is waited for: it is part of the wake-up.
  if (due <= now && now < cap && host_.ArrivalsPending()) return std::min(now + kBusyRetryMs, cap);
  return due;
}

// Example: first 1000 and latest 1200 give 1500; latest 1500 gives min(1800, 1700) = 1700.
uint64_t AutoApply::ArrivalDue() const { return std::min(latestArrival_ + kBurstMs, firstArrival_ + kMaxBurstMs); }

void AutoApply::Reschedule(uint64_t now) {
  uint64_t due = UINT64_MAX;
  if (resumePending_) due = ResumeDue(now);
  if (!arrivals_.empty()) due = std::min(due, ArrivalDue());
  if (due == UINT64_MAX) {
    host_.CancelTick();
    return;
  }
  host_.ScheduleTick(due > now ? static_cast<uint32_t>(due - now) : 0);
}

void AutoApply::Tick() {
  const uint64_t now = GetClock().NowMs();
  const bool resumeDue = resumePending_ && now >= ResumeDue(now);
  // Queued arrivals wait behind a pending settle.
  const bool arrivalsDue = !resumePending_ && !arrivals_.empty() && now >= ArrivalDue();
  if ((resumeDue || arrivalsDue) && host_.LightsAreOut()) {
    // A wake-up to the lock screen, or arrivals queued before the lights went out: lighting the
    // devices now would light a PC nobody is at. The return applies every device.
    pfnLog("Auto apply: the lights are out, the return applies");
    resumePending_ = false;
    arrivals_.clear();
  } else if (resumeDue || arrivalsDue) {
    // A wake-up writes every present device; an arrival apply writes only the queued ones.
    const std::vector<DeviceDefinition*> targets = resumeDue ? host_.PresentDevices() : arrivals_;
    if (host_.StartAutoApply(targets)) {
      pfnLog("Auto apply: %s, %d devices", resumeDue ? "after resume" : "arrival", static_cast<int>(targets.size()));
      if (resumeDue) {
        resumePending_ = false;
        resumeWindowEnd_ = now + kResumeWindowMs;
        retried_.clear();
      }
      lastApplyAfterResume_ = InResumeWindow(now);
      arrivals_.clear();
    } else {
      // An apply runs: this one follows it.
      host_.ScheduleTick(kBusyRetryMs);
      // Skipping Reschedule keeps the retry tick, since Reschedule would ask for one at once
      // because the due time has passed.
      return;
    }
  }
  Reschedule(now);
}

}  // namespace vundro
