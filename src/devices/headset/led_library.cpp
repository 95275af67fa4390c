// The LED library's way to HID: a table of calls that forward to the HID system in force.
#include <atomic>
#include <memory>
#include <string>

#include "base/log.h"
#include "devices/headset/dev_headset.h"
#include "devices/hid_access.h"
#include "platform/hid_system.h"
#include "platform/system.h"
#include "q714led.h"

namespace vundro {
namespace {

void Q714_CALL Enumerate(void*, Q714PathCallback each, void* eachContext) {
  std::unique_ptr<HidInterfaceSet> set = OpenPresentInterfaces();
  if (!set) return;
  std::string path;
  for (uint32_t index = 0;; ++index) {
    const HidEnumResult result = set->GetInterfacePath(index, &path);
    if (result == HidEnumResult::kNoMore) break;
    if (result == HidEnumResult::kOk) each(eachContext, path.c_str());
  }
}

// Overlapped, as every handle of ours: a report call can then end by its time-out.
uintptr_t Q714_CALL Open(void*, const char* path) {
  return GetHidSystem().Open(path, kHidAccessReadWrite, kHidFlagOverlapped);
}

int Q714_CALL Caps(void*, uintptr_t handle, unsigned short* usagePage, unsigned short* usage, int* outputLength) {
  HidCaps caps;
  if (!GetHidSystem().GetCaps(handle, &caps)) return 0;
  *usagePage = caps.usagePage;
  *usage = caps.usage;
  *outputLength = caps.outputLength;
  return 1;
}

int Q714_CALL Write(void*, uintptr_t handle, const unsigned char* data, unsigned length) {
  return GetHidSystem().Write(handle, data, length) ? 1 : 0;
}

void Q714_CALL Close(void*, uintptr_t handle) { GetHidSystem().Close(handle); }

using SetAccessFn = int(Q714_CALL*)(const Q714HidAccess*);

SetAccessFn FindSetAccess() {
#if defined(_WIN32) && !defined(Q714LED_STATIC)
  return reinterpret_cast<SetAccessFn>(FindLoadedExport(kLedLibraryFile, "SetQ714HidAccess"));
#else
  return SetQ714HidAccess;  // linked in
#endif
}

}  // namespace

bool ConnectLedLibrary() {
  // The four lighting calls are all a headset library must have. Ours can also take this table,
  // so that it reaches the HID system in force (the emulated devices of demo mode); any other
  // library finds the headset its own way.
  const SetAccessFn setAccess = FindSetAccess();
  if (!setAccess) {
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) pfnLog("LED library: no SetQ714HidAccess, it reaches the headset itself");
    return false;
  }
  const Q714HidAccess access{nullptr, Enumerate, Open, Caps, Write, Close};
  setAccess(&access);
  return true;
}

}  // namespace vundro
