#pragma once
// Lights out: the devices go dark while nobody is at the PC (the screen is off, the session is
// locked, the PC sleeps or shuts down, or the user says so) and get the user's lighting back
// when somebody is. Dark is a state, never a profile: nothing stored changes, so a program
// ended while dark leaves the user's lighting stored. The decisions live here, on the clock in
// force; the window feeds in the system's events and the host writes the devices.
#include <cstddef>
#include <cstdint>

namespace vundro {

// Why the lights are out. Several can hold at once (locked, then the screen goes off, then
// sleep); the lights come back when the last has ended.
enum class DarkReason : uint8_t { kDisplayOff, kLocked, kSleep, kShutdown, kByHand };

// The switches of the tray menu and options.ini; all off by default. The user's own "Lights
// out" needs none.
struct LightsOutSwitches {
  bool displayOff = false;
  bool locked = false;
  bool sleep = false;
  bool shutdown = false;
};

// The screen's state from the record of a power-setting change (the setting's GUID, the data's
// length, the data). kOther: another setting, or a record too short to hold the state.
enum class DisplayState { kOff, kOn, kDimmed, kOther };
// size: the bytes readable at record, or 0 when the record's own length is to be trusted (a
// message of the system).
DisplayState ReadDisplayState(const uint8_t* record, size_t size);

class LightsOutHost {
 public:
  virtual ~LightsOutHost() = default;
  // Writes every present device its dark setting, the devices side by side. With a deadline
  // (ms, not 0) it returns only when every device is written or the deadline has passed, and
  // true when all were written; without one it may return at once and report the end through
  // LightsOut::OnDarkWritten.
  virtual bool WriteDark(uint32_t deadlineMs) = 0;
  // Waits for the dark write without deadline that is still running, up to deadlineMs; true
  // when it ended in time.
  virtual bool AwaitDark(uint32_t deadlineMs) = 0;
  // Starts the quiet apply of the current profile to every present device; false while
  // another apply runs. afterWake: the devices are coming back from sleep, so the apply waits
  // for them as the wake-up apply does.
  virtual bool StartReturn(bool afterWake) = 0;
  // Tick is to be called after ms, replacing an earlier request.
  virtual void ScheduleLightsTick(uint32_t ms) = 0;
};

class LightsOut {
 public:
  // What Windows leaves a program once it announces sleep is about two seconds; shut-down
  // gives about as long before it asks the user.
  static constexpr uint32_t kSuspendDeadlineMs = 1800;
  static constexpr uint32_t kShutdownDeadlineMs = 1800;
  // A return that cannot start because another apply runs is asked again this often.
  static constexpr uint32_t kBusyRetryMs = 100;

  explicit LightsOut(LightsOutHost& host) : host_(host) {}

  void SetSwitches(const LightsOutSwitches& switches) { switches_ = switches; }
  const LightsOutSwitches& Switches() const { return switches_; }

  // A reason began or ended. A reason whose switch is off is not one.
  void Begin(DarkReason reason);
  void End(DarkReason reason);
  // "Lights on" by hand: every reason ends.
  void AllOn();
  // The user applies by hand (Apply, Restore, a colour): every reason ends and that apply
  // lights the devices, so no return of our own follows unless a dark write still runs, which
  // could end after the apply and leave a device dark.
  void LitByHand();

  // The host's dark write without deadline has ended.
  void OnDarkWritten();
  // The time asked for has come (or any time): starts a return that waits.
  void Tick();

  // The devices are dark, or being made dark, by this program: a device plugged in now is to
  // get its dark setting, not the profile.
  bool Dark() const { return dark_; }
  // The background write of the dark runs; OnDarkWritten ends it.
  bool WritingDark() const { return writingDark_; }
  bool Holds(DarkReason reason) const { return (reasons_ & Bit(reason)) != 0; }

 private:
  static uint8_t Bit(DarkReason reason) { return static_cast<uint8_t>(1u << static_cast<unsigned>(reason)); }
  bool Enabled(DarkReason reason) const;
  void Return();

  LightsOutHost& host_;
  LightsOutSwitches switches_;
  uint8_t reasons_ = 0;
  bool dark_ = false;
  bool writingDark_ = false;  // a dark write without deadline has not ended yet
  bool returnDue_ = false;    // the lights are to come back once nothing stands in the way
  bool returnAfterWake_ = false;
};

}  // namespace vundro
