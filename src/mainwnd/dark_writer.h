#pragma once
// Writing every present device its dark side by side, for lights out: sleep and shut-down leave
// a program about two seconds, and one device after another with each family's own pauses takes
// longer than that. Each device is written on a thread of its own under the device's own lock,
// as the apply worker takes it, so each device keeps its pauses and its reports never mix.
#include <cstdint>
#include <vector>

#include "catalogue/definition.h"
#include "catalogue/profile.h"

namespace vundro {

struct DarkWriteOutcome {
  std::vector<DeviceDefinition*> written;
  std::vector<DeviceDefinition*> failed;
  std::vector<DeviceDefinition*> late;     // still being written when the deadline passed
  std::vector<DeviceDefinition*> skipped;  // no driver or no lighting to put out
};

// Darkens a copy of current (nothing stored changes) and writes it to each device. With a
// deadline (ms on the clock in force, not 0) it returns when every device is written or the
// deadline has passed; the late writes go on and end by themselves. Without one it returns
// when all are written.
DarkWriteOutcome WriteDarkSideBySide(const std::vector<DeviceDefinition*>& devices, const Profile& current,
                                     uint32_t deadlineMs);

// The same side by side write of the profile as it is: the lighting back without an apply that
// stores anything (vundroctl lights on without the program).
DarkWriteOutcome WriteLightingSideBySide(const std::vector<DeviceDefinition*>& devices, const Profile& current);

// Waits until no dark write is running any more (and no hold is kept): before a driver is let
// go. timeoutMs 0 waits without end; otherwise false when writes still run after that long
// (ms on the clock in force), whose drivers must then be left alone.
bool AwaitDarkWrites(uint32_t timeoutMs = 0);

// Counts as a running dark write for as long as it lives: made on the window's thread before a
// thread that will read the devices' drivers starts, so that an Exit in between waits for it.
class DarkWriteHold {
 public:
  DarkWriteHold();
  ~DarkWriteHold();
  DarkWriteHold(const DarkWriteHold&) = delete;
  DarkWriteHold& operator=(const DarkWriteHold&) = delete;
};

}  // namespace vundro
