// vundroctl rules list|add|remove: which profile is used while a program is in front. The rules
// file is written whole; a running program reads it again at the next foreground change.
#include <cstdio>

#include "base/globals.h"
#include "base/texts.h"
#include "catalogue/profile_store.h"
#include "cli/command.h"
#include "cli/local_apply.h"
#include "mainwnd/profile_rules.h"
#include "platform/system.h"

namespace vundro::cli {
namespace {

constexpr const char* kUsage =
    "usage: vundroctl rules list\n"
    "       vundroctl rules add <program.exe> <profile number|name>\n"
    "       vundroctl rules remove <program.exe>\n";

// Only three shapes are accepted: list alone, add with a program and a profile, and remove with a
// program; any other count or verb prints usage with status 2.
int RunRules(const std::vector<std::string>& args) {
  const bool list = args.size() == 1 && args[0] == "list";
  const bool add = args.size() == 3 && args[0] == "add";
  const bool remove = args.size() == 2 && args[0] == "remove";
  if (!list && !add && !remove) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  LoadProgramSettings(GetExeDir());
  if (gszAppDataDir.empty()) {
    std::fprintf(stderr, "vundroctl rules: no appdir in cfg.ini\n");
    return 1;
  }
  const ProfileRulesFile file = LoadProfileRules(gszAppDataDir);
  // A rules file that cannot be read is not overwritten: the command stops, naming the file and
  // its problem.
  if (!file.ok) {
    std::fprintf(stderr, "vundroctl rules: %s%s %s; mend or delete it\n", gszAppDataDir.c_str(), kProfileRulesFileName,
                 file.problem.c_str());
    return 1;
  }
  // Only read: the program, when it runs, owns the profile files.
  CProList profiles;
  OpenProfileStore(profiles, gszAppDataDir, tc_protitle);
  std::vector<ProfileRule> rules = file.rules;
  if (list) {
    for (const ProfileRule& r : rules) {
      // Rules hold one-based profile numbers, so rule number 1 reads position 0; when GetAt gives
      // no profile the line says no such profile.
      const Profile* p = profiles.GetAt(static_cast<size_t>(r.profile - 1));
      std::printf("%s -> %d (%s)\n", r.program.c_str(), r.profile, p ? ProfileName(*p).c_str() : "no such profile");
    }
    return 0;
  }
  const auto program = RuleProgramName(args[1]);
  // Only a bare file name is accepted: a name that RuleProgramName refuses, or one holding either
  // slash, gives status 2.
  if (!program || args[1].find_first_of("/\\") != std::string::npos) {
    std::fprintf(stderr, "vundroctl rules: give a program's file name, such as game.exe\n");
    return 2;
  }
  if (remove) {
    if (!RemoveProfileRule(rules, *program)) {
      std::fprintf(stderr, "vundroctl rules: no rule for %s\n", program->c_str());
      return 1;
    }
  } else {
    size_t index = 0;
    if (!FindProfile(profiles, args[2], &index)) {
      std::fprintf(stderr, "vundroctl rules: no profile is numbered or named %s\n", args[2].c_str());
      return 1;
    }
    // args[2] may be a number or a name, but the rule records the one-based number that
    // FindProfile found.
    SetProfileRule(rules, {*program, static_cast<int>(index + 1)});
  }
  // Both add and remove write the whole rule list back, and the success line is printed only after
  // the write succeeds.
  if (!SaveProfileRules(gszAppDataDir, rules)) {
    std::fprintf(stderr, "vundroctl rules: %s could not be written\n", kProfileRulesFileName);
    return 1;
  }
  if (remove) {
    std::printf("rule for %s removed\n", program->c_str());
  } else {
    std::printf("%s uses profile %s\n", program->c_str(), args[2].c_str());
  }
  return 0;
}

const CommandRegistrar kRules("rules",
                              "list|add <program.exe> <profile>|remove <program.exe>  the profile used while "
                              "a program is in front",
                              RunRules);

}  // namespace
}  // namespace vundro::cli
