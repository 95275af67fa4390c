// Folder listing for the native build.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/system.h"
#include "platform/text.h"

namespace vundro {
namespace {

// Windows file systems (and Wine) list a folder by name compared in upper case, UTF-16 unit by
// unit; readdir has no useful order. The native build lists the same way, so that a scan reads
// files in the order the program reads them on Windows.
bool ListsBefore(const DirEntry& a, const DirEntry& b) {
  const std::u16string ua = Utf8ToUtf16(a.name), ub = Utf8ToUtf16(b.name);
  const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
  const size_t n = std::min(ua.size(), ub.size());
  for (size_t i = 0; i < n; ++i)
    if (upper(ua[i]) != upper(ub[i])) return upper(ua[i]) < upper(ub[i]);
  if (ua.size() != ub.size()) return ua.size() < ub.size();
  return ua < ub;
}

}  // namespace

std::optional<std::vector<DirEntry>> ListDirectory(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<DirEntry> entries;
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base += '/';
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    DirEntry entry{e->d_name, e->d_type == DT_DIR};
    // Links and file systems without a type in the entry: ask for the target's type.
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st {};
      entry.isDirectory = ::stat((base + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(), ListsBefore);
  return entries;
}

}  // namespace vundro
