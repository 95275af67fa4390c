/*
 * Native process queries: environment variables through getenv, the command line from
 * /proc/self/cmdline, and fixed answers where the native build has nothing to ask.
 */
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/system.h"

namespace vundro {

std::optional<std::string> GetEnvironmentText(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

int GetOsVersionCode() { return 0; }

void* FindLoadedExport(const char*, const char*) { return nullptr; }

std::vector<std::string> GetCommandLineArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  // The file holds NUL-terminated arguments. The final NUL moves start to the end, so no empty
  // argument is added, and an unreadable file yields none.
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

}  // namespace vundro
