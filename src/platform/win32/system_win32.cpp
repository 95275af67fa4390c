// Win32 implementations of the operating-system services.
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>
// <windows.h> maps ReplaceFile to ReplaceFileW; ours is the portable one declared in system.h.
#undef ReplaceFile

#include <io.h>

#include <cstdio>
#include <mutex>

#include "platform/system.h"
#include "platform/win32/wide.h"

namespace vundro {
namespace {
std::mutex gFolderMutex;
std::string gDesktopOverride;
std::string gAppDataOverride;

std::string SpecialFolder(int csidl) {
  wchar_t buf[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, buf, csidl, FALSE)) return {};
  return Narrow(buf);
}
}  // namespace

void OverrideUserFolders(const std::string& desktop, const std::string& localAppData) {
  std::lock_guard lock(gFolderMutex);
  gDesktopOverride = desktop;
  gAppDataOverride = localAppData;
}

std::string GetDesktopDir() {
  {
    std::lock_guard lock(gFolderMutex);
    if (!gDesktopOverride.empty()) return gDesktopOverride;
  }
  return SpecialFolder(CSIDL_DESKTOP);
}

std::string GetLocalAppDataDir() {
  {
    std::lock_guard lock(gFolderMutex);
    if (!gAppDataOverride.empty()) return gAppDataOverride;
  }
  return SpecialFolder(CSIDL_LOCAL_APPDATA);
}

std::string GetExeDir() {
  wchar_t buf[520] = {};
  const DWORD n = GetModuleFileNameW(nullptr, buf, 520);
  if (n == 0 || n >= 520) return {};
  std::wstring p(buf, n);
  const size_t slash = p.rfind(L'\\');
  if (slash == std::wstring::npos) return {};
  return Narrow(p.substr(0, slash + 1));
}

void DebugOutput(const std::string& line) { OutputDebugStringW(Widen(line).c_str()); }

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}

bool FileExists(const std::string& path) { return PathFileExistsW(Widen(path).c_str()) != FALSE; }

bool CreateDir(const std::string& path) { return CreateDirectoryW(Widen(path).c_str(), nullptr) != FALSE; }

std::optional<uint64_t> FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(Widen(path).c_str()) != FALSE; }

}  // namespace vundro

namespace vundro {

bool FlushFileToDisk(std::FILE* f) { return std::fflush(f) == 0 && _commit(_fileno(f)) == 0; }

int LastSystemError() { return static_cast<int>(GetLastError()); }

}  // namespace vundro
