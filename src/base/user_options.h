#pragma once
// The switches the user sets from the tray menu, kept in options.ini in the application-data
// folder (cfg.ini stays the program's own and is never written). A switch the file does not
// name (a new user) has its default; any value but 1 means off.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/config.h"

namespace vundro {

inline constexpr const char* kOptionsFileName = "options.ini";

struct UserOptions {
  bool restoreAfterSleep = false;  // apply the lighting again after sleep and after an unlock
  // Apply the lighting to a device when it is plugged in: on for a new user, as a sync utility
  // is expected to light what is plugged in.
  bool applyOnArrival = true;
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
    {"RestoreAfterSleep", &UserOptions::restoreAfterSleep},
    {"ApplyOnArrival", &UserOptions::applyOnArrival},
    {"DarkWhenScreenOff", &UserOptions::darkWhenScreenOff},
    {"DarkWhenLocked", &UserOptions::darkWhenLocked},
    {"DarkWhenAsleep", &UserOptions::darkWhenAsleep},
    {"DarkAtShutdown", &UserOptions::darkAtShutdown},
    {"SwitchProfileByProgram", &UserOptions::switchProfileByProgram},
};

UserOptions LoadUserOptions(const std::string& appDataDir);
// Debug under [Diagnostics]: the log level a user asks for where a standard user can write
// (cfg.ini lies in the program folder); 0 to 2, 0 for anything else.
int LoadDiagnosticsLevel(const std::string& appDataDir);
// Writes the file whole under another name and puts it in place in one step, so a crash leaves
// the old file or the new one. Each writer below replaces only its own section and keeps the
// others as they are. False when it could not be written.
bool SaveUserOptions(const std::string& appDataDir, const UserOptions& options);

// The colour chooser's custom colours (COLORREF), most recent first, at most this many.
inline constexpr size_t kCustomColourSlots = 16;
std::vector<uint32_t> LoadCustomColours(const std::string& appDataDir);
bool SaveCustomColours(const std::string& appDataDir, const std::vector<uint32_t>& colours);
// colour first, then the others without it, cut to kCustomColourSlots.
std::vector<uint32_t> WithRecentColour(std::vector<uint32_t> colours, uint32_t colour);

// Where the main window's top left corner was; nullopt when none was kept.
std::optional<Point32> LoadWindowPosition(const std::string& appDataDir);
bool SaveWindowPosition(const std::string& appDataDir, Point32 topLeft);
// Where a window of this size goes for a kept top left corner, given the monitors' work areas:
// into the area it overlaps most, or, off every one, into the nearest, preferring the areas that
// can hold it whole; moved only as far as needed to lie wholly inside (its top left inside when
// it is larger than every area). nullopt without areas.
std::optional<Point32> PlaceOnWorkAreas(Point32 topLeft, int width, int height, const std::vector<Rect32>& workAreas);

}  // namespace vundro
