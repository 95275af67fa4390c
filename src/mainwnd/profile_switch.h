#pragma once
// Switching the current profile: by hand (the tray menu, vundroctl) and by the program in front
// (the rules). The decisions live here, on the clock in force; the window feeds in the requests
// and foreground changes, runs a timer when asked and does the switch and the apply.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mainwnd/profile_rules.h"

namespace vundro {

class ProfileSwitchHost {
 public:
  virtual ~ProfileSwitchHost() = default;
  // True while the current profile must not change: an apply runs or a modal box is open.
  virtual bool SwitchBlocked() = 0;
  virtual uint32_t CurrentProfileId() = 0;
  // The ID of the profile at this place of the list (1 for the first); 0 when there is none.
  virtual uint32_t ProfileIdAt(int number) = 0;
  // Saves the profiles as an apply does, makes the profile current (curid.dct) and shows it;
  // false when no profile has the ID.
  virtual bool MakeCurrent(uint32_t id) = 0;
  // Applies the current profile to every present device without dialog; false while another
  // apply runs.
  virtual bool ApplyCurrent() = 0;
  // While the lights are out the devices stay dark: the lights' return applies the current profile.
  virtual bool LightsAreOut() = 0;
  // Tick is to be called after ms, replacing an earlier request.
  virtual void ScheduleSwitchTick(uint32_t ms) = 0;
  // A switch asked by hand is over: the profile with the ID is current, or (made false) none had
  // it. applyFollows: ApplyCurrent is to write it (now or once nothing holds it up).
  virtual void SwitchDone(uint32_t id, bool made, bool applyFollows) {
    (void)id;
    (void)made;
    (void)applyFollows;
  }
  // The apply owed to a switch is not made: the lights went out meanwhile.
  virtual void SwitchApplyDropped() {}
};

class ProfileSwitch {
 public:
  // A program must stay in front this long before its rule (or the end of it) switches, so that
  // going through windows with Alt+Tab does not make the devices flicker.
  static constexpr uint32_t kSettleMs = 1000;
  // While a switch or its apply is held up, asked again this often.
  static constexpr uint32_t kBusyRetryMs = 100;

  explicit ProfileSwitch(ProfileSwitchHost& host) : host_(host) {}

  // A switch by hand, made as soon as nothing holds it up; of several waiting, the last asked
  // wins. It is also the profile that comes back when no rule's program is in front any more.
  void SwitchTo(uint32_t id);

  void SetRules(std::vector<ProfileRule> rules);
  const std::vector<ProfileRule>& Rules() const { return rules_; }
  // Switching by program. Turned off while a rule's profile is in force, the profile from before
  // comes back.
  void SetByProgram(bool on);
  bool ByProgram() const { return byProgram_; }
  // A window of this program (its file name or path; empty when unknown) came to the front.
  void OnForeground(const std::string& program);
  // The program in front last (lower case), for a new rule; empty when none is known.
  const std::string& ProgramInFront() const { return front_; }

  // The time asked for has come (or any time): does what is due.
  void Tick();

  bool RuleInForce() const { return ruleInForce_; }
  bool Pending() const { return wanted_.has_value() || applyDue_ || settling_; }

 private:
  // The program in front has settled: the profile its rule names, or the one from before.
  void Settle();
  void StartSettling();
  void Reschedule(uint64_t now);

  ProfileSwitchHost& host_;
  std::vector<ProfileRule> rules_;
  bool byProgram_ = false;
  std::string front_;
  bool settling_ = false;
  uint64_t settleAt_ = 0;
  // The switch to make, whether it was asked by hand, and whether an apply is owed.
  std::optional<uint32_t> wanted_;
  bool wantedByHand_ = false;
  bool applyDue_ = false;
  uint64_t retryAt_ = 0;
  bool retrying_ = false;
  // A rule's profile is current; before_ comes back when no rule's program is in front.
  bool ruleInForce_ = false;
  uint32_t before_ = 0;
  // Rules that name no profile are logged once per program.
  std::vector<std::string> reportedMissing_;
};

}  // namespace vundro
