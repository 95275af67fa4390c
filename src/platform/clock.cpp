/*
 * Provides the process-wide clock, a stop signal that sleepers can be woken by, and a virtual
 * clock whose time moves only when told. GetClock returns the clock given to SetClock, or
 * SystemClock() while none is set. The virtual clock records each Sleep's length, wakes every
 * parked sleeper whenever its time moves, and counts parkings so a caller can wait for sleepers
 * before advancing.
 */
#include "platform/clock.h"

#include <algorithm>
#include <chrono>

namespace vundro {
namespace {
// Null means GetClock falls back to SystemClock().
std::atomic<Clock*> gClock{nullptr};
}

Clock& GetClock() {
  Clock* c = gClock.load();
  return c ? *c : SystemClock();
}

void SetClock(Clock* clock) { gClock.store(clock); }

void StopSignal::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  cv_.notify_all();
}

bool StopSignal::Stopped() {
  std::lock_guard lock(mutex_);
  return stopped_;
}

bool Clock::SleepUnlessStopped(uint32_t ms, StopSignal& stop) {
  std::unique_lock lock(stop.mutex_);
  // wait_for with a predicate is false only when the time ran out unstopped, so the result is true
  // for a full sleep and false for a stop.
  return !stop.cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stop.stopped_; });
}

void VirtualClock::Sleep(uint32_t ms) {
  {
    std::lock_guard lock(mutex_);
    pauses_.push_back(ms);
  }
  now_ += ms;
  WakeSleepers();
}

void VirtualClock::Advance(uint64_t ms) {
  now_ += ms;
  WakeSleepers();
}

void VirtualClock::WakeSleepers() {
  std::lock_guard lock(sleepMutex_);
  for (StopSignal* stop : sleepers_) {
    // Taking the signal's lock orders the wake-up after the sleeper's check of the time.
    std::lock_guard stopLock(stop->mutex_);
    stop->cv_.notify_all();
  }
}

bool VirtualClock::SleepUnlessStopped(uint32_t ms, StopSignal& stop) {
  // The deadline is fixed in virtual time at entry; only Sleep or Advance moving now_ past it, or
  // a stop, ends the wait.
  const uint64_t deadline = now_.load() + ms;
  {
    std::lock_guard lock(sleepMutex_);
    sleepers_.push_back(&stop);
    // Never decremented: AwaitParked(n) waits for the n-th parking in total, not for n current
    // sleepers.
    ++parked_;
  }
  parkedCv_.notify_all();
  bool stopped;
  {
    std::unique_lock lock(stop.mutex_);
    stop.cv_.wait(lock, [&] { return stop.stopped_ || now_.load() >= deadline; });
    stopped = stop.stopped_;
  }
  std::lock_guard lock(sleepMutex_);
  // Removed before returning, so WakeSleepers never touches a signal whose sleeper has left.
  sleepers_.erase(std::find(sleepers_.begin(), sleepers_.end(), &stop));
  return !stopped;
}

uint64_t VirtualClock::Parked() {
  std::lock_guard lock(sleepMutex_);
  return parked_;
}

bool VirtualClock::AwaitParked(uint64_t count, uint32_t timeoutMs) {
  std::unique_lock lock(sleepMutex_);
  return parkedCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return parked_ >= count; });
}

LocalTime VirtualClock::Now() {
  std::lock_guard lock(mutex_);
  // Local time moves with the virtual milliseconds, within one day.
  LocalTime t = base_;
  // E.g. a base of 23:00:00.000 and now_ of two hours give 25 hours in ms, wrapped by the modulo
  // to 01:00:00.000.
  uint64_t ms = now_.load() + static_cast<uint64_t>(((t.hour * 60 + t.minute) * 60 + t.second)) * 1000 + t.millisecond;
  ms %= 24ull * 3600 * 1000;
  t.millisecond = static_cast<int>(ms % 1000);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.hour = static_cast<int>(ms / 3600000);
  return t;
}

void VirtualClock::SetLocalTime(const LocalTime& t) {
  std::lock_guard lock(mutex_);
  base_ = t;
  // Zeroing now_ makes Now() start exactly at t.
  now_ = 0;
}

std::vector<uint32_t> VirtualClock::Pauses() {
  std::lock_guard lock(mutex_);
  return pauses_;
}

void VirtualClock::ClearPauses() {
  std::lock_guard lock(mutex_);
  pauses_.clear();
}

}  // namespace vundro
