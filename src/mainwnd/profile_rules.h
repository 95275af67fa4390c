#pragma once
// Which profile is used while a program is in front: rules kept in a file of their own in the
// application-data folder, one "program=profile number" line each, readable and editable.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vundro {

inline constexpr const char* kProfileRulesFileName = "profile-rules.ini";
// A file larger than this is no rules file.
inline constexpr size_t kMaxProfileRulesFileSize = 64 * 1024;

struct ProfileRule {
  std::string program;  // a program's file name in lower case, e.g. "game.exe"
  int profile = 0;      // 1 to kMaxRuleProfile: the profile's place in the list
};
inline constexpr int kMaxRuleProfile = 99;

// The file name of a program as rules keep it: the last part of a path, in lower case. Nothing
// for an empty name or one with characters no file name has.
std::optional<std::string> RuleProgramName(const std::string& programOrPath);

// Reads rules text. Blank lines and lines starting with ';' or '#' are skipped; a "[Rules]"
// section header may come first. Anything else that is not "program=number", a number out of
// range or a program named twice makes the text broken: false, with the line in problem.
bool ParseProfileRules(const std::string& text, std::vector<ProfileRule>* rules, std::string* problem);
std::string FormatProfileRules(const std::vector<ProfileRule>& rules);

struct ProfileRulesFile {
  bool ok = true;  // false: broken (problem says why) and no rules
  std::string problem;
  std::vector<ProfileRule> rules;
};
// A missing file is no rules and ok.
ProfileRulesFile LoadProfileRules(const std::string& appDataDir);
// The same for the bytes already read from the file (nothing when it could not be read), or
// for a file that does not exist.
ProfileRulesFile ProfileRulesFromBytes(const std::optional<std::string>& bytes, bool exists);
// Written whole under another name first; false when it could not be.
bool SaveProfileRules(const std::string& appDataDir, const std::vector<ProfileRule>& rules);

// The rule of a program (any case), or null.
const ProfileRule* FindProfileRule(const std::vector<ProfileRule>& rules, const std::string& program);
// Adds the rule or gives an existing rule of the program the new profile.
void SetProfileRule(std::vector<ProfileRule>& rules, const ProfileRule& rule);
// False when there was no rule for the program.
bool RemoveProfileRule(std::vector<ProfileRule>& rules, const std::string& program);

}  // namespace vundro
