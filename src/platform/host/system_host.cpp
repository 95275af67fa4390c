// Linux implementations used by the native build.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/system.h"
#include "platform/text.h"

namespace vundro {
namespace {
// Guards both overrides, which the folder getters read while a test may set them.
std::mutex gFolderMutex;
std::string gDesktopOverride;
std::string gAppDataOverride;

// Joins the sub-path to HOME, or to /tmp when HOME is not set, so that "Desktop" gives
// "/tmp/Desktop".
std::string HomeSub(const char* sub) {
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "/tmp") + "/" + sub;
}
}  // namespace

void OverrideUserFolders(const std::string& desktop, const std::string& localAppData) {
  std::lock_guard lock(gFolderMutex);
  gDesktopOverride = desktop;
  gAppDataOverride = localAppData;
}

std::string GetDesktopDir() {
  std::lock_guard lock(gFolderMutex);
  // An empty override means the folder under the home folder.
  return gDesktopOverride.empty() ? HomeSub("Desktop") : gDesktopOverride;
}

std::string GetLocalAppDataDir() {
  std::lock_guard lock(gFolderMutex);
  return gAppDataOverride.empty() ? HomeSub(".local/share") : gAppDataOverride;
}

std::string UserInterfaceLanguageTag() {
  // "de_AT.UTF-8" and the like.
  const char* lang = std::getenv("LANG");
  std::string tag = lang ? lang : "";
  // Cuts off the encoding and the modifier, then turns '_' into '-': "de_AT.UTF-8" gives "de-AT".
  // An unset LANG, "C" or "POSIX" gives "en-US".
  tag = tag.substr(0, tag.find_first_of(".@"));
  for (char& c : tag)
    if (c == '_') c = '-';
  return tag.empty() || tag == "C" || tag == "POSIX" ? "en-US" : tag;
}

std::string GetExeDir() {
  char buf[PATH_MAX];
  // readlink does not end the text with a NUL, so the length comes from its result and one byte is
  // kept back. The folder keeps its trailing slash, as the header requires.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string p(buf, static_cast<size_t>(n));
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return {};
  return p.substr(0, slash + 1);
}

std::string GetExePath() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n <= 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

namespace {
// The native build has no log-on list: the process keeps one for the tests.
std::mutex gLogonMutex;
// Setting an existing name overwrites its command, and removing a missing name still answers true.
std::map<std::string, std::string> gLogonEntries[2];  // by LogonScope
}  // namespace

// Empty, as the header allows outside Windows.
void LoadLibrariesFromSystemFolderOnly() {}

std::optional<std::string> GetLogonEntry(const std::string& name, LogonScope scope) {
  std::lock_guard lock(gLogonMutex);
  const auto& entries = gLogonEntries[static_cast<int>(scope)];
  const auto it = entries.find(name);
  if (it == entries.end()) return std::nullopt;
  return it->second;
}

bool SetLogonEntry(const std::string& name, const std::string& command, LogonScope scope) {
  std::lock_guard lock(gLogonMutex);
  gLogonEntries[static_cast<int>(scope)][name] = command;
  return true;
}

bool RemoveLogonEntry(const std::string& name, LogonScope scope) {
  std::lock_guard lock(gLogonMutex);
  gLogonEntries[static_cast<int>(scope)].erase(name);
  return true;
}

// Any value of the variable, even an empty one, turns the output on.
void DebugOutput(const std::string& line) {
  // The native build has no debugger channel; standard error serves.
  if (std::getenv("VUNDRO_DEBUG_STDERR")) std::fprintf(stderr, "%s\n", line.c_str());
}

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

// POSIX opens never keep others from renaming, replacing or deleting the file.
std::FILE* OpenFileForReading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

InPlaceWrite WriteFileInPlace(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return InPlaceWrite::kOpenFailed;
  const bool written = std::fwrite(data, 1, size, f) == size && FlushFileToDisk(f);
  // errno is saved before fclose, which may overwrite it, and is put back only when the write or
  // the flush failed. LastSystemError then tells that failure rather than the close's.
  const int error = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written) errno = error;
  return written && closed ? InPlaceWrite::kDone : InPlaceWrite::kWriteFailed;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool CreateDir(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; }

std::optional<uint64_t> FileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

// On POSIX, rename replaces an existing target in one step within one file system.
bool ReplaceFile(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool RemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

// Linux has no ANSI code page; Windows-1252 is what a Western Windows system would use.
std::string AnsiToUtf8(std::string_view bytes) { return Cp1252ToUtf8(bytes); }

}  // namespace vundro

namespace vundro {

// fflush hands the stdio buffer to the kernel first; only then can fsync push it to the disk.
bool FlushFileToDisk(std::FILE* f) { return std::fflush(f) == 0 && ::fsync(fileno(f)) == 0; }

int LastSystemError() { return errno; }

}  // namespace vundro
