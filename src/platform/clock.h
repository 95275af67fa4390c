#pragma once
// Time: pauses, a monotonic millisecond counter and the local time. Tests install a
// VirtualClock so that a 1800 ms pause costs nothing and can still be asserted.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vundro {

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Lets one thread cut short the pauses of another (a driver ending its background thread).
class StopSignal {
 public:
  void Stop();
  bool Stopped();

 private:
  friend class Clock;
  friend class VirtualClock;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopped_ = false;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void Sleep(uint32_t ms) = 0;
  virtual uint64_t NowMs() = 0;
  virtual LocalTime Now() = 0;
  // Pauses ms unless the signal is stopped first (or already was); false when stopped.
  virtual bool SleepUnlessStopped(uint32_t ms, StopSignal& stop);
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
  void Advance(uint64_t ms);
  // Waits in virtual time: returns when other threads have moved the clock on by ms (Advance,
  // Sleep) or the signal is stopped. Not recorded among the pauses.
  bool SleepUnlessStopped(uint32_t ms, StopSignal& stop) override;
  // How many stoppable pauses have begun so far. A test that advances the clock waits for the
  // count first, so that it knows a background thread is parked and has done its previous pass.
  uint64_t Parked();
  // Waits (really, up to timeoutMs) until at least count stoppable pauses have begun.
  bool AwaitParked(uint64_t count, uint32_t timeoutMs = 10000);
  void SetLocalTime(const LocalTime& t);
  std::vector<uint32_t> Pauses();
  void ClearPauses();

 private:
  std::atomic<uint64_t> now_{0};
  std::mutex mutex_;
  std::vector<uint32_t> pauses_;
  LocalTime base_{2026, 1, 1, 0, 0, 0, 0};
  // Threads in SleepUnlessStopped, woken whenever virtual time moves.
  void WakeSleepers();
  std::mutex sleepMutex_;
  std::condition_variable parkedCv_;
  std::vector<StopSignal*> sleepers_;
  uint64_t parked_ = 0;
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
