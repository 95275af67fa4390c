#pragma once
// The switches the user sets from the tray menu, kept in options.ini in the application-data
// folder (cfg.ini stays the program's own and is never written). A missing or unreadable file,
// and any value but 1, means off.
#include <string>

namespace vundro {

inline constexpr const char* kOptionsFileName = "options.ini";

struct UserOptions {
  bool restoreAfterSleep = false;  // apply the lighting again after sleep and after an unlock
  bool applyOnArrival = false;     // apply the lighting to a device when it is plugged in
  // Lights out: the devices dark while the screen is off, the session locked, the PC asleep,
  // and while Windows shuts down.
  bool darkWhenScreenOff = false;
  bool darkWhenLocked = false;
  bool darkWhenAsleep = false;
  bool darkAtShutdown = false;
  // The profile follows the program in front, as the rules say.
  bool switchProfileByProgram = false;
};

// Each switch with its key in options.ini, in the order the file lists them.
struct UserOptionKey {
  const char* key;
  bool UserOptions::*option;
};
inline constexpr UserOptionKey kUserOptionKeys[] = {
    {"RestoreAfterSleep", &UserOptions::restoreAfterSleep}, {"ApplyOnArrival", &UserOptions::applyOnArrival},
    {"DarkWhenScreenOff", &UserOptions::darkWhenScreenOff}, {"DarkWhenLocked", &UserOptions::darkWhenLocked},
    {"DarkWhenAsleep", &UserOptions::darkWhenAsleep},       {"DarkAtShutdown", &UserOptions::darkAtShutdown},
    {"SwitchProfileByProgram", &UserOptions::switchProfileByProgram},
};

UserOptions LoadUserOptions(const std::string& appDataDir);
// Writes the file whole under another name and puts it in place in one step, so a crash leaves
// the old file or the new one. False when it could not be written.
bool SaveUserOptions(const std::string& appDataDir, const UserOptions& options);

}  // namespace vundro
