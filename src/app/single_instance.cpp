/*
 * Polls the single-instance mutex until this start owns it, a running instance's window takes the
 * show request, or a wait runs out. Each round opens the mutex; if another process already had it,
 * the start looks for a ready window, then for vundroctl holding its mutex, then for an instance
 * still starting, and otherwise waits for the earlier instance to end. The handle is closed before
 * each kInstancePollMs sleep. Elapsed time is counted from one reading of the clock at the start,
 * so vundroctl gets longWaitMs in all and every other case waitMs.
 */
#include "app/single_instance.h"

#include "base/log.h"

namespace vundro {

InstanceClaim ClaimSingleInstance(InstanceSystem& system, Clock& clock, uint32_t waitMs, uint32_t longWaitMs) {
  const uint64_t start = clock.NowMs();
  bool waited = false;
  bool toolSeen = false;
  bool startingSeen = false;
  for (;;) {
    // A false result ends the loop as kClaimed, also after earlier rounds of waiting.
    if (!system.OpenMutex()) {
      // The log names vundroctl when it was seen in any round, even if the last rounds waited for
      // something else.
      if (waited)
        pfnLog(toolSeen ? "vundroctl finished after %u ms" : "Earlier instance ended after %u ms",
               static_cast<unsigned>(clock.NowMs() - start));
      return InstanceClaim::kClaimed;
    }
    // A ready window beats every wait: the request goes to the first one found and this start ends
    // as kHandedOver.
    if (const uintptr_t window = system.FindInstanceWindow()) {
      system.RequestShow(window);
      pfnLog("ALREADY_EXISTS, hWnd=%x", static_cast<unsigned>(window));
      return InstanceClaim::kHandedOver;
    }
    // Example with the defaults: an instance still starting at 5000 ms elapsed gives
    // kStillStarting after about 100 polls of 50 ms.
    const uint64_t waitedMs = clock.NowMs() - start;
    // vundroctl is checked first, so while it holds its mutex the longer limit applies even if an
    // instance is also starting.
    if (system.ToolWorking()) {
      if (!toolSeen) pfnLog("ALREADY_EXISTS: vundroctl is writing the devices; waiting up to %u ms", longWaitMs);
      toolSeen = true;
      if (waitedMs >= longWaitMs) {
        pfnLog("ALREADY_EXISTS, hWnd=0: vundroctl did not finish within %u ms", longWaitMs);
        return InstanceClaim::kToolWorking;
      }
    } else if (system.InstanceStarting()) {
      if (!startingSeen) pfnLog("ALREADY_EXISTS: the earlier instance is starting; waiting up to %u ms", waitMs);
      startingSeen = true;
      if (waitedMs >= waitMs) {
        pfnLog("ALREADY_EXISTS, hWnd=0: the earlier instance did not start within %u ms", waitMs);
        return InstanceClaim::kStillStarting;
      }
    } else if (waitedMs >= waitMs) {
      pfnLog("ALREADY_EXISTS, hWnd=0: the earlier instance did not end within %u ms", static_cast<unsigned>(waitMs));
      return InstanceClaim::kStillEnding;
    } else if (!waited) {
      pfnLog("ALREADY_EXISTS: waiting for the earlier instance to end");
    }
    waited = true;
    // Our own handle would keep the mutex alive after the earlier instance has gone.
    system.CloseMutex();
    clock.Sleep(kInstancePollMs);
  }
}

}  // namespace vundro
