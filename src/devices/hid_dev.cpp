#include "devices/hid_dev.h"

#include "catalogue/catalogue.h"
#include "catalogue/profile.h"
#include "platform/clock.h"

namespace vundro {

int CHidDev::LightingModeIndex(const DeviceProfile& block) { return block.nCurMode; }

namespace {
// The catalogue frees drivers through this; this file is linked wherever a driver class is.
const bool kDriverReleaseSet = (SetDriverRelease([](CHidDev* driver) { delete driver; }), true);
}  // namespace

void StopDriverEvents(std::atomic<int>& stopFlag, HidEvent& stopEvent, HidEvent& readEvent, uint32_t waitMs) {
  HidSystem& hid = GetHidSystem();
  stopFlag = 1;
  if (stopEvent) {
    hid.SignalEvent(stopEvent);
    GetClock().Sleep(waitMs);
    hid.CloseEvent(stopEvent);
    stopEvent = 0;
  }
  if (readEvent) {
    hid.CloseEvent(readEvent);
    readEvent = 0;
  }
}

}  // namespace vundro
