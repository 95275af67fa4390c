/*
 * Base device behaviour: interfaces are recorded with per-interface feature and input storage, the
 * last feature report is echoed back, and input is queued under the owning system's mutex.
 * Accessors of state that the system's report path changes take that mutex when the device belongs
 * to a system and read directly otherwise. Fault names convert between text and ReportFault both
 * ways.
 */
#include "emulated_device.h"

#include <algorithm>
#include <mutex>

#include "emulated_hid_system.h"
#include "platform/text.h"

namespace vundro::emu {

InterfaceSpec MakeInterface(uint16_t usagePage, uint16_t usage, int inputLength, int outputLength, int featureLength,
                            std::string product) {
  InterfaceSpec spec;
  spec.usagePage = usagePage;
  spec.usage = usage;
  spec.inputLength = inputLength;
  spec.outputLength = outputLength;
  spec.featureLength = featureLength;
  spec.product = std::move(product);
  return spec;
}

EmulatedDevice::EmulatedDevice(uint16_t vid, uint16_t pid, std::string name)
    : vid_(vid), pid_(pid), name_(std::move(name)) {}

// Grows interfaces_, lastFeature_ and input_ together so that one index addresses all three; the
// returned index is the new interface's position.
int EmulatedDevice::AddInterface(const InterfaceSpec& spec) {
  interfaces_.push_back(spec);
  lastFeature_.emplace_back();
  input_.emplace_back();
  return static_cast<int>(interfaces_.size()) - 1;
}

bool EmulatedDevice::OnSetFeature(int interfaceIndex, const uint8_t* data, size_t length) {
  lastFeature_[interfaceIndex].assign(data, data + length);
  return true;
}

bool EmulatedDevice::OnGetFeature(int interfaceIndex, uint8_t* data, size_t length) {
  const std::vector<uint8_t>& last = lastFeature_[interfaceIndex];
  // The stored report is echoed only when it has the requested length and the caller's report ID
  // in byte 0; a first request, or one for another report ID, gets its ID back with zeros after
  // it.
  if (last.size() == length && last[0] == data[0])
    std::copy(last.begin(), last.end(), data);
  else
    std::fill(data + 1, data + length, 0);
  return true;
}

bool EmulatedDevice::OnWrite(int, const uint8_t*, size_t) { return true; }

std::string EmulatedDevice::DescribeState() const { return Format("%d reports received", reportCount_); }

void EmulatedDevice::QueueInput(int interfaceIndex, std::vector<uint8_t> report) {
  if (!system_) return;
  std::lock_guard lock(system_->mutex_);
  PushInputLocked(interfaceIndex, std::move(report));
}

void EmulatedDevice::PushInputLocked(int interfaceIndex, std::vector<uint8_t> report) {
  // Reports for an unplugged device or an index out of range are dropped; notify_all wakes any
  // ReadReport blocked on changed_.
  if (!plugged_ || interfaceIndex < 0 || interfaceIndex >= static_cast<int>(input_.size())) return;
  input_[interfaceIndex].push_back(std::move(report));
  system_->changed_.notify_all();
}

std::unique_lock<std::recursive_mutex> EmulatedDevice::LockSystem() const {
  if (!system_) return {};
  return std::unique_lock(system_->mutex_);
}

std::vector<TraceEntry> EmulatedDevice::Trace() const {
  if (!system_) return trace_;
  std::lock_guard lock(system_->mutex_);
  return trace_;
}

void EmulatedDevice::ClearTrace() {
  if (!system_) return trace_.clear();
  std::lock_guard lock(system_->mutex_);
  trace_.clear();
}

void EmulatedDevice::FaultAtReport(int k, ReportFault fault) {
  const auto lock = LockSystem();
  // The target is absolute: with 5 foreground reports so far, k = 2 arms report 7, which
  // ReportLocked compares with the counter after incrementing it.
  faults.faultAtReport = foregroundReports_ + k;
  faults.faultKind = fault;
}

const char* ReportFaultName(ReportFault fault) {
  switch (fault) {
    case ReportFault::kNoAnswer: return "no answer";
    case ReportFault::kError: return "error";
    case ReportFault::kWrongLength: return "wrong length";
    case ReportFault::kJunk: return "junk";
    default: return "none";
  }
}

bool ParseReportFault(std::string_view text, ReportFault* fault) {
  std::string name(text);
  // Blanks replace '-' and '_' so that "wrong-length" and "WRONG_LENGTH" both match "wrong
  // length".
  for (char& c : name)
    if (c == '-' || c == '_') c = ' ';
  for (ReportFault f :
       {ReportFault::kNone, ReportFault::kNoAnswer, ReportFault::kError, ReportFault::kWrongLength, ReportFault::kJunk})
    if (EqualsNoCase(name, ReportFaultName(f))) return *fault = f, true;
  return false;
}

int64_t EmulatedDevice::ForegroundReportCount() const {
  const auto lock = LockSystem();
  return foregroundReports_;
}

int EmulatedDevice::ReportCount() const {
  if (!system_) return reportCount_;
  std::lock_guard lock(system_->mutex_);
  return reportCount_;
}

}  // namespace vundro::emu
