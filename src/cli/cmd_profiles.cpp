// vundroctl profiles: shows what pro.dct and curid.dct of an application-data folder hold.
#include <cstdio>
#include <string>
#include <vector>

#include "base/ini_file.h"
#include "cli/command.h"
#include "cli/profile_dump.h"
#include "platform/system.h"

namespace vundro::cli {
namespace {

// The folder the program itself uses: appdir of the cfg.ini beside this tool.
std::string ProgramAppDataDir() {
  const std::string appdir = IniFile::Load(GetExeDir() + "cfg.ini").GetString("OPT", "appdir", "", 30);
  if (appdir.empty()) return {};
  return GetLocalAppDataDir() + kPathSep + appdir + kPathSep;
}

int RunProfiles(const std::vector<std::string>& args) {
  if (args.size() > 1) {
    std::fprintf(stderr, "usage: vundroctl profiles [folder]\n");
    return 2;
  }
  std::string dir = args.empty() ? ProgramAppDataDir() : args[0];
  if (dir.empty()) {
    std::fprintf(stderr, "vundroctl profiles: no folder given and no appdir in the cfg.ini beside vundroctl\n");
    return 1;
  }
  if (dir.back() != kPathSep && dir.back() != '/') dir += kPathSep;
  std::string json, error;
  if (!DescribeProfiles(dir, json, error)) {
    std::fprintf(stderr, "vundroctl profiles: %s\n", error.c_str());
    return 1;
  }
  // A note beside a good answer (no profiles yet) goes to the error stream, the JSON stays clean.
  if (!error.empty()) std::fprintf(stderr, "vundroctl profiles: %s\n", error.c_str());
  std::fputs(json.c_str(), stdout);
  return 0;
}

const CommandRegistrar kProfiles("profiles",
                                 "[folder]  print the profiles in pro.dct and curid.dct of an application-data "
                                 "folder (default: the program's) as JSON",
                                 RunProfiles);

}  // namespace
}  // namespace vundro::cli
