// Folder listing through FindFirstFileW.
#include <windows.h>

#include "platform/system.h"
#include "platform/win32/wide.h"

namespace vundro {

std::optional<std::vector<DirEntry>> ListDirectory(const std::string& folder) {
  std::wstring pattern = Widen(folder);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    // An empty folder still lists "." and ".."; only a missing or unreadable one fails here.
    return std::nullopt;
  }
  std::vector<DirEntry> entries;
  do {
    if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0) continue;
    entries.push_back({Narrow(data.cFileName), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return entries;
}

}  // namespace vundro
