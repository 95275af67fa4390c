// The native build has no HID stack of its own: it sees no interfaces. Tests and vundroctl
// install an emulated system to see devices.
#include "platform/hid_system.h"

namespace vundro {
namespace {

// Per thread, so that LastError reports the failure of the calling thread's own last call.
thread_local uint32_t tLastError = 0;

class EmptyInterfaceSet : public HidInterfaceSet {
 public:
  // Index 0 already answers kNoMore, so an enumeration ends before it finds any interface.
  HidEnumResult GetInterfacePath(uint32_t, std::string*) override { return HidEnumResult::kNoMore; }
};

class HostHidSystem : public HidSystem {
 public:
  std::unique_ptr<HidInterfaceSet> OpenInterfaceSet() override { return std::make_unique<EmptyInterfaceSet>(); }
  // The comma operator records the error first and then yields 0, the no-handle value. Since no
  // handle can be opened, every call on a handle below fails with an invalid-handle error.
  HidHandle Open(const std::string&, uint32_t, uint32_t) override { return Fail(kErrorFileNotFound), 0; }
  void Close(HidHandle) override {}
  bool GetCaps(HidHandle, HidCaps*) override { return Fail(kErrorInvalidHandle); }
  bool GetProductString(HidHandle, size_t, std::string*) override { return Fail(kErrorInvalidHandle); }
  bool SetFeature(HidHandle, const uint8_t*, size_t) override { return Fail(kErrorInvalidHandle); }
  bool GetFeature(HidHandle, uint8_t*, size_t) override { return Fail(kErrorInvalidHandle); }
  bool Write(HidHandle, const uint8_t*, size_t) override { return Fail(kErrorInvalidHandle); }
  HidReadResult ReadReport(HidHandle, uint8_t*, size_t, HidEvent, HidEvent, uint32_t* bytesRead) override {
    // Reports no bytes read, so a caller that reads the count after a failure sees zero.
    if (bytesRead) *bytesRead = 0;
    Fail(kErrorInvalidHandle);
    return HidReadResult::kFailed;
  }
  // 0 is the no-event value; signalling and closing it do nothing.
  HidEvent MakeEvent() override { return 0; }
  void SignalEvent(HidEvent) override {}
  void CloseEvent(HidEvent) override {}
  uint32_t LastError() override { return tLastError; }

 private:
  static bool Fail(uint32_t error) {
    tLastError = error;
    return false;
  }
};

}  // namespace

HidSystem& PlatformHidSystem() {
  static HostHidSystem system;
  return system;
}

}  // namespace vundro
