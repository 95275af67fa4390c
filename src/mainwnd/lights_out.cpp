#include "mainwnd/lights_out.h"

#include "base/log.h"

namespace vundro {

bool LightsOut::Enabled(DarkReason reason) const {
  switch (reason) {
    case DarkReason::kDisplayOff: return switches_.displayOff;
    case DarkReason::kLocked: return switches_.locked;
    case DarkReason::kSleep: return switches_.sleep;
    case DarkReason::kShutdown: return switches_.shutdown;
    case DarkReason::kByHand: return true;
  }
  return false;
}

void LightsOut::Begin(DarkReason reason) {
  if (!Enabled(reason)) return;
  reasons_ |= Bit(reason);
  // A return not started yet is called off: the devices are still dark.
  const bool stillDark = returnDue_;
  returnDue_ = false;
  if (dark_) return;
  dark_ = true;
  if (stillDark) return;
  pfnLog("Lights out: %d", static_cast<int>(reason));
  const uint32_t deadline = reason == DarkReason::kSleep      ? kSuspendDeadlineMs
                            : reason == DarkReason::kShutdown ? kShutdownDeadlineMs
                                                              : 0;
  writingDark_ = deadline == 0;
  if (!host_.WriteDark(deadline)) pfnLog("Lights out: not every device was written");
}

void LightsOut::End(DarkReason reason) {
  if (!Holds(reason)) return;
  reasons_ &= static_cast<uint8_t>(~Bit(reason));
  if (reason == DarkReason::kSleep) returnAfterWake_ = true;
  if (reasons_ == 0 && dark_) Return();
}

void LightsOut::AllOn() {
  reasons_ = 0;
  if (dark_) Return();
}

void LightsOut::Return() {
  dark_ = false;
  returnDue_ = true;
  Tick();
}

void LightsOut::OnDarkWritten() {
  writingDark_ = false;
  Tick();
}

void LightsOut::Tick() {
  // A return waits for the dark write to end: the devices take the profile after the dark.
  if (!returnDue_ || writingDark_) return;
  if (!host_.StartReturn(returnAfterWake_)) {
    host_.ScheduleLightsTick(kBusyRetryMs);
    return;
  }
  pfnLog("Lights on");
  returnDue_ = false;
  returnAfterWake_ = false;
}

}  // namespace vundro
