#include "mainwnd/lights_out.h"

#include <cstring>

#include "base/log.h"

namespace vundro {

namespace {

// GUID_CONSOLE_DISPLAY_STATE as it lies in memory.
constexpr uint8_t kConsoleDisplayState[16] = {0x56, 0x95, 0xE6, 0x6F, 0x4A, 0x70, 0xA0, 0x47,
                                              0x8F, 0x24, 0xC2, 0x8D, 0x93, 0x6F, 0xDA, 0x47};
constexpr size_t kDataOffset = 20;  // after the GUID and the data's length

}  // namespace

DisplayState ReadDisplayState(const uint8_t* record, size_t size) {
  if (!record || (size != 0 && size < kDataOffset + 4)) return DisplayState::kOther;
  if (std::memcmp(record, kConsoleDisplayState, sizeof kConsoleDisplayState) != 0) return DisplayState::kOther;
  uint32_t length = 0;
  std::memcpy(&length, record + 16, sizeof length);
  if (length < 4) return DisplayState::kOther;
  uint32_t state = 0;
  std::memcpy(&state, record + kDataOffset, sizeof state);
  switch (state) {
    case 0: return DisplayState::kOff;
    case 1: return DisplayState::kOn;
    case 2: return DisplayState::kDimmed;
    default: return DisplayState::kOther;
  }
}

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
  const uint32_t deadline = reason == DarkReason::kSleep      ? kSuspendDeadlineMs
                            : reason == DarkReason::kShutdown ? kShutdownDeadlineMs
                                                              : 0;
  if (dark_ || stillDark) {
    dark_ = true;
    // Sleep and shut-down leave no time once the handler returns: a dark write still running
    // (Windows often locks just before it sleeps) is waited for, within the same deadline.
    if (deadline && writingDark_ && !host_.AwaitDark(deadline)) pfnLog("Lights out: not every device was written");
    return;
  }
  dark_ = true;
  pfnLog("Lights out: %d", static_cast<int>(reason));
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

void LightsOut::LitByHand() {
  reasons_ = 0;
  if (!dark_ && !returnDue_) return;
  pfnLog("Lights on: applied by hand");
  dark_ = false;
  returnDue_ = writingDark_;
  returnAfterWake_ = false;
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
