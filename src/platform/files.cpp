#include <algorithm>
#include <cstdio>

#include "platform/system.h"

namespace vundro {

std::optional<std::string> ReadFileBytes(const std::string& path, size_t maxBytes) {
  std::FILE* f = OpenFileForReading(path);
  if (!f) return std::nullopt;
  std::string out;
  char buf[65536];
  while (out.size() < maxBytes) {
    const size_t want = std::min(sizeof buf, maxBytes - out.size());
    const size_t n = std::fread(buf, 1, want, f);
    if (n == 0) break;
    out.append(buf, n);
  }
  std::fclose(f);
  return out;
}

}  // namespace vundro
