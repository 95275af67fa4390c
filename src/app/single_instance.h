#pragma once
// One instance at a time: a start that finds the program's mutex hands over to the running
// instance, or, while an earlier instance is still starting or ending, or while vundroctl holds
// the mutex to write the devices, waits for it and then starts normally.
#include <cstdint>

#include "platform/clock.h"

namespace vundro {

// The system side: the named mutex and the main windows of other instances.
class InstanceSystem {
 public:
  virtual ~InstanceSystem() = default;
  // Creates or opens the mutex and keeps its handle; true when another process already had it.
  virtual bool OpenMutex() = 0;
  // Lets go of the handle, so that the mutex goes once the earlier instance has ended.
  virtual void CloseMutex() = 0;
  // The main window of another instance: one of ours (not merely a window with the title) that
  // is up and takes requests. 0 when there is none.
  virtual uintptr_t FindInstanceWindow() = 0;
  // True while such a window exists but is still starting (not yet taking requests).
  virtual bool InstanceStarting() = 0;
  // True while vundroctl holds the mutex to write the devices itself.
  virtual bool ToolWorking() = 0;
  // Asks that instance to show and activate its main window.
  virtual void RequestShow(uintptr_t window) = 0;
};

enum class InstanceClaim {
  kClaimed,      // this is the one instance now; the mutex stays open
  kHandedOver,   // another instance was asked to show itself: end quietly
  kStillEnding,    // the earlier instance did not end in time: end, and say so
  kStillStarting,  // the earlier instance is still starting (a box of its start is up): end, and say so
  kToolWorking   // vundroctl did not finish writing the devices in time: end, and say so
};

// How long a start waits for an earlier instance to end, or to finish starting (one that shows
// a box of its start, "no device", waits for the user: no point in waiting longer).
inline constexpr uint32_t kInstanceWaitMs = 5000;
// Writing every device takes vundroctl seconds; a start waits this long for it.
inline constexpr uint32_t kToolWaitMs = 30000;
inline constexpr uint32_t kInstancePollMs = 50;

InstanceClaim ClaimSingleInstance(InstanceSystem& system, Clock& clock, uint32_t waitMs = kInstanceWaitMs,
                                  uint32_t longWaitMs = kToolWaitMs);

}  // namespace vundro
