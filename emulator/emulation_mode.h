#pragma once
// Choosing the emulated HID system for a whole run: `--emulate <file>` on the command line or
// the environment variable VUNDRO_EMULATE.
#include <optional>
#include <string>
#include <vector>

#include "emulated_hid_system.h"

namespace vundro::emu {

struct EmulationChoice {
  std::string file;     // empty: no emulation
  std::string problem;  // a malformed option
};

// "--emulate <file>" or "--emulate=<file>" among the arguments; else the variable's value.
EmulationChoice ChooseEmulationFile(const std::vector<std::string>& args,
                                    const std::optional<std::string>& environmentValue);

// Makes the process-wide emulated system the HID system in force (once; later calls add to it),
// attaches the file's devices and writes their state beside the file. Returns the problems.
std::vector<std::string> StartEmulation(const std::string& file, const std::string& programDir);

// Starts running the emulation file's [Events] and watching its control file, on a thread of
// their own (once; the times of the events count from here). Called when the main window is
// ready to receive the arrivals and removals. Nothing happens without emulation.
void StartHotPlugControl();
// Ends that thread; the program's end does it as well.
void StopHotPlugControl();

// The emulation file's SavePauseMs: 0 without emulation.
int SavePauseMs();
// The emulation file's WindowFailures: 0 without emulation.
int WindowFailures();

// The emulated system in force, or null while the program uses the real one.
EmulatedHidSystem* ActiveEmulation();

// Start-up's choice: emulation when the arguments or VUNDRO_EMULATE name a file (problems are
// logged and shown in one warning box), else the real HID system. True when emulating.
bool SelectHidSystem(const std::vector<std::string>& args);

}  // namespace vundro::emu
