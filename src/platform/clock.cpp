#include "platform/clock.h"

namespace vundro {
namespace {
std::atomic<Clock*> gClock{nullptr};
}

Clock& GetClock() {
  Clock* c = gClock.load();
  return c ? *c : SystemClock();
}

void SetClock(Clock* clock) { gClock.store(clock); }

void VirtualClock::Sleep(uint32_t ms) {
  {
    std::lock_guard lock(mutex_);
    pauses_.push_back(ms);
  }
  now_ += ms;
}

LocalTime VirtualClock::Now() {
  std::lock_guard lock(mutex_);
  // Local time moves with the virtual milliseconds, within one day.
  LocalTime t = base_;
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
