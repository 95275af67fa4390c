#pragma once
// "Start with Windows": an entry in the user's log-on list that starts this program hidden in
// the tray. The installer writes the same entry.
#include <string>

namespace vundro {

inline constexpr const char* kLogonEntryName = "Vundro Sync";
inline constexpr const char* kTraySwitch = "--tray";

// "\"<program path>\" --tray".
std::string StartWithWindowsCommand(const std::string& programPath);
// True when the entry exists and starts the program at this path (case does not matter).
bool IsStartWithWindowsOn(const std::string& programPath);
// Writes or removes the entry; true when the entry is as asked afterwards.
bool SetStartWithWindows(bool on, const std::string& programPath);

}  // namespace vundro
