// The LED library's way to HID: a table of calls that forward to the HID system in force.
#include <memory>
#include <string>

#include "devices/headset/dev_headset.h"
#include "platform/hid_system.h"
#include "q714led.h"

namespace vundro {
namespace {

void Q714_CALL Enumerate(void*, Q714PathCallback each, void* eachContext) {
  std::unique_ptr<HidInterfaceSet> set = GetHidSystem().OpenInterfaceSet();
  if (!set) return;
  std::string path;
  for (uint32_t index = 0;; ++index) {
    const HidEnumResult result = set->GetInterfacePath(index, &path);
    if (result == HidEnumResult::kNoMore) break;
    if (result == HidEnumResult::kOk) each(eachContext, path.c_str());
  }
}

uintptr_t Q714_CALL Open(void*, const char* path) { return GetHidSystem().Open(path, kHidAccessReadWrite, 0); }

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

}  // namespace

void ConnectLedLibrary() {
  const Q714HidAccess access{nullptr, Enumerate, Open, Caps, Write, Close};
  SetQ714HidAccess(&access);
}

}  // namespace vundro
