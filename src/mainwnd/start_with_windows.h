#pragma once
// "Start with Windows": an entry in the user's log-on list that starts this program hidden in
// the tray. The installer, which installs for every user, writes the same entry into the
// machine's list; either one counts.
#include <string>

namespace vundro {

inline constexpr const char* kLogonEntryName = "Vundro Sync";
inline constexpr const char* kTraySwitch = "--tray";

// "\"<program path>\" --tray".
std::string StartWithWindowsCommand(const std::string& programPath);
// True when the user's or the machine's entry starts the program at this path (case does not
// matter).
bool IsStartWithWindowsOn(const std::string& programPath);
// Writes the user's entry (none when the machine's already starts the program), or removes the
// user's entry and the machine's one that starts the program (this takes an administrator);
// true when the program starts with Windows or not as asked afterwards.
bool SetStartWithWindows(bool on, const std::string& programPath);

}  // namespace vundro
