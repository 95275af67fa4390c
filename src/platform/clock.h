#pragma once
// Time: pauses, a monotonic millisecond counter and the local time. Tests install a
// VirtualClock so that a 1800 ms pause costs nothing and can still be asserted.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vundro {

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void Sleep(uint32_t ms) = 0;
  virtual uint64_t NowMs() = 0;
  virtual LocalTime Now() = 0;
};

// The real clock of this platform.
Clock& SystemClock();
// The clock in force (the system clock unless a test installed another).
Clock& GetClock();
// Installs a clock; nullptr restores the system clock.
void SetClock(Clock* clock);

// A clock that never waits: Sleep advances virtual time and records the pause.
class VirtualClock : public Clock {
 public:
  void Sleep(uint32_t ms) override;
  uint64_t NowMs() override { return now_.load(); }
  LocalTime Now() override;
  void Advance(uint64_t ms) { now_ += ms; }
  void SetLocalTime(const LocalTime& t);
  std::vector<uint32_t> Pauses();
  void ClearPauses();

 private:
  std::atomic<uint64_t> now_{0};
  std::mutex mutex_;
  std::vector<uint32_t> pauses_;
  LocalTime base_{2026, 1, 1, 0, 0, 0, 0};
};

// Installs a clock for the lifetime of a scope.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock) { SetClock(&clock); }
  ~ScopedClock() { SetClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace vundro
