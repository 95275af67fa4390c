#pragma once
// The emulation a device command was asked for (--emulate or VUNDRO_EMULATE), started before it
// looks for devices; its problems are printed.
#include <cstdio>
#include <string>

#include "emulation_mode.h"

namespace vundro::cli {

inline void StartChosenEmulation(const emu::EmulationChoice& choice, const std::string& exeDir) {
  if (choice.file.empty()) return;
  for (const std::string& problem : emu::StartEmulation(choice.file, exeDir))
    std::fprintf(stderr, "%s\n", problem.c_str());
}

}  // namespace vundro::cli
