#pragma once
// One instance at a time: a start that finds the program's mutex hands over to the running
// instance, or, while an earlier instance is still ending (saving, stopping its devices), waits
// for it to end and then starts normally.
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
  // The main window of another instance: with running, only one that is up and takes requests
  // (not one still starting or already ending); otherwise any. 0 when there is none.
  virtual uintptr_t FindInstanceWindow(bool running) = 0;
  // Asks that instance to show and activate its main window.
  virtual void RequestShow(uintptr_t window) = 0;
};

enum class InstanceClaim {
  kClaimed,     // this is the one instance now; the mutex stays open
  kHandedOver,  // another instance was asked to show itself: end quietly
  kStillEnding  // the earlier instance did not end in time and has no window to ask: end, and say so
};

inline constexpr uint32_t kInstanceWaitMs = 5000;
inline constexpr uint32_t kInstancePollMs = 50;

InstanceClaim ClaimSingleInstance(InstanceSystem& system, Clock& clock, uint32_t waitMs = kInstanceWaitMs);

}  // namespace vundro
