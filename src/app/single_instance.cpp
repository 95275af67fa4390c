#include "app/single_instance.h"

#include "base/log.h"

namespace vundro {

InstanceClaim ClaimSingleInstance(InstanceSystem& system, Clock& clock, uint32_t waitMs) {
  const uint64_t start = clock.NowMs();
  bool waited = false;
  for (;;) {
    if (!system.OpenMutex()) {
      if (waited) pfnLog("Earlier instance ended after %u ms", static_cast<unsigned>(clock.NowMs() - start));
      return InstanceClaim::kClaimed;
    }
    uintptr_t window = system.FindInstanceWindow(true);
    const bool timeUp = clock.NowMs() - start >= waitMs;
    // One still starting gets the request too once the wait is over: it shows itself when ready.
    if (!window && timeUp) window = system.FindInstanceWindow(false);
    if (window) {
      system.RequestShow(window);
      pfnLog("ALREADY_EXISTS, hWnd=%x", static_cast<unsigned>(window));
      return InstanceClaim::kHandedOver;
    }
    if (timeUp) {
      pfnLog("ALREADY_EXISTS, hWnd=0: the earlier instance did not end within %u ms", static_cast<unsigned>(waitMs));
      return InstanceClaim::kStillEnding;
    }
    if (!waited) pfnLog("ALREADY_EXISTS: waiting for the earlier instance to end");
    waited = true;
    // Our own handle would keep the mutex alive after the earlier instance has gone.
    system.CloseMutex();
    clock.Sleep(kInstancePollMs);
  }
}

}  // namespace vundro
