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
    stored = SetStartWithWindows(!IsStartWithWindowsOn(programPath), programPath);
  } else {
    UserOptions wanted = options;
    const bool resume = which == TraySwitch::kRestoreAfterSleep;
    bool& option = resume ? wanted.restoreAfterSleep : wanted.applyOnArrival;
    option = !option;
    stored = SaveUserOptions(appDataDir, wanted);
    pfnLog("%s %s%s", resume ? "Restore after sleep" : "Apply on arrival", option ? "on" : "off",
           stored ? "" : " not saved, unchanged");
    if (stored) options = wanted;
  }
  if (!stored) GetUi().ShowInfoMessage(owner, tc_tray_failed.empty() ? kNotSavedText : tc_tray_failed);
  return stored;
}

}  // namespace vundro
