/*
 * Reads process facts for the portable layer: environment variables, the operating system's
 * version code, exports of modules already loaded, and the command-line arguments. The wide
 * strings of the W functions are turned into narrow text through Narrow.
 */
#include <windows.h>
#include <shellapi.h>

#include "platform/system.h"
#include "platform/win32/wide.h"

namespace vundro {

std::optional<std::string> GetEnvironmentText(const char* name) {
  const std::wstring wideName = Widen(name);
  const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  // Called with no buffer, the function returns the size needed including the terminator, so zero
  // means the variable is absent or unreadable. An empty variable gives 1 and yields an empty
  // string.
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
  // A length at or above the buffer size means the value grew between the two calls.
  if (length >= size) return std::nullopt;  // changed in between
  value.resize(length);
  return Narrow(value);
}

int GetOsVersionCode() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) return 0;
  return OsVersionCode(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
}

void* FindLoadedExport(const char* library, const char* name) {
  HMODULE module = GetModuleHandleW(Widen(library).c_str());
  return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
}

std::vector<std::string> GetCommandLineArguments() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (!argv) return args;
  // Index 0 is the program's own path, so only the arguments after it are returned.
  for (int i = 1; i < count; ++i) args.push_back(Narrow(argv[i]));
  LocalFree(argv);
  return args;
}

}  // namespace vundro
