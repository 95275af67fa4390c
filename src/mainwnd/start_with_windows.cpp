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
  if (command[start] == '"') {
    const size_t end = command.find('"', start + 1);
    return end == std::string::npos ? std::string() : command.substr(start + 1, end - start - 1);
  }
  return command.substr(start, command.find(' ', start) - start);
}

}  // namespace

std::string StartWithWindowsCommand(const std::string& programPath) { return "\"" + programPath + "\" " + kTraySwitch; }

bool IsStartWithWindowsOn(const std::string& programPath) {
  const auto command = GetLogonEntry(kLogonEntryName);
  return command && !programPath.empty() && EqualsNoCase(ProgramOf(*command), programPath);
}

bool SetStartWithWindows(bool on, const std::string& programPath) {
  const bool done = on ? !programPath.empty() && SetLogonEntry(kLogonEntryName, StartWithWindowsCommand(programPath))
                       : RemoveLogonEntry(kLogonEntryName);
  pfnLog("Start with Windows %s%s", on ? "on" : "off", done ? "" : " failed");
  return done && IsStartWithWindowsOn(programPath) == on;
}

}  // namespace vundro
