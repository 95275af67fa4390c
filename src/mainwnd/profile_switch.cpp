/*
 * Decides when the current profile changes. SwitchTo and foreground changes set wanted_ or start a
 * settle delay; Tick settles the front program, makes the wanted switch through the host, then the
 * apply it owes, retrying every kBusyRetryMs while the host is blocked. before_ holds the profile
 * to return to when no rule's program is in front, and Reschedule keeps one host timer at the
 * earlier of the settle and retry times.
 */
#include "mainwnd/profile_switch.h"

#include <algorithm>

#include "base/log.h"
#include "platform/clock.h"

namespace vundro {

void ProfileSwitch::SwitchTo(uint32_t id) {
  wanted_ = id;
  wantedByHand_ = true;
  // The user's choice is what comes back after a rule.
  if (ruleInForce_) before_ = id;
  Tick();
}

void ProfileSwitch::SetRules(std::vector<ProfileRule> rules) {
  rules_ = std::move(rules);
  reportedMissing_.clear();
  if (byProgram_) StartSettling();
}

void ProfileSwitch::SetByProgram(bool on) {
  if (on == byProgram_) return;
  byProgram_ = on;
  if (on) {
    StartSettling();
    return;
  }
  settling_ = false;
  if (ruleInForce_) {
    ruleInForce_ = false;
    // Turning off restores before_ unless a hand switch is still waiting.
    if (!wanted_ || !wantedByHand_) {
      wanted_ = before_;
      wantedByHand_ = false;
    }
  }
  Tick();
}

void ProfileSwitch::OnForeground(const std::string& program) {
  // An unusable name becomes empty, which Settle treats as no rule.
  front_ = RuleProgramName(program).value_or(std::string());
  if (byProgram_) StartSettling();
}

void ProfileSwitch::StartSettling() {
  settling_ = true;
  // Each foreground change pushes the deadline back: Alt+Tab through three windows within a second
  // settles only the last.
  settleAt_ = GetClock().NowMs() + kSettleMs;
  Reschedule(GetClock().NowMs());
}

void ProfileSwitch::Settle() {
  uint32_t target = 0;
  const ProfileRule* rule = front_.empty() ? nullptr : FindProfileRule(rules_, front_);
  const uint32_t ruleId = rule ? host_.ProfileIdAt(rule->profile) : 0;
  if (rule && ruleId == 0 &&
      std::find(reportedMissing_.begin(), reportedMissing_.end(), rule->program) == reportedMissing_.end()) {
    reportedMissing_.push_back(rule->program);
    pfnLog("Profile rule for %s names profile %d, which does not exist", rule->program.c_str(), rule->profile);
  }
  if (ruleId != 0) {
    if (!ruleInForce_) {
      // The profile to come back to is the one about to be current: a waiting switch, else the
      // current one.
      before_ = wanted_ ? *wanted_ : host_.CurrentProfileId();
      ruleInForce_ = true;
    }
    target = ruleId;
    pfnLog("Profile rule: %s in front", rule->program.c_str());
  } else if (ruleInForce_) {
    ruleInForce_ = false;
    target = before_;
  }
  // A switch by hand still waiting is kept: it is what the user asked for.
  if (target == 0 || (wanted_ && wantedByHand_)) return;
  wanted_ = target;
  wantedByHand_ = false;
}

void ProfileSwitch::Tick() {
  const uint64_t now = GetClock().NowMs();
  retrying_ = false;
  if (settling_ && now >= settleAt_) {
    settling_ = false;
    Settle();
  }
  if (wanted_) {
    if (host_.SwitchBlocked()) {
      retrying_ = true;
    } else {
      const uint32_t id = *wanted_;
      const bool byHand = wantedByHand_;
      wanted_.reset();
      // Already current: no switch and no new apply is owed.
      bool made = id == host_.CurrentProfileId();
      if (!made) {
        made = host_.MakeCurrent(id);
        if (made) applyDue_ = true;
      }
      if (byHand) host_.SwitchDone(id, made, applyDue_ && !host_.LightsAreOut());
    }
  }
  if (applyDue_ && !wanted_) {
    if (host_.LightsAreOut()) {
      // The dark stays; the later return applies whatever profile is current.
      applyDue_ = false;  // the devices stay dark; the return brings this profile
      host_.SwitchApplyDropped();
    } else if (!host_.SwitchBlocked() && host_.ApplyCurrent()) {
      applyDue_ = false;
    } else {
      retrying_ = true;
    }
  }
  if (retrying_) retryAt_ = now + kBusyRetryMs;
  Reschedule(now);
}

void ProfileSwitch::Reschedule(uint64_t now) {
  uint64_t due = UINT64_MAX;
  if (settling_) due = settleAt_;
  if (retrying_) due = std::min(due, retryAt_);
  if (due == UINT64_MAX) return;
  // A due time already passed asks for a tick at once.
  host_.ScheduleSwitchTick(due > now ? static_cast<uint32_t>(due - now) : 0);
}

}  // namespace vundro
