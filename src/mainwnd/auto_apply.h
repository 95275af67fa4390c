#pragma once
// Applying the lighting without being asked: again after the computer wakes from sleep (and
// after an unlock when a device came back meanwhile), and to a device that is plugged in. The
// decisions live here, on the clock in force; the window feeds in the events, runs a timer when
// asked and starts the applies.
#include <cstdint>
#include <vector>

#include "base/user_options.h"

namespace vundro {

struct DeviceDefinition;

class AutoApplyHost {
 public:
  virtual ~AutoApplyHost() = default;
  // Starts an apply without dialog of the targets; false while another apply runs.
  virtual bool StartAutoApply(const std::vector<DeviceDefinition*>& targets) = 0;
  // Every present device, for an apply of all.
  virtual std::vector<DeviceDefinition*> PresentDevices() = 0;
  // Tick is to be called after ms, replacing an earlier request; 0: as soon as possible.
  virtual void ScheduleTick(uint32_t ms) = 0;
  virtual void CancelTick() = 0;
  // True while a device that was plugged in is still being looked for.
  virtual bool ArrivalsPending() { return false; }
  // True while the lights are out for some reason: the lights' return applies then, not we.
  virtual bool LightsAreOut() { return false; }
};

class AutoApply {
 public:
  // After a wake-up: the devices' arrivals must have been quiet this long...
  static constexpr uint32_t kSettleMs = 1500;
  // ...but the apply waits at most this long after the wake-up.
  static constexpr uint32_t kMaxSettleMs = 6000;
  // Arrivals this close together make one apply...
  static constexpr uint32_t kBurstMs = 300;
  // ...which waits at most this long after the first of them.
  static constexpr uint32_t kMaxBurstMs = 700;
  // While another apply runs, or devices are still being looked for, asked again this often.
  static constexpr uint32_t kBusyRetryMs = 100;
  // Devices found this long after the wake-up apply started are applied too, whatever the
  // arrival switch says: they came back from the sleep late.
  static constexpr uint32_t kResumeWindowMs = 6000;

  explicit AutoApply(AutoApplyHost& host) : host_(host) {}

  void SetOptions(const UserOptions& options);
  const UserOptions& Options() const { return options_; }

  // Windows resumed from sleep or hibernation (either notification; both make one apply).
  // always: the lights were put out for the sleep, so they come back whatever the switch says.
  void OnResume(bool always = false);
  // The program was started at log-on: the same as a wake-up, once the devices are found.
  void OnStartAtLogon() { OnResume(); }
  void OnSessionLock();
  // After an unlock the lighting is applied again when a device came back while locked.
  void OnSessionUnlock();
  // A known device arrived and has its page.
  void OnDeviceArrived(DeviceDefinition* definition);
  // The automatic apply started last has ended; failed: the devices it could not write. After a
  // wake-up each of them is tried once more.
  void OnApplyDone(const std::vector<DeviceDefinition*>& failed);

  // The time asked for has come (or any time): starts what is due.
  void Tick();

  bool ResumePending() const { return resumePending_; }
  size_t ArrivalsPending() const { return arrivals_.size(); }

 private:
  void StartSettle(uint64_t now);
  void Reschedule(uint64_t now);
  // When the wake-up apply is due (not while devices are still being looked for, up to the
  // cap) / the arrival apply is due.
  uint64_t ResumeDue(uint64_t now) const;
  uint64_t ArrivalDue() const;
  bool InResumeWindow(uint64_t now) const { return now < resumeWindowEnd_; }
  void QueueArrival(DeviceDefinition* definition, uint64_t now);

  AutoApplyHost& host_;
  UserOptions options_;
  bool resumePending_ = false;
  uint64_t resumeAt_ = 0;
  uint64_t lastArrival_ = 0;
  bool locked_ = false;
  bool arrivedWhileLocked_ = false;
  std::vector<DeviceDefinition*> arrivals_;
  uint64_t firstArrival_ = 0;
  uint64_t latestArrival_ = 0;
  // The wake-up's late devices and second tries.
  uint64_t resumeWindowEnd_ = 0;
  bool lastApplyAfterResume_ = false;
  std::vector<DeviceDefinition*> retried_;
};

}  // namespace vundro
