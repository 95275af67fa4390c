/*
 * Turns the start-at-logon entry for this program on and off. Only the user's entry is written, as
 * the quoted path and the tray switch; an entry of the user or the machine counts as on when its
 * program part equals the path, in any case.
 */
#include "mainwnd/start_with_windows.h"

#include "base/log.h"
#include "platform/system.h"
#include "platform/text.h"

namespace vundro {
namespace {

// The program a command line starts: the quoted first part, or up to the first blank.
std::string ProgramOf(const std::string& command) {
  const size_t start = command.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  // A quoted program without its closing quote gives an empty name, which matches no path.
  if (command[start] == '"') {
    const size_t end = command.find('"', start + 1);
    return end == std::string::npos ? std::string() : command.substr(start + 1, end - start - 1);
  }
  // With no blank, find returns npos and substr takes the rest of the command.
  return command.substr(start, command.find(' ', start) - start);
}

bool StartsThisProgram(LogonScope scope, const std::string& programPath) {
  const auto command = GetLogonEntry(kLogonEntryName, scope);
  return command && !programPath.empty() && EqualsNoCase(ProgramOf(*command), programPath);
}

}  // namespace

std::string StartWithWindowsCommand(const std::string& programPath) { return "\"" + programPath + "\" " + kTraySwitch; }

bool IsStartWithWindowsOn(const std::string& programPath) {
  return StartsThisProgram(LogonScope::kUser, programPath) || StartsThisProgram(LogonScope::kMachine, programPath);
}

bool SetStartWithWindows(bool on, const std::string& programPath) {
  bool done = true;
  if (on) {
    // The machine's entry already starts it: a second one would start it twice.
    if (!IsStartWithWindowsOn(programPath))
      done = !programPath.empty() && SetLogonEntry(kLogonEntryName, StartWithWindowsCommand(programPath));
  } else {
    // The machine's entry is removed only when it starts this program; that needs administrator
    // rights.
    done = RemoveLogonEntry(kLogonEntryName);
    if (StartsThisProgram(LogonScope::kMachine, programPath) &&
        !RemoveLogonEntry(kLogonEntryName, LogonScope::kMachine)) {
      pfnLog("Start with Windows is set for every user of this computer: only an administrator can turn it off");
      done = false;
    }
  }
  pfnLog("Start with Windows %s%s", on ? "on" : "off", done ? "" : " failed");
  // The result is checked against the entries as they now stand.
  return done && IsStartWithWindowsOn(programPath) == on;
}

}  // namespace vundro
