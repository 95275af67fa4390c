#pragma once
// A HidSystem whose interfaces belong to emulated devices. Devices are added to it, plugged in
// and unplugged; every arrival and removal is announced to a callback with the USB device path
// that Windows would report.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "emulated_device.h"
#include "platform/hid_system.h"

namespace vundro::emu {

struct DeviceEvent {
  bool arrival = false;  // false: removal
  std::string usbPath;   // "\\?\USB#VID_xxxx&PID_xxxx#...#{a5dcbf10-...}"
  uint16_t vid = 0;
  uint16_t pid = 0;
  std::string name;
};
using DeviceEventCallback = std::function<void(const DeviceEvent&)>;

class EmulatedHidSystem : public HidSystem {
 public:
  EmulatedHidSystem();
  ~EmulatedHidSystem() override;

  // Adds a device, plugged in or ready to be plugged in later. Returns the device.
  std::shared_ptr<EmulatedDevice> Add(std::shared_ptr<EmulatedDevice> device, bool plugged = true);
  void Plug(const std::shared_ptr<EmulatedDevice>& device);
  // Handles open on the device fail from now on; a pending read ends.
  void Unplug(const std::shared_ptr<EmulatedDevice>& device);
  bool IsPlugged(const std::shared_ptr<EmulatedDevice>& device);
  // The device loses power and gets it back, staying plugged in: its lighting is back to what
  // it shows from the factory.
  void PowerCycle(const std::shared_ptr<EmulatedDevice>& device);
  // Announces the events gathered under the lock and rewrites the state file when it is due.
  void Flush();
  std::vector<std::shared_ptr<EmulatedDevice>> Devices();
  // The first device with this name, or null.
  std::shared_ptr<EmulatedDevice> Find(const std::string& name);

  // Called after every plug and unplug, on the thread that caused it and outside the lock.
  void SetDeviceEventCallback(DeviceEventCallback callback);
  // Whether every report is kept in its device's trace (on from the start). A run of the
  // program turns it off: nothing there reads the traces, and they would grow with every apply.
  void SetTracing(bool on) { tracing_ = on; }
  bool Tracing() const { return tracing_; }
  // After every change the state of all devices is written to this file (empty: none).
  void SetStateFile(const std::string& path);
  // The text of the state file: one line per device.
  std::string StateText();

  // Handles opened and not yet closed (tests check that nothing leaks).
  int OpenHandleCount();
  int OpenEventCount();
  // Opens so far, and those without the overlapped flag: on such a handle Windows returns from
  // a report call only when the device answers, so no time-out of the caller can end it.
  int OpenCount();
  int SynchronousOpenCount();
  // The USB device path announced for a device, and the path of one of its interfaces.
  static std::string UsbPath(const EmulatedDevice& device);
  static std::string InterfacePath(const EmulatedDevice& device, int interfaceIndex);

  // HidSystem
  std::unique_ptr<HidInterfaceSet> OpenInterfaceSet() override;
  HidHandle Open(const std::string& path, uint32_t desiredAccess, uint32_t flagsAndAttributes) override;
  void Close(HidHandle handle) override;
  bool GetCaps(HidHandle handle, HidCaps* caps) override;
  bool GetProductString(HidHandle handle, size_t bufferBytes, std::string* product) override;
  bool SetFeature(HidHandle handle, const uint8_t* data, size_t length) override;
  bool GetFeature(HidHandle handle, uint8_t* data, size_t length) override;
  bool Write(HidHandle handle, const uint8_t* data, size_t length) override;
  HidReadResult ReadReport(HidHandle handle, uint8_t* buffer, size_t length, HidEvent readEvent, HidEvent stopEvent,
                           uint32_t* bytesRead) override;
  HidEvent MakeEvent() override;
  void SignalEvent(HidEvent event) override;
  void CloseEvent(HidEvent event) override;
  uint32_t LastError() override;

 private:
  friend class EmulatedDevice;
  struct OpenInterface {
    std::shared_ptr<EmulatedDevice> device;
    int interfaceIndex = 0;
    uint32_t access = 0;
    bool dead = false;  // the device was unplugged since
  };
  enum class ReportCall { kSetFeature, kGetFeature, kWrite };

  // The open interface of a handle when its device is still plugged in; sets the last error otherwise.
  OpenInterface* Lookup(HidHandle handle);
  // One report call: checked, counted, faults applied, handed to the device, traced.
  bool ReportLocked(HidHandle handle, ReportCall call, uint8_t* data, size_t length);
  bool Report(HidHandle handle, ReportCall call, uint8_t* data, size_t length);
  void PlugLocked(const std::shared_ptr<EmulatedDevice>& device, bool plugged);
  std::recursive_mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<std::shared_ptr<EmulatedDevice>> devices_;
  std::map<HidHandle, OpenInterface> handles_;
  std::map<HidEvent, bool> events_;  // signalled state
  uintptr_t nextHandle_ = 0x100;
  int opens_ = 0, synchronousOpens_ = 0;
  int nextSerial_ = 1;
  std::vector<DeviceEvent> pendingEvents_;
  bool stateDirty_ = false;
  DeviceEventCallback callback_;
  std::string stateFile_;
  std::atomic<bool> tracing_{true};
};

}  // namespace vundro::emu
