/*
 * Stands in for the Windows HID calls, backed by emulated devices. Handles are opened by interface
 * path. Report calls are checked against the interface's lengths and access, run through the fault
 * settings and then passed to the device's hooks. Reads block on a condition variable until input
 * arrives, a stop event fires or the handle dies. One recursive mutex guards devices, handles and
 * events. Plugging, power cycles and report calls gather events and a dirty flag under it, then
 * call Flush.
 */
#include "emulated_hid_system.h"

#include <algorithm>
#include <cstdio>

#include "platform/system.h"
#include "platform/text.h"

namespace vundro::emu {
namespace {

// The error of this thread's last failing call; Fail sets it and returns false so callers can
// write return Fail(code).
thread_local uint32_t tLastError = 0;

bool Fail(uint32_t error) {
  tLastError = error;
  return false;
}

// Access bits that allow reading and writing: the generic rights or the file data rights.
constexpr uint32_t kReadRights = 0x80000000u | 0x1;
// Open stores the requested access; Write needs one of the write bits and ReadReport one of the
// read bits, or access is denied.
constexpr uint32_t kWriteRights = 0x40000000u | 0x2;

struct SetEntry {
  std::string path;
  bool detailFails;
};

// A snapshot of interface paths: plugs and unplugs after the set was made do not change what it
// lists.
class EmulatedInterfaceSet : public HidInterfaceSet {
 public:
  explicit EmulatedInterfaceSet(std::vector<SetEntry> entries) : entries_(std::move(entries)) {}
  HidEnumResult GetInterfacePath(uint32_t index, std::string* path) override {
    if (index >= entries_.size()) return HidEnumResult::kNoMore;
    if (entries_[index].detailFails) return HidEnumResult::kDetailFailed;
    *path = entries_[index].path;
    return HidEnumResult::kOk;
  }

 private:
  std::vector<SetEntry> entries_;  // taken when the set was made, as SetupAPI does
};

}  // namespace

EmulatedHidSystem::EmulatedHidSystem() = default;

// Devices can outlive the system through their shared pointers; clearing system_ stops their
// accessors and QueueInput from locking the destroyed mutex.
EmulatedHidSystem::~EmulatedHidSystem() {
  for (auto& d : devices_) d->system_ = nullptr;
}

std::shared_ptr<EmulatedDevice> EmulatedHidSystem::Add(std::shared_ptr<EmulatedDevice> device, bool plugged) {
  {
    std::lock_guard lock(mutex_);
    device->system_ = this;
    device->serial_ = nextSerial_++;
    devices_.push_back(device);
    stateDirty_ = true;
    if (plugged) PlugLocked(device, true);
  }
  Flush();
  return device;
}

void EmulatedHidSystem::Plug(const std::shared_ptr<EmulatedDevice>& device) {
  {
    std::lock_guard lock(mutex_);
    PlugLocked(device, true);
  }
  Flush();
}

void EmulatedHidSystem::Unplug(const std::shared_ptr<EmulatedDevice>& device) {
  {
    std::lock_guard lock(mutex_);
    PlugLocked(device, false);
  }
  Flush();
}

void EmulatedHidSystem::PowerCycle(const std::shared_ptr<EmulatedDevice>& device) {
  {
    std::lock_guard lock(mutex_);
    if (device->system_ != this) return;
    // Each stored feature report is zeroed but keeps its length, so the base device answers every
    // later request with zeros after the report ID until a new report is set.
    for (auto& feature : device->lastFeature_) std::fill(feature.begin(), feature.end(), 0);
    device->OnPowerOnLocked();
    stateDirty_ = true;
  }
  Flush();
}

void EmulatedHidSystem::PlugLocked(const std::shared_ptr<EmulatedDevice>& device, bool plugged) {
  // Repeating the current state does nothing and announces nothing, so only real transitions
  // produce events.
  if (device->system_ != this || device->plugged_ == plugged) return;
  device->plugged_ = plugged;
  if (!plugged) {
    // Queued input is dropped; the notify below wakes blocked readers, whose Lookup then finds
    // their handle dead.
    for (auto& queue : device->input_) queue.clear();
    // Handles of a removed device stay dead, also when it comes back.
    for (auto& [handle, open] : handles_)
      if (open.device == device) open.dead = true;
  }
  // Only queued here; Flush delivers it once the lock is released.
  pendingEvents_.push_back({plugged, UsbPath(*device), device->vid(), device->pid(), device->name()});
  stateDirty_ = true;
  changed_.notify_all();
}

bool EmulatedHidSystem::IsPlugged(const std::shared_ptr<EmulatedDevice>& device) {
  std::lock_guard lock(mutex_);
  return device->system_ == this && device->plugged_;
}

std::vector<std::shared_ptr<EmulatedDevice>> EmulatedHidSystem::Devices() {
  std::lock_guard lock(mutex_);
  return devices_;
}

std::shared_ptr<EmulatedDevice> EmulatedHidSystem::Find(const std::string& name) {
  std::lock_guard lock(mutex_);
  for (auto& d : devices_)
    if (d->name() == name) return d;
  return nullptr;
}

void EmulatedHidSystem::SetDeviceEventCallback(DeviceEventCallback callback) {
  std::lock_guard lock(mutex_);
  callback_ = std::move(callback);
}

void EmulatedHidSystem::SetStateFile(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    stateFile_ = path;
    stateDirty_ = true;
  }
  Flush();
}

std::string EmulatedHidSystem::StateText() {
  std::lock_guard lock(mutex_);
  std::string text;
  for (const auto& d : devices_)
    text += Format("%-17s %s [VID_%04X&PID_%04X] %s: %s\n", d->Family(), d->name().c_str(), d->vid(), d->pid(),
                   d->plugged_ ? "plugged in" : "unplugged", d->DescribeState().c_str());
  return text;
}

void EmulatedHidSystem::Flush() {
  std::vector<DeviceEvent> events;
  DeviceEventCallback callback;
  {
    std::lock_guard lock(mutex_);
    // Swapping empties the pending list under the lock, so each event is delivered once even when
    // flushes run on several threads.
    events.swap(pendingEvents_);
    callback = callback_;
    if (stateDirty_ && !stateFile_.empty()) {
      // Written beside and swapped in, so that a reader never sees half a file.
      const std::string temp = stateFile_ + ".tmp";
      // A reader holding the file open can make the swap fail on Windows: then the state stays
      // due and the next flush (the hot-plug watcher flushes every poll) writes it.
      bool saved = false;
      if (std::FILE* f = OpenFile(temp, "wb")) {
        const std::string text = StateText();
        const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        saved = std::fclose(f) == 0 && written && ReplaceFile(temp, stateFile_);
      }
      stateDirty_ = !saved;
    }
  }
  // Outside the lock: the receiver may call back into the system from another thread.
  if (callback)
    for (const auto& e : events) callback(e);
}

int EmulatedHidSystem::OpenHandleCount() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(handles_.size());
}

int EmulatedHidSystem::OpenCount() {
  std::lock_guard lock(mutex_);
  return opens_;
}

int EmulatedHidSystem::SynchronousOpenCount() {
  std::lock_guard lock(mutex_);
  return synchronousOpens_;
}

int EmulatedHidSystem::OpenEventCount() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(events_.size());
}

std::string EmulatedHidSystem::UsbPath(const EmulatedDevice& device) {
  return Format("\\\\?\\USB#VID_%04X&PID_%04X#EMU%04d#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", device.vid(),
                device.pid(), device.serial_);
}

std::string EmulatedHidSystem::InterfacePath(const EmulatedDevice& device, int interfaceIndex) {
  const InterfaceSpec& spec = device.interfaces_[interfaceIndex];
  if (!spec.pathOverride.empty()) return spec.pathOverride;
  // Without an explicit collection the position names it, e.g. interface 2 becomes mi_02.
  const std::string collection = spec.collection.empty() ? Format("mi_%02d", interfaceIndex) : spec.collection;
  // The instance field packs serial and index: serial 3, interface 1 gives 0x2c1a0000 + 0x300 + 1
  // = 2c1a0301.
  return Format("\\\\?\\hid#vid_%04x&pid_%04x&%s#7&%08x&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}", device.vid(),
                device.pid(), collection.c_str(),
                0x2c1a0000u + static_cast<unsigned>(device.serial_) * 0x100u + static_cast<unsigned>(interfaceIndex));
}

std::unique_ptr<HidInterfaceSet> EmulatedHidSystem::OpenInterfaceSet() {
  std::lock_guard lock(mutex_);
  std::vector<SetEntry> entries;
  for (const auto& d : devices_) {
    if (!d->plugged_) continue;
    for (size_t i = 0; i < d->interfaces_.size(); ++i)
      entries.push_back({InterfacePath(*d, static_cast<int>(i)), d->interfaces_[i].detailFails});
  }
  return std::make_unique<EmulatedInterfaceSet>(std::move(entries));
}

HidHandle EmulatedHidSystem::Open(const std::string& path, uint32_t desiredAccess, uint32_t flagsAndAttributes) {
  std::lock_guard lock(mutex_);
  ++opens_;
  if (!(flagsAndAttributes & kHidFlagOverlapped)) ++synchronousOpens_;
  for (const auto& d : devices_) {
    if (!d->plugged_) continue;
    for (size_t i = 0; i < d->interfaces_.size(); ++i) {
      if (!EqualsNoCase(InterfacePath(*d, static_cast<int>(i)), path)) continue;
      // An exclusive interface fails with a sharing violation; handle 0 is the failure value
      // throughout.
      if (d->interfaces_[i].exclusive) return Fail(kErrorSharingViolation), 0;
      const HidHandle handle = nextHandle_;
      // Handles and events share nextHandle_, stepping by 4 from 0x100, so no handle equals an
      // event and none is 0.
      nextHandle_ += 4;
      handles_[handle] = {d, static_cast<int>(i), desiredAccess};
      return handle;
    }
  }
  return Fail(kErrorFileNotFound), 0;
}

void EmulatedHidSystem::Close(HidHandle handle) {
  std::lock_guard lock(mutex_);
  // Closing an unknown handle does nothing; the notify wakes a reader of this handle, whose next
  // Lookup then fails.
  handles_.erase(handle);
  changed_.notify_all();
}

EmulatedHidSystem::OpenInterface* EmulatedHidSystem::Lookup(HidHandle handle) {
  const auto it = handles_.find(handle);
  // A closed handle and one of an unplugged device fail with different errors; the dead entry
  // stays until Close.
  if (it == handles_.end()) return Fail(kErrorInvalidHandle), nullptr;
  if (it->second.dead) return Fail(kErrorDeviceNotConnected), nullptr;
  return &it->second;
}

bool EmulatedHidSystem::GetCaps(HidHandle handle, HidCaps* caps) {
  std::lock_guard lock(mutex_);
  const OpenInterface* open = Lookup(handle);
  if (!open) return false;
  const InterfaceSpec& spec = open->device->interfaces_[open->interfaceIndex];
  if (spec.capsFail) return Fail(kErrorGenFailure);
  *caps = {spec.usagePage, spec.usage, spec.inputLength, spec.outputLength, spec.featureLength};
  return true;
}

bool EmulatedHidSystem::GetProductString(HidHandle handle, size_t bufferBytes, std::string* product) {
  std::lock_guard lock(mutex_);
  const OpenInterface* open = Lookup(handle);
  if (!open) return false;
  const InterfaceSpec& spec = open->device->interfaces_[open->interfaceIndex];
  if (spec.productFails) return Fail(kErrorGenFailure);
  // The buffer takes what fits; a string that fills it has no terminator.
  *product = TruncateUtf16Units(spec.product, bufferBytes / 2);
  return true;
}

bool EmulatedHidSystem::ReportLocked(HidHandle handle, ReportCall call, uint8_t* data, size_t length) {
  OpenInterface* open = Lookup(handle);
  if (!open) return false;
  const std::shared_ptr<EmulatedDevice> device = open->device;
  const int index = open->interfaceIndex;
  const InterfaceSpec& spec = device->interfaces_[index];
  if (call == ReportCall::kWrite && !(open->access & kWriteRights)) return Fail(kErrorAccessDenied);
  const int expected = call == ReportCall::kWrite ? spec.outputLength : spec.featureLength;
  // The length must equal the interface's declared report length exactly; an interface without
  // reports of this kind rejects every call.
  if (expected <= 0 || length != static_cast<size_t>(expected) || !data) return Fail(kErrorInvalidParameter);

  // Every call that passes the checks counts, whether it fails or is faulted, and this count
  // drives failAfterReports and unplugAfterReports.
  const int count = ++device->reportCount_;
  const TraceKind kind = call == ReportCall::kSetFeature   ? TraceKind::kSetFeature
                         : call == ReportCall::kGetFeature ? TraceKind::kGetFeature
                                                           : TraceKind::kWrite;
  auto trace = [&](bool ok) {
    // The data is copied when trace runs: before the hook on rejected calls, after it otherwise,
    // so a get-feature entry holds the answer.
    if (tracing_) device->trace_.push_back({kind, index, std::vector<uint8_t>(data, data + length), ok});
  };
  // Background keep-alives count in reportCount_ but not in foregroundReports_, so a timer cannot
  // use up a fault aimed at the k-th foreground call.
  const bool foreground = !device->IsBackgroundReport(data, length);
  if (foreground) ++device->foregroundReports_;
  // The counter only grows, so the equality holds on a single call and the fault fires once
  // although faultKind stays set.
  if (foreground && device->foregroundReports_ == device->faults.faultAtReport &&
      device->faults.faultKind != ReportFault::kNone) {
    const ReportFault fault = device->faults.faultKind;
    if (fault == ReportFault::kNoAnswer) return trace(false), Fail(kErrorSemTimeout);
    // Errors fail every kind of call, as do faulted set-feature and write calls; only a
    // get-feature with kWrongLength or kJunk gets a garbled answer.
    if (fault == ReportFault::kError || call != ReportCall::kGetFeature) return trace(false), Fail(kErrorGenFailure);
    // A request answered all the same: with the device's answer cut after half its length, or
    // with bytes that mean nothing (the report ID stays: the class driver routes by it).
    device->OnGetFeature(index, data, length);
    if (fault == ReportFault::kWrongLength) {
      std::fill(data + length / 2, data + length, 0);
    } else {
      // Seeded from the report number, so the same report number always yields the same junk
      // bytes; byte 0 is left alone.
      uint32_t noise = 0x9E3779B9u * static_cast<uint32_t>(device->foregroundReports_);
      for (size_t i = 1; i < length; ++i) {
        noise = noise * 1664525u + 1013904223u;
        data[i] = static_cast<uint8_t>(noise >> 24);
      }
    }
    trace(true);
    return true;
  }
  // With unplugAfterReports 3, the fourth call unplugs the device and fails without a trace entry;
  // this is checked before failAfterReports.
  if (device->faults.unplugAfterReports >= 0 && count > device->faults.unplugAfterReports) {
    PlugLocked(device, false);
    return Fail(kErrorDeviceNotConnected);
  }
  if (device->faults.failAfterReports >= 0 && count > device->faults.failAfterReports) {
    trace(false);
    return Fail(kErrorGenFailure);
  }
  // noAnswer times out requests only; sets and writes still reach the device.
  if (device->faults.noAnswer && call == ReportCall::kGetFeature) {
    trace(false);
    return Fail(kErrorSemTimeout);
  }
  bool ok;
  switch (call) {
    case ReportCall::kSetFeature: ok = device->OnSetFeature(index, data, length); break;
    case ReportCall::kGetFeature: ok = device->OnGetFeature(index, data, length); break;
    default: ok = device->OnWrite(index, data, length); break;
  }
  trace(ok);
  // Only calls that can change device state mark the state file due, whether or not the hook
  // accepted the report.
  if (call != ReportCall::kGetFeature) stateDirty_ = true;
  return ok || Fail(kErrorGenFailure);
}

bool EmulatedHidSystem::Report(HidHandle handle, ReportCall call, uint8_t* data, size_t length) {
  bool ok;
  {
    std::lock_guard lock(mutex_);
    // The Flush after it delivers an unplug caused by unplugAfterReports and writes state changed
    // by the hook.
    ok = ReportLocked(handle, call, data, length);
  }
  Flush();
  return ok;
}

bool EmulatedHidSystem::SetFeature(HidHandle handle, const uint8_t* data, size_t length) {
  // The const buffer is copied so the hooks get a mutable pointer; null stays null so that the
  // length check rejects it.
  std::vector<uint8_t> report(data, data + (data ? length : 0));
  return Report(handle, ReportCall::kSetFeature, data ? report.data() : nullptr, length);
}

bool EmulatedHidSystem::GetFeature(HidHandle handle, uint8_t* data, size_t length) {
  return Report(handle, ReportCall::kGetFeature, data, length);
}

bool EmulatedHidSystem::Write(HidHandle handle, const uint8_t* data, size_t length) {
  std::vector<uint8_t> report(data, data + (data ? length : 0));
  return Report(handle, ReportCall::kWrite, data ? report.data() : nullptr, length);
}

HidReadResult EmulatedHidSystem::ReadReport(HidHandle handle, uint8_t* buffer, size_t length, HidEvent,
                                            HidEvent stopEvent, uint32_t* bytesRead) {
  *bytesRead = 0;
  // A unique_lock, because changed_.wait releases and retakes it while the reader sleeps.
  std::unique_lock lock(mutex_);
  bool waited = false;
  for (;;) {
    // The handle is looked up again on every pass, so a close or unplug during the wait ends the
    // read.
    OpenInterface* open = Lookup(handle);
    if (!open) return HidReadResult::kFailed;
    EmulatedDevice& device = *open->device;
    const InterfaceSpec& spec = device.interfaces_[open->interfaceIndex];
    if (!(open->access & kReadRights)) return Fail(kErrorAccessDenied), HidReadResult::kFailed;
    if (spec.inputLength <= 0 || length < static_cast<size_t>(spec.inputLength) || !buffer)
      return Fail(kErrorInvalidParameter), HidReadResult::kFailed;
    auto& queue = device.input_[open->interfaceIndex];
    if (!device.faults.noAnswer && !queue.empty()) {
      std::vector<uint8_t> report = std::move(queue.front());
      queue.pop_front();
      // Each report is cut or zero-padded to the interface's input length before it is copied out.
      report.resize(spec.inputLength);
      std::copy(report.begin(), report.end(), buffer);
      *bytesRead = static_cast<uint32_t>(report.size());
      if (tracing_) device.trace_.push_back({TraceKind::kRead, open->interfaceIndex, report, true});
      return waited ? HidReadResult::kCompleted : HidReadResult::kCompletedAtOnce;
    }
    if (stopEvent) {
      const auto stop = events_.find(stopEvent);
      if (stop == events_.end()) return Fail(kErrorInvalidHandle), HidReadResult::kWaitFailed;
      if (stop->second) {
        stop->second = false;  // auto-reset
        return Fail(kErrorOperationAborted), HidReadResult::kStopped;
      }
    }
    waited = true;
    // Woken by queued input, unplug, close, or any event signalled or closed; the loop checks
    // everything again, so spurious wakeups do no harm.
    changed_.wait(lock);
  }
}

HidEvent EmulatedHidSystem::MakeEvent() {
  std::lock_guard lock(mutex_);
  const HidEvent event = nextHandle_;
  nextHandle_ += 4;
  events_[event] = false;
  return event;
}

void EmulatedHidSystem::SignalEvent(HidEvent event) {
  std::lock_guard lock(mutex_);
  const auto it = events_.find(event);
  if (it == events_.end()) return;
  it->second = true;
  changed_.notify_all();
}

void EmulatedHidSystem::CloseEvent(HidEvent event) {
  std::lock_guard lock(mutex_);
  events_.erase(event);
  changed_.notify_all();
}

uint32_t EmulatedHidSystem::LastError() { return tLastError; }

}  // namespace vundro::emu
