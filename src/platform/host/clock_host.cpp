/*
 * The native clock: pauses and the millisecond counter come from the standard steady clock, and
 * the local time from the system clock through localtime_r.
 */
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/clock.h"

namespace vundro {
namespace {
class HostClock : public Clock {
 public:
  void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  uint64_t NowMs() override {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  }
  LocalTime Now() override {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Milliseconds since the epoch modulo 1000 give the part of the current second; a count ending
    // in 1234 gives 234.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // tm counts years from 1900 and months from 0, hence the offsets.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms)};
  }
};
}  // namespace

Clock& SystemClock() {
  static HostClock clock;
  return clock;
}

}  // namespace vundro
