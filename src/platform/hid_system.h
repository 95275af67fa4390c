#pragma once
// Access to the HID interfaces of the system. The Win32 build talks to SetupAPI and the HID
// class driver; tests and the demo mode install an emulated system instead.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vundro {

// An open interface; 0 is no handle.
using HidHandle = uintptr_t;
// An auto-reset event used with overlapped reads; 0 is no event.
using HidEvent = uintptr_t;

// Open access and flags, with the values of the Win32 API.
constexpr uint32_t kHidAccessReadWrite = 0x12019F;  // generic read plus generic write of a file
constexpr uint32_t kHidFlagOverlapped = 0x40000000;
constexpr uint32_t kHidShareReadWrite = 3;

// System error codes that the emulated system reports, with the values of the Win32 API.
enum : uint32_t {
  kErrorFileNotFound = 2,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorGenFailure = 31,
  kErrorSharingViolation = 32,
  kErrorInvalidParameter = 87,
  kErrorSemTimeout = 121,
  kErrorOperationAborted = 995,
  kErrorDeviceNotConnected = 1167,
};

// Top-level collection capabilities of an open interface.
struct HidCaps {
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  int inputLength = 0;
  int outputLength = 0;
  int featureLength = 0;
};

// Result of asking a device set for the interface at one member index.
enum class HidEnumResult {
  kOk,            // the path was read
  kNoMore,        // enumeration ended
  kDetailFailed,  // the interface exists but its detail record could not be read
};

// The present HID interfaces at the moment the set was taken.
class HidInterfaceSet {
 public:
  virtual ~HidInterfaceSet() = default;
  virtual HidEnumResult GetInterfacePath(uint32_t index, std::string* path) = 0;
};

enum class HidReadResult {
  kCompletedAtOnce,  // the read finished without waiting
  kCompleted,        // the read finished after waiting for it
  kStopped,          // the stop event came first; the read was cancelled
  kWaitFailed,       // waiting failed; the read was cancelled
  kFailed,           // the read could not be started
};

class HidSystem {
 public:
  virtual ~HidSystem() = default;

  // The present HID interfaces; null when the set cannot be had.
  virtual std::unique_ptr<HidInterfaceSet> OpenInterfaceSet() = 0;
  // Opens an interface path with share mode read and write; 0 when it cannot be opened.
  virtual HidHandle Open(const std::string& path, uint32_t desiredAccess, uint32_t flagsAndAttributes) = 0;
  virtual void Close(HidHandle handle) = 0;
  // Preparsed data and capabilities; false when either cannot be had.
  virtual bool GetCaps(HidHandle handle, HidCaps* caps) = 0;
  // The product string (UTF-8) as a buffer of bufferBytes bytes receives it: at most
  // bufferBytes / 2 UTF-16 units, ending at the first NUL. False when it cannot be read.
  virtual bool GetProductString(HidHandle handle, size_t bufferBytes, std::string* product) = 0;
  // Feature reports; byte 0 is the report ID.
  virtual bool SetFeature(HidHandle handle, const uint8_t* data, size_t length) = 0;
  virtual bool GetFeature(HidHandle handle, uint8_t* data, size_t length) = 0;
  // Writes an output report; byte 0 is the report ID.
  virtual bool Write(HidHandle handle, const uint8_t* data, size_t length) = 0;
  // Reads one input report with the read event, waiting without time-out until it arrives or
  // the stop event is signalled. A read that does not complete is cancelled before returning.
  virtual HidReadResult ReadReport(HidHandle handle, uint8_t* buffer, size_t length, HidEvent readEvent,
                                   HidEvent stopEvent, uint32_t* bytesRead) = 0;

  // Auto-reset events, not signalled when created; 0 when one cannot be created.
  virtual HidEvent MakeEvent() = 0;
  virtual void SignalEvent(HidEvent event) = 0;
  virtual void CloseEvent(HidEvent event) = 0;

  // The last error of a failed call on this thread.
  virtual uint32_t LastError() = 0;
};

// The HID system of this platform (SetupAPI on Windows, an empty system natively).
HidSystem& PlatformHidSystem();
// The HID system in force: the platform's own unless another was installed.
HidSystem& GetHidSystem();
// Installs a HID system for the whole process; nullptr restores the platform's own.
void SetHidSystem(HidSystem* system);

// Handles with a report call that timed out and that the driver has not ended yet. A driver that
// ignores the cancel keeps such a call, and something waiting for it, for good: further calls on
// that handle are refused instead of each adding another, so their number stays bounded.
class StuckCalls {
 public:
  // False while a call of the handle that timed out has not ended.
  bool Free(HidHandle handle) const;
  // A call of the handle timed out; give the token to Ended when it does end.
  uint64_t TimedOut(HidHandle handle);
  void Ended(HidHandle handle, uint64_t token);
  // The handle is closed: a later handle with the same value starts free.
  void Closed(HidHandle handle);

 private:
  mutable std::mutex mutex_;
  std::map<HidHandle, uint64_t> stuck_;
  uint64_t nextToken_ = 1;
};

class ScopedHidSystem {
 public:
  explicit ScopedHidSystem(HidSystem& system) { SetHidSystem(&system); }
  ~ScopedHidSystem() { SetHidSystem(nullptr); }
  ScopedHidSystem(const ScopedHidSystem&) = delete;
  ScopedHidSystem& operator=(const ScopedHidSystem&) = delete;
};

}  // namespace vundro
