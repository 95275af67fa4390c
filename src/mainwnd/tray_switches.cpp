/*
 * Flips one tray-menu switch and stores it before it takes effect. Start with Windows is read from
 * and written to the log-on entry. Every other switch is a bool member of UserOptions, reached
 * through a member pointer in a table. It is flipped on a copy, saved to the application-data
 * folder, and copied back into the caller's options only when the save worked. Any failure shows
 * one message over the owner window.
 */
#include "mainwnd/tray_switches.h"

#include "base/log.h"
#include "base/texts.h"
#include "mainwnd/start_with_windows.h"

namespace vundro {
namespace {

// For a language file that lacks the text.
constexpr const char* kNotSavedText = "This setting could not be saved, so it stays as it was.";

}  // namespace

bool FlipTraySwitch(TraySwitch which, UserOptions& options, const std::string& appDataDir,
                    const std::string& programPath, WindowHandle owner) {
  bool stored = false;
  if (which == TraySwitch::kStartWithWindows) {
    // The new state is the opposite of what the user's or the machine's entry says now. stored is
    // true only when the entries end up as asked.
    stored = SetStartWithWindows(!IsStartWithWindowsOn(programPath), programPath);
  } else {
    static const struct {
      TraySwitch which;
      bool UserOptions::*option;
      const char* name;
    } kSwitches[] = {
        {TraySwitch::kRestoreAfterSleep, &UserOptions::restoreAfterSleep, "Restore after sleep"},
        {TraySwitch::kApplyOnArrival, &UserOptions::applyOnArrival, "Apply on arrival"},
        {TraySwitch::kDarkWhenScreenOff, &UserOptions::darkWhenScreenOff, "Dark when the screen is off"},
        {TraySwitch::kDarkWhenLocked, &UserOptions::darkWhenLocked, "Dark when locked"},
        {TraySwitch::kDarkWhenAsleep, &UserOptions::darkWhenAsleep, "Dark when asleep"},
        {TraySwitch::kDarkAtShutdown, &UserOptions::darkAtShutdown, "Dark at shut-down"},
        {TraySwitch::kSwitchProfileByProgram, &UserOptions::switchProfileByProgram, "Profile by program"},
    };
    for (const auto& s : kSwitches) {
      if (s.which != which) continue;
      // A copy is flipped, so a failed save leaves the caller's options as they were.
      UserOptions wanted = options;
      bool& option = wanted.*s.option;
      option = !option;
      stored = SaveUserOptions(appDataDir, wanted);
      pfnLog("%s %s%s", s.name, option ? "on" : "off", stored ? "" : " not saved, unchanged");
      if (stored) options = wanted;
    }
  }
  // An empty translated text falls back to the built-in English one.
  if (!stored) GetUi().ShowInfoMessage(owner, tc_tray_failed.empty() ? kNotSavedText : tc_tray_failed);
  return stored;
}

}  // namespace vundro
