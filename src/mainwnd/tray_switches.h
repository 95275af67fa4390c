#pragma once
// The tray menu's switches: turning one over stores it first and shows it only once stored, so
// that what the menu shows is what the next start finds.
#include <string>

#include "base/user_options.h"
#include "platform/ui.h"

namespace vundro {

enum class TraySwitch {
  kRestoreAfterSleep,
  kApplyOnArrival,
  kStartWithWindows,
  kDarkWhenScreenOff,
  kDarkWhenLocked,
  kDarkWhenAsleep,
  kDarkAtShutdown,
  kSwitchProfileByProgram
};

// Turns the switch over: start with Windows in the log-on entry for the program at
// programPath, the others in options (the switches in force) and options.ini. When it cannot be stored, options
// and the entry stay as they were, the user is told over owner, and the result is false.
bool FlipTraySwitch(TraySwitch which, UserOptions& options, const std::string& appDataDir,
                    const std::string& programPath, WindowHandle owner);

}  // namespace vundro
