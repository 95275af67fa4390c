#pragma once
// Shared helpers for tests: temporary folders and files.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/system.h"

namespace vundro::test {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("vundro_test_" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder as the program forms paths: UTF-8, ending with the separator.
  std::string Dir() const { return path_.string() + kPathSep; }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const auto p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The repository's program folder as the program forms it: native separators, one at the end.
#ifdef VUNDRO_PROGRAM_ASSETS
inline std::string ProgramDir() {
  std::string dir = VUNDRO_PROGRAM_ASSETS;
  for (char& c : dir)
    if (c == '/') c = kPathSep;
  return dir + kPathSep;
}
// A file of that folder, given with '/' separators.
inline std::string ProgramPath(std::string relative) {
  for (char& c : relative)
    if (c == '/') c = kPathSep;
  return ProgramDir() + relative;
}
#endif

// The little-endian 32-bit value at offset of a file's bytes.
inline uint32_t Le32(const std::string& bytes, size_t offset) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

}  // namespace vundro::test
