#pragma once
// The device side of an emulated peripheral: its HID interfaces, the reports it takes and
// gives, its state, a trace of what it received and injectable faults. Family emulators
// derive from EmulatedDevice and implement their protocol in the On... hooks.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vundro::emu {

class EmulatedHidSystem;

// One top-level collection of the device as the HID class driver presents it.
struct InterfaceSpec {
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  int inputLength = 0;
  int outputLength = 0;
  int featureLength = 0;
  std::string product;
  // The report ID of every report of the collection, as its report descriptor declares it; 0:
  // the collection declares none (byte 0 of each report is then 0).
  uint8_t reportId = 0;
  // The part of the path after "vid_xxxx&pid_xxxx&"; empty: "mi_NN" by position.
  std::string collection;
  // The whole path instead of the generated one (tests of unusual paths).
  std::string pathOverride;
  // Faults of the system side.
  bool detailFails = false;   // the device set cannot read the interface's detail record
  bool capsFail = false;      // preparsed data or capabilities cannot be had
  bool productFails = false;  // the product string cannot be read
  bool exclusive = false;     // another program holds it open exclusively: it cannot be opened
};

// An interface with its collection, report lengths and product string; no faults.
InterfaceSpec MakeInterface(uint16_t usagePage, uint16_t usage, int inputLength, int outputLength, int featureLength,
                            std::string product);

// State every emulated device can be given from the emulation file; families read what they use.
struct EmulatedState {
  int sensorCode = -1;   // -1: the family's default
  int currentMode = -1;  // -1: the family's default
  bool offline = false;  // a wireless device that its receiver cannot reach
};

// How one report call goes wrong. A request (feature report read) that gets a wrong-length or
// junk answer succeeds with that answer; a report sent to the device that it gets garbled or cut
// short is rejected, as a device that checks what it takes does.
enum class ReportFault { kNone, kNoAnswer, kError, kWrongLength, kJunk };

// "none", "no answer", "error", "wrong length", "junk".
const char* ReportFaultName(ReportFault fault);
// The fault of one of those names (any case; '-' or '_' for the blank), or nothing.
bool ParseReportFault(std::string_view text, ReportFault* fault);

struct EmulatedFaults {
  bool noAnswer = false;        // takes what it is sent but answers no request and sends no input
  int failAfterReports = -1;    // report calls after the first N fail; -1: never
  int unplugAfterReports = -1;  // unplugged after N report calls; -1: never
  // The foreground report call with this number (counted from the device's first) goes wrong
  // once in the way faultKind says; 0: none. Wide, so that "k from now" never overflows.
  int64_t faultAtReport = 0;
  ReportFault faultKind = ReportFault::kNone;
};

enum class TraceKind { kSetFeature, kGetFeature, kWrite, kRead };

struct TraceEntry {
  TraceKind kind;
  int interfaceIndex;
  std::vector<uint8_t> data;  // what was sent, or what was answered
  bool ok;
};

class EmulatedDevice {
 public:
  EmulatedDevice(uint16_t vid, uint16_t pid, std::string name);
  virtual ~EmulatedDevice() = default;
  EmulatedDevice(const EmulatedDevice&) = delete;
  EmulatedDevice& operator=(const EmulatedDevice&) = delete;

  uint16_t vid() const { return vid_; }
  uint16_t pid() const { return pid_; }
  const std::string& name() const { return name_; }

  // Interfaces are set up before the device is added to a system.
  int AddInterface(const InterfaceSpec& spec);
  const std::vector<InterfaceSpec>& interfaces() const { return interfaces_; }
  std::vector<InterfaceSpec>& interfaces() { return interfaces_; }

  EmulatedState state;
  EmulatedFaults faults;

  // Protocol hooks, called with the system locked and a report of the interface's exact length
  // (byte 0 is the report ID). Returning false fails the call, as a device that rejects the
  // report does. The base device keeps the last feature report of each interface and answers
  // it back, and takes every output report.
  virtual bool OnSetFeature(int interfaceIndex, const uint8_t* data, size_t length);
  virtual bool OnGetFeature(int interfaceIndex, uint8_t* data, size_t length);
  virtual bool OnWrite(int interfaceIndex, const uint8_t* data, size_t length);

  // Power came back after a drop (sleep): the device forgets what it was sent and shows what it
  // shows from the factory. Called with the system locked.
  virtual void OnPowerOnLocked() {}

  // What the device now holds, on one line (the state file and vundroctl show it).
  virtual std::string DescribeState() const;
  // The device family, as the state file names it.
  virtual const char* Family() const { return "generic device"; }

  // Queues an input report for the interface (byte 0 is the report ID); a reader waiting on the
  // interface receives it. Ignored while the device is not plugged in.
  void QueueInput(int interfaceIndex, std::vector<uint8_t> report);

  // A copy of everything the device received or answered, in order.
  std::vector<TraceEntry> Trace() const;
  void ClearTrace();
  // Report calls that reached the device (failed ones included).
  int ReportCount() const;
  // Report calls of the device's own work, without the ones a driver sends on its own in the
  // background (IsBackgroundReport): what FaultAtReport counts.
  int64_t ForegroundReportCount() const;
  // The k-th foreground report call from now (k >= 1) goes wrong once in this way.
  void FaultAtReport(int k, ReportFault fault);
  // A report that a driver sends by itself on a timer (a keep-alive), not as part of an apply.
  virtual bool IsBackgroundReport(const uint8_t* data, size_t length) const {
    (void)data;
    (void)length;
    return false;
  }

 protected:
  // Locks the system the device belongs to (nothing when it belongs to none), for accessors of
  // state that the hooks change.
  std::unique_lock<std::recursive_mutex> LockSystem() const;
  template <typename F>
  auto Locked(F f) const {
    const auto lock = LockSystem();
    return f();
  }
  // For hooks: queues an input report while the system is already locked.
  void PushInputLocked(int interfaceIndex, std::vector<uint8_t> report);

 private:
  friend class EmulatedHidSystem;

  uint16_t vid_;
  uint16_t pid_;
  std::string name_;
  std::vector<InterfaceSpec> interfaces_;
  std::vector<std::vector<uint8_t>> lastFeature_;
  std::vector<std::deque<std::vector<uint8_t>>> input_;
  std::vector<TraceEntry> trace_;
  int reportCount_ = 0;
  int64_t foregroundReports_ = 0;
  int serial_ = 0;  // instance number in the system, part of the paths
  EmulatedHidSystem* system_ = nullptr;
  bool plugged_ = false;
};

}  // namespace vundro::emu
