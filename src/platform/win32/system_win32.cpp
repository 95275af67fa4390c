// Win32 implementations of the operating-system services.
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>
// <windows.h> maps ReplaceFile to ReplaceFileW; ours is the portable one declared in system.h.
#undef ReplaceFile

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <mutex>

#include "platform/system.h"
#include "platform/win32/wide.h"

namespace vundro {
namespace {
// Guards both override paths, which OverrideUserFolders writes and the folder getters read.
std::mutex gFolderMutex;
std::string gDesktopOverride;
std::string gAppDataOverride;

// Returns an empty string when the shell cannot give the folder; FALSE means a missing folder is
// not created.
std::string SpecialFolder(int csidl) {
  wchar_t buf[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, buf, csidl, FALSE)) return {};
  return Narrow(buf);
}
}  // namespace

// An empty string clears that override, so its getter falls back to the shell's folder.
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

std::string UserInterfaceLanguageTag() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const LCID lcid = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  // The result counts the terminator, so more than 1 means a real name. Failure (0) or an empty
  // name falls back to en-US.
  if (LCIDToLocaleName(lcid, name, LOCALE_NAME_MAX_LENGTH, 0) > 1) return Narrow(name);
  return "en-US";
}

std::string GetExeDir() {
  wchar_t buf[520] = {};
  const DWORD n = GetModuleFileNameW(nullptr, buf, 520);
  // GetModuleFileNameW returns the buffer size when it truncates, so a path of 520 characters or
  // more is reported as an empty string rather than cut short.
  if (n == 0 || n >= 520) return {};
  std::wstring p(buf, n);
  const size_t slash = p.rfind(L'\\');
  if (slash == std::wstring::npos) return {};
  // The result keeps the trailing backslash, e.g. C:\Tools\app.exe gives C:\Tools\.
  return Narrow(p.substr(0, slash + 1));
}

std::string GetExePath() {
  wchar_t buf[520] = {};
  const DWORD n = GetModuleFileNameW(nullptr, buf, 520);
  if (n == 0 || n >= 520) return {};
  return Narrow(std::wstring(buf, n));
}

namespace {
// Values under this key name commands that Windows starts at logon. The scope chooses the
// machine-wide or the per-user hive.
constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
HKEY RunRoot(LogonScope scope) { return scope == LogonScope::kMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }
}  // namespace

std::optional<std::string> GetLogonEntry(const std::string& name, LogonScope scope) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(RunRoot(scope), kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
  wchar_t buf[1024] = {};
  DWORD type = 0;
  // One character of the zeroed buffer is held back, so a string stored without its terminator
  // still ends in a null. wcsnlen then stops at the bytes actually returned.
  DWORD bytes = sizeof buf - sizeof(wchar_t);  // room for a terminator the value may lack
  const LONG rc = RegQueryValueExW(key, Widen(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &bytes);
  RegCloseKey(key);
  // A value too large for the buffer fails the query. Like a value of a non-string type, it gives
  // no entry.
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  return Narrow(std::wstring(buf, wcsnlen(buf, bytes / sizeof(wchar_t))));
}

bool SetLogonEntry(const std::string& name, const std::string& command, LogonScope scope) {
  HKEY key = nullptr;
  // Creates the key when it is missing, so the first entry can be written on a fresh hive.
  if (RegCreateKeyExW(RunRoot(scope), kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const std::wstring value = Widen(command);
  // The byte count includes the terminating null of the wide string.
  const LONG rc = RegSetValueExW(key, Widen(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

bool RemoveLogonEntry(const std::string& name, LogonScope scope) {
  HKEY key = nullptr;
  const LONG open = RegOpenKeyExW(RunRoot(scope), kRunKey, 0, KEY_SET_VALUE, &key);
  // A missing key means there is nothing to remove, which counts as success, as does a missing
  // value below.
  if (open == ERROR_FILE_NOT_FOUND) return true;
  if (open != ERROR_SUCCESS) return false;
  const LONG rc = RegDeleteValueW(key, Widen(name).c_str());
  RegCloseKey(key);
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

void DebugOutput(const std::string& line) { OutputDebugStringW(Widen(line).c_str()); }

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}

std::FILE* OpenFileForReading(const std::string& path) {
  // All three share modes, delete included, let other programs write, rename or delete the file
  // while it is being read.
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  // On success the CRT descriptor owns the handle, so the handle is closed directly only when
  // _open_osfhandle fails.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd == -1) {
    CloseHandle(h);
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, "rb");
  if (!f) {
    // Closing the descriptor also closes the handle it took over.
    _close(fd);
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
  }
  return f;
}

InPlaceWrite WriteFileInPlace(const std::string& path, const void* data, size_t size) {
  // Read and write sharing, as a program that writes its file directly opens it; no delete
  // sharing, so nobody can replace the file under the write.
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return InPlaceWrite::kOpenFailed;
  const char* p = static_cast<const char*>(data);
  bool ok = true;
  while (ok && size > 0) {
    // WriteFile takes a DWORD length, so the data goes in chunks of at most 1 GiB. For example,
    // 3.5 GiB is written as 1, 1, 1 and 0.5 GiB.
    const DWORD chunk = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
    DWORD written = 0;
    // A short write counts as a failure and ends the loop.
    ok = WriteFile(h, p, chunk, &written, nullptr) && written == chunk;
    p += written;
    size -= written;
  }
  // The data must reach the disk before success is reported. The error is saved first because
  // CloseHandle may overwrite it.
  ok = ok && FlushFileBuffers(h);
  const DWORD error = GetLastError();
  CloseHandle(h);
  if (!ok) {
    SetLastError(error);
    return InPlaceWrite::kWriteFailed;
  }
  return InPlaceWrite::kDone;
}

bool FileExists(const std::string& path) { return PathFileExistsW(Widen(path).c_str()) != FALSE; }

bool CreateDir(const std::string& path) { return CreateDirectoryW(Widen(path).c_str(), nullptr) != FALSE; }

std::optional<uint64_t> FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  // The size arrives as two 32-bit halves, e.g. high 1 and low 16 give 4294967312.
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  // Moves the file over the target in one step, replacing an existing one. With write-through the
  // call returns only once the move is on disk.
  return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
         FALSE;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(Widen(path).c_str()) != FALSE; }

std::string AnsiToUtf8(std::string_view bytes) {
  if (bytes.empty()) return {};
  // The first call measures the UTF-16 length in the system's ANSI code page and the second
  // converts. Input that cannot be measured gives an empty string.
  const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  return Narrow(wide);
}

}  // namespace vundro

namespace vundro {

// fflush moves the stream's buffer into the file, then _commit has the system write the file to
// disk; both must succeed.
bool FlushFileToDisk(std::FILE* f) { return std::fflush(f) == 0 && _commit(_fileno(f)) == 0; }

int LastSystemError() { return static_cast<int>(GetLastError()); }

}  // namespace vundro
