/*
 * Reads, checks, writes and edits the rules that map a program to a profile. RuleProgramName turns
 * a name or path into the lower-case file name that the parser, FindProfileRule and
 * RemoveProfileRule compare, so "Game.EXE" and "c:\games\game.exe" name one rule.
 * ParseProfileRules builds the list line by line and rejects the whole text at the first bad or
 * repeated line. ProfileRulesFromBytes adds the read and size checks, and FormatProfileRules
 * writes the form the parser reads back.
 */
#include "mainwnd/profile_rules.h"

#include <algorithm>

#include "base/log.h"
#include "platform/system.h"
#include "platform/text.h"

namespace vundro {
namespace {

constexpr const char* kSectionLine = "[Rules]";

// Strips spaces, tabs and carriage returns at both ends, which also drops the '\r' of CRLF lines;
// a line of only blanks gives an empty string.
std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

// Example: " C:\Games\Game.EXE " keeps the part after the last slash, trims it and lowers it to
// "game.exe".
std::optional<std::string> RuleProgramName(const std::string& programOrPath) {
  const size_t sep = programOrPath.find_last_of("/\\");
  const std::string name = Trim(sep == std::string::npos ? programOrPath : programOrPath.substr(sep + 1));
  if (name.empty() || name.size() > 260 || !IsValidUtf8(name)) return std::nullopt;
  // Control characters and the listed signs are refused; '=', ';', '#', '[' and ']' would also
  // make the saved line read back as something else.
  for (const unsigned char c : name)
    if (c < 0x20 || std::string_view("<>:\"|?*=;#[]").find(static_cast<char>(c)) != std::string_view::npos)
      return std::nullopt;
  return ToLowerAscii(name);
}

bool ParseProfileRules(const std::string& text, std::vector<ProfileRule>* rules, std::string* problem) {
  std::vector<ProfileRule> parsed;
  size_t start = 0;
  int lineNumber = 0;
  bool sawRule = false;
  // "<=" lets a last line without '\n' be read; text ending in '\n' yields one more, empty, line,
  // which is skipped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    // The header counts only before the first rule; a later "[Rules]" has no '=' and fails as a
    // bad line.
    if (EqualsNoCase(line, kSectionLine) && !sawRule) continue;
    const size_t eq = line.find('=');
    const auto program = eq == std::string::npos ? std::nullopt : RuleProgramName(line.substr(0, eq));
    const std::string number = eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1));
    // At most two digits keeps std::stoi in range; "game.exe = 07" gives 7, while "0" or "100"
    // fail the range check below.
    const bool digits =
        !number.empty() && number.size() <= 2 && number.find_first_not_of("0123456789") == std::string::npos;
    const int profile = digits ? std::stoi(number) : 0;
    // A path is refused here even though RuleProgramName would cut it to the file name.
    if (!program || line.substr(0, eq).find_first_of("/\\") != std::string::npos || profile < 1 ||
        profile > kMaxRuleProfile) {
      *problem = Format("line %d is not \"program=profile number\"", lineNumber);
      return false;
    }
    // The duplicate test uses the normalised name, so "Game.exe=1" and "game.exe=2" clash.
    if (FindProfileRule(parsed, *program)) {
      *problem = Format("line %d names %s a second time", lineNumber, program->c_str());
      return false;
    }
    parsed.push_back({*program, profile});
    sawRule = true;
  }
  *rules = std::move(parsed);
  return true;
}

std::string FormatProfileRules(const std::vector<ProfileRule>& rules) {
  std::string text = "; The profile Vundro Sync uses while a program is in front: program=profile number (1 to 5)\r\n";
  text += std::string(kSectionLine) + "\r\n";
  for (const ProfileRule& r : rules) text += r.program + "=" + std::to_string(r.profile) + "\r\n";
  return text;
}

// Missing file: ok with no rules; unreadable, too large or broken: ok false, rules cleared and the
// problem logged.
ProfileRulesFile ProfileRulesFromBytes(const std::optional<std::string>& bytes, bool exists) {
  ProfileRulesFile file;
  if (!exists) return file;
  if (!bytes) {
    file.problem = Format("cannot be read, err=%d", LastSystemError());
  } else if (bytes->size() > kMaxProfileRulesFileSize) {
    file.problem = "is too large";
  } else if (ParseProfileRules(*bytes, &file.rules, &file.problem)) {
    return file;
  }
  file.ok = false;
  file.rules.clear();
  pfnLog("%s %s: no rules", kProfileRulesFileName, file.problem.c_str());
  return file;
}

ProfileRulesFile LoadProfileRules(const std::string& appDataDir) {
  // No folder: the default result, ok with no rules.
  if (appDataDir.empty()) return {};
  const std::string path = appDataDir + kProfileRulesFileName;
  const bool exists = FileExists(path);
  // The read asks for one byte past the limit, so an over-long file can still exceed it and be
  // reported as too large.
  return ProfileRulesFromBytes(exists ? ReadFileBytes(path, kMaxProfileRulesFileSize + 1) : std::nullopt, exists);
}

bool SaveProfileRules(const std::string& appDataDir, const std::vector<ProfileRule>& rules) {
  if (appDataDir.empty()) return false;
  int error = 0;
  if (WriteFileAtomically(appDataDir + kProfileRulesFileName, FormatProfileRules(rules), &error)) return true;
  pfnLog("Save %s failed, err=%d", kProfileRulesFileName, error);
  return false;
}

const ProfileRule* FindProfileRule(const std::vector<ProfileRule>& rules, const std::string& program) {
  const auto name = RuleProgramName(program);
  if (!name) return nullptr;
  for (const ProfileRule& r : rules)
    if (r.program == *name) return &r;
  return nullptr;
}

// rule.program is compared as given, so it matches an existing rule only when already in
// RuleProgramName's lower-case form.
void SetProfileRule(std::vector<ProfileRule>& rules, const ProfileRule& rule) {
  for (ProfileRule& r : rules) {
    if (r.program == rule.program) {
      r.profile = rule.profile;
      return;
    }
  }
  rules.push_back(rule);
}

bool RemoveProfileRule(std::vector<ProfileRule>& rules, const std::string& program) {
  const auto name = RuleProgramName(program);
  if (!name) return false;
  const auto at = std::find_if(rules.begin(), rules.end(), [&](const ProfileRule& r) { return r.program == *name; });
  if (at == rules.end()) return false;
  rules.erase(at);
  return true;
}

}  // namespace vundro
