#include "base/user_options.h"

#include <cstdio>

#include "base/ini_file.h"
#include "base/log.h"
#include "platform/system.h"

namespace vundro {
namespace {

constexpr const char* kSection = "Options";

// Exactly what the program writes for on: "0x1", "1.0" or a number that wraps to 1 is not a
// choice the user made here.
bool IsOn(const IniFile& file, const char* key) { return file.GetString(kSection, key, "", 16) == "1"; }

}  // namespace

UserOptions LoadUserOptions(const std::string& appDataDir) {
  UserOptions options;
  if (appDataDir.empty()) return options;
  const IniFile file = IniFile::Load(appDataDir + kOptionsFileName);
  for (const UserOptionKey& k : kUserOptionKeys) options.*k.option = IsOn(file, k.key);
  return options;
}

bool SaveUserOptions(const std::string& appDataDir, const UserOptions& options) {
  if (appDataDir.empty()) return false;
  const std::string path = appDataDir + kOptionsFileName;
  std::string text = std::string("[") + kSection + "]\r\n";
  for (const UserOptionKey& k : kUserOptionKeys) text += std::string(k.key) + "=" + (options.*k.option ? "1" : "0") + "\r\n";
  int error = 0;
  if (!WriteFileAtomically(path, text, &error)) {
    pfnLog("Save %s failed, err=%d", kOptionsFileName, error);
    return false;
  }
  return true;
}

}  // namespace vundro
