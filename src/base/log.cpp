#include "base/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/clock.h"
#include "platform/system.h"
#include "platform/text.h"

namespace vundro {
namespace {

constexpr uint64_t kMaxLogBytes = 512000;
constexpr size_t kDebugLineChars = 511;
constexpr size_t kHexLineChars = 512;
constexpr int kLogOpenRetries = 10;
constexpr uint32_t kLogRetryMs = 10;

std::atomic<int> gDebugValue{0};
std::mutex gLogMutex;  // keeps one entry in one piece when several threads log
std::string gLogFilePath;

void LogNothing(const char*, ...) {}

}  // namespace

// Nothing logs before InitLog; until then entries are dropped.
LogFunction pfnLog = LogNothing;

int GetDebugValue() { return gDebugValue.load(); }
void SetDebugValue(int value) { gDebugValue.store(value); }

std::string LogFilePath() {
  std::lock_guard lock(gLogMutex);
  return gLogFilePath;
}

void InitLog() {
  {
    std::lock_guard lock(gLogMutex);
    gLogFilePath = GetDesktopDir() + kPathSep + "Log.txt";
  }
  pfnLog = LogToDebugger;
  if (GetDebugValue() != 2) return;
  const std::string path = LogFilePath();
  std::FILE* f = OpenFile(path, "ab");
  if (!f) {
    LogToDebugger("Open Log failed");
    return;
  }
  std::fclose(f);
  const auto size = FileSize(path);
  if (size && *size > kMaxLogBytes) {
    f = OpenFile(path, "wb");
    if (f) std::fclose(f);
  }
  pfnLog = LogToFile;
}

void LogToDebugger(const char* format, ...) {
  if (GetDebugValue() == 0) return;
  va_list ap;
  va_start(ap, format);
  std::string line = "JX  " + VFormat(format, ap);
  va_end(ap);
  DebugOutput(TruncateUtf16Units(line, kDebugLineChars));
}

void LogToFile(const char* format, ...) {
  if (GetDebugValue() == 0) return;
  va_list ap;
  va_start(ap, format);
  const std::string message = VFormat(format, ap);
  va_end(ap);
  const LocalTime t = GetClock().Now();
  // The whole entry is written at once so that entries of different threads never mix.
  const std::string entry = Format("\r\n%02u:%02u.%03u   ", static_cast<unsigned>(t.minute),
                                   static_cast<unsigned>(t.second), static_cast<unsigned>(t.millisecond)) +
                            message;
  std::lock_guard lock(gLogMutex);
  std::FILE* f = OpenFile(gLogFilePath, "ab");
  // Another program may hold the file for a moment (a viewer, or an instance starting while
  // this one ends): a short wait keeps the entry instead of losing it.
  for (int attempt = 0; !f && attempt < kLogOpenRetries; ++attempt) {
    GetClock().Sleep(kLogRetryMs);
    f = OpenFile(gLogFilePath, "ab");
  }
  if (!f) {
    DebugOutput("Open Log failed");
    return;
  }
  std::fwrite(entry.data(), 1, entry.size(), f);
  std::fclose(f);
}

void LogHexDump(const uint8_t* data, size_t length, int bytesPerLine, const char* prefix) {
  if (GetDebugValue() == 0 || !data || length == 0) return;
  const std::string start = prefix ? std::string(prefix) + " " : std::string();
  std::string line = start;
  for (size_t i = 0; i < length; ++i) {
    // A line never grows past the line buffer; a full one is logged and filling starts again.
    if (line.size() + 3 >= kHexLineChars) {
      pfnLog("%s", line.c_str());
      line.clear();
    }
    line += Format("%02x ", data[i]);
    if (bytesPerLine > 0 && (i + 1) % static_cast<size_t>(bytesPerLine) == 0) {
      pfnLog("%s", line.c_str());
      line.clear();
      if (prefix && i + 1 < length) line = start;
    }
  }
  pfnLog("%s", line.c_str());
}

void LogBlockDump(const uint8_t* data) {
  if (GetDebugValue() == 0 || !data) return;
  constexpr size_t kBlockBytes = 576;
  constexpr size_t kPerLine = 40;
  std::string line;
  for (size_t i = 0; i < kBlockBytes; ++i) {
    line += Format((i + 1) % 4 == 0 ? "%02x  " : "%02x ", data[i]);
    if ((i + 1) % kPerLine == 0) {
      pfnLog("%s", line.c_str());
      line.clear();
    }
  }
  if (!line.empty()) pfnLog("%s", line.c_str());
}

}  // namespace vundro
