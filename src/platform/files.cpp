/*
 * Portable file helpers built on the primitives of system.h: a bounded whole-file read, a write
 * through a temporary file followed by a replace, and a folder creation that makes missing parents
 * first. Each reports failure by nullopt or false rather than by a partial result.
 */
#include <algorithm>
#include <cstdio>

#include "platform/system.h"

namespace vundro {

std::optional<std::string> ReadFileBytes(const std::string& path, size_t maxBytes) {
  std::FILE* f = OpenFileForReading(path);
  if (!f) return std::nullopt;
  std::string out;
  char buf[65536];
  // Reads in chunks of at most 64 KiB and never past maxBytes: with maxBytes 100000 the first read
  // asks for 65536 bytes and the second for 34464. A zero count, at end of file or on error, ends
  // the loop.
  while (out.size() < maxBytes) {
    const size_t want = std::min(sizeof buf, maxBytes - out.size());
    const size_t n = std::fread(buf, 1, want, f);
    if (n == 0) break;
    out.append(buf, n);
  }
  // A read that failed part way is no file's contents.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return out;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, int* error) {
  const std::string temp = path + ".tmp";
  std::FILE* f = OpenFile(temp, "wb");
  if (!f) {
    if (error) *error = LastSystemError();
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && FlushFileToDisk(f);
  const bool closed = std::fclose(f) == 0;
  if (written && closed && ReplaceFile(temp, path)) return true;
  // A failed write, flush, close or replace all land here, and the temporary file is removed so
  // that only the old file remains.
  if (error) *error = LastSystemError();
  RemoveFile(temp);
  return false;
}

bool CreateDirWithParents(const std::string& path) {
  std::string folder = path;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == kPathSep)) folder.pop_back();
  if (folder.empty()) return false;
  if (FileExists(folder)) return true;
  // Natively only '/' splits; on Windows both separators do. For "a/b/c/" the trailing slash is
  // cut, then "a" and "a/b" are made before "a/b/c".
  const size_t sep = folder.find_last_of(kPathSep == '/' ? "/" : "/\\");
  if (sep != std::string::npos && sep > 0) {
    const std::string parent = folder.substr(0, sep);
    // A drive or the root ends the walk up.
    if (parent.back() != ':' && !CreateDirWithParents(parent)) return false;
  }
  // Also true when CreateDir failed but the folder exists, as when another process made it
  // meanwhile.
  return CreateDir(folder) || FileExists(folder);
}

}  // namespace vundro
