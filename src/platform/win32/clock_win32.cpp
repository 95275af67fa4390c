/*
 * Supplies the one process-wide Clock on Windows: sleeping through the system Sleep, milliseconds
 * since system start, and local time split into fields.
 */
#include <windows.h>

#include "platform/clock.h"

namespace vundro {
namespace {
class Win32Clock : public Clock {
 public:
  void Sleep(uint32_t ms) override { ::Sleep(ms); }
  uint64_t NowMs() override { return GetTickCount64(); }
  LocalTime Now() override {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
  }
};
}  // namespace

Clock& SystemClock() {
  static Win32Clock clock;
  return clock;
}

}  // namespace vundro
