#pragma once
// Plugging and unplugging emulated devices while the program runs: events the emulation file
// schedules, and commands a test or a person writes into the control file beside it. A
// background thread polls both; every plug and unplug reaches the program as the arrival or
// removal that EmulatedHidSystem announces.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "emulated_hid_system.h"
#include "platform/clock.h"

namespace vundro::emu {

struct HotPlugEvent {
  uint64_t atMs = 0;   // after the control started
  bool plug = false;   // false: unplug
  std::string device;  // section ("Device2") or device name
};

// A device of the emulation file with the section that configured it.
struct AttachedDevice {
  std::string section;
  std::shared_ptr<EmulatedDevice> device;
};

// "500, unplug, Device2": the time in ms, the action and the device. False when malformed.
bool ParseHotPlugEvent(const std::string& text, HotPlugEvent* event);

class HotPlugControl {
 public:
  static constexpr uint32_t kPollMs = 150;

  HotPlugControl(EmulatedHidSystem& system, std::vector<AttachedDevice> devices, std::vector<HotPlugEvent> events,
                 std::string controlFile);
  ~HotPlugControl();
  HotPlugControl(const HotPlugControl&) = delete;
  HotPlugControl& operator=(const HotPlugControl&) = delete;

  // One pass at elapsedMs after the start: runs the scheduled events that are due, then the
  // commands of the control file, which is removed once they ran.
  void Poll(uint64_t elapsedMs);
  // Runs one command, "plug <device>", "unplug <device>", "reset <device>" (power lost and
  // back: the device's lighting as from the factory) or "fault <device>, <k>, <kind>" (the k-th
  // report call from now goes wrong; kinds as ParseReportFault takes them). False (and a log
  // line) when the command or the device is unknown.
  bool Run(const std::string& command);

  // Polls on a thread of its own every kPollMs, on the clock in force, until Stop.
  void Start();
  void Stop();
  bool Started() const { return thread_.joinable(); }

 private:
  std::shared_ptr<EmulatedDevice> Lookup(const std::string& nameOrSection) const;
  void RunEvent(const HotPlugEvent& event);
  bool RunFault(std::string_view args);

  EmulatedHidSystem& system_;
  std::vector<AttachedDevice> devices_;
  std::vector<HotPlugEvent> events_;  // sorted by time
  size_t nextEvent_ = 0;
  std::string controlFile_;
  StopSignal stop_;
  std::thread thread_;
};

}  // namespace vundro::emu
