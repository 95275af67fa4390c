#pragma once
// Operating-system services that portable code needs: folders, files, debugger output.
// Implemented in platform/win32 (Windows) and platform/host (native test build).
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vundro {

// Separator of the file system paths this build forms.
#if defined(_WIN32)
inline constexpr char kPathSep = '\\';
#else
inline constexpr char kPathSep = '/';
#endif

// The user's desktop folder (without trailing separator); empty when unknown.
std::string GetDesktopDir();
// The user's local application-data folder (without trailing separator); empty when unknown.
std::string GetLocalAppDataDir();
// Folder of the running executable, ending with the separator; empty when unknown.
std::string GetExeDir();
// Full path of the running executable; empty when unknown.
std::string GetExePath();
// Test hook: replaces the desktop and application-data folders (empty string: the system's own).
void OverrideUserFolders(const std::string& desktop, const std::string& localAppData);

void DebugOutput(const std::string& line);

// File access by UTF-8 path.
std::FILE* OpenFile(const std::string& path, const char* mode);
// Opens an existing file for reading ("rb") and lets other programs read, write, rename and
// delete it meanwhile, so that our reading never makes someone's save fail.
std::FILE* OpenFileForReading(const std::string& path);
enum class InPlaceWrite { kDone, kOpenFailed, kWriteFailed };
// Writes the whole file in place (created, or emptied first) through a handle that lets others
// go on reading and writing it, and flushes it to the disk: the way to save a file that another
// program holds open, which therefore cannot be replaced. LastSystemError() tells a failure.
InPlaceWrite WriteFileInPlace(const std::string& path, const void* data, size_t size);
bool FileExists(const std::string& path);
bool CreateDir(const std::string& path);
// Creates the folder and any of its parents that are missing; true when it exists afterwards.
bool CreateDirWithParents(const std::string& path);
// One entry of a folder listing.
struct DirEntry {
  std::string name;
  bool isDirectory = false;
};
// The entries of a folder ("." and ".." left out) in the order the file system returns them
// (natively: in the order Windows file systems return them); nullopt when the folder cannot be read.
std::optional<std::vector<DirEntry>> ListDirectory(const std::string& folder);
std::optional<uint64_t> FileSize(const std::string& path);
// Replaces `to` with `from` in one step (same folder).
bool ReplaceFile(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);
// Flushes a file opened for writing through to the disk, so that a replacement that follows
// cannot leave an empty or partial file after a power loss.
bool FlushFileToDisk(std::FILE* f);
// Writes the bytes whole under path + ".tmp" and puts that file in place in one step, so a crash
// leaves the old file or the new one. False (no temporary file left, error holds the system's
// code) when it could not.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, int* error = nullptr);
// The user's interface language as a tag such as "de-AT" (Windows: GetUserDefaultUILanguage;
// natively the LANG variable); "en-US" when it cannot be told.
std::string UserInterfaceLanguageTag();
// The error code of the last failed system call of this thread (GetLastError, errno natively).
int LastSystemError();
// Reads a whole file (opened as OpenFileForReading does); nullopt when it cannot be opened or
// read. Reads at most maxBytes.
std::optional<std::string> ReadFileBytes(const std::string& path, size_t maxBytes = SIZE_MAX);

// The value of an environment variable (UTF-8); nothing when it is not set.
std::optional<std::string> GetEnvironmentText(const char* name);
// The program's command-line arguments after the program name (UTF-8).
std::vector<std::string> GetCommandLineArguments();

// The lists of programs started at log-on: the current user's (the Run key of the user), or the
// machine's, run for every user (an installation for all users writes it).
enum class LogonScope { kUser, kMachine };
// The command of the entry with this name, or nothing. Natively lists of the process's own.
std::optional<std::string> GetLogonEntry(const std::string& name, LogonScope scope = LogonScope::kUser);
// Writes (a text value) or removes the entry; true when done (removing a missing one is done).
// The machine's list takes changes only from an administrator.
bool SetLogonEntry(const std::string& name, const std::string& command, LogonScope scope = LogonScope::kUser);
bool RemoveLogonEntry(const std::string& name, LogonScope scope = LogonScope::kUser);

// Windows: from now on libraries loaded by name come from the system folder only, never from
// the program's folder or the current one (a file named like a system library there is not
// taken). Call first thing in main. Nothing to do elsewhere.
void LoadLibrariesFromSystemFolderOnly();

// The operating-system classification of GetVersionEx's platform id, major and minor version.
int OsVersionCode(unsigned long platformId, unsigned long major, unsigned long minor);
// That of the running system (Windows; 0 elsewhere).
int GetOsVersionCode();

// An export of a library the process has already loaded; null when the library is not loaded
// or has no such export (natively libraries are linked in: always null).
void* FindLoadedExport(const char* library, const char* name);

}  // namespace vundro
