/*
 * Swaps the global pfnLog for a formatter that stores each entry as a line, so tests can read back
 * what the code logged. The constructor clears the stored lines and installs Capture; the
 * destructor puts the earlier function back. The lines and their mutex are function statics, so
 * every instance and every thread share one list.
 */
#pragma once
// Collects what the code under test logs through pfnLog for the lifetime of a scope.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"

namespace vundro::test {

class LogCapture {
 public:
  LogCapture() : previous_(pfnLog) {
    Lines().clear();
    pfnLog = &Capture;
  }
  ~LogCapture() { pfnLog = previous_; }
  // Copying is deleted so the saved function is restored exactly once.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Returns a copy taken under the lock, so callers can iterate while other threads keep logging.
  std::vector<std::string> lines() {
    std::lock_guard lock(Mutex());
    return Lines();
  }
  bool Contains(const std::string& line) {
    for (const auto& l : lines())
      if (l == line) return true;
    return false;
  }
  // Lines that contain part.
  int Count(const std::string& part) {
    int n = 0;
    for (const auto& l : lines()) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  void Clear() {
    std::lock_guard lock(Mutex());
    Lines().clear();
  }

 private:
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static void Capture(const char* format, ...) {
    char buffer[2048];
    va_list ap;
    va_start(ap, format);
    // Entries longer than the 2048-byte buffer are cut short by vsnprintf.
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    std::lock_guard lock(Mutex());
    Lines().push_back(buffer);
  }

  LogFunction previous_;
};

}  // namespace vundro::test
