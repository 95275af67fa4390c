// Switching profiles on the virtual clock: by hand, held up by an apply, and by the program in
// front with its settling time; and the rules file that says which program takes which profile.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "log_capture.h"
#include "mainwnd/profile_rules.h"
#include "mainwnd/profile_switch.h"
#include "platform/clock.h"
#include "test_support.h"

namespace vundro::test {
namespace {

// Five profiles with IDs 101 to 105; 101 current.
class FakeHost : public ProfileSwitchHost {
 public:
  bool SwitchBlocked() override { return blocked; }
  uint32_t CurrentProfileId() override { return current; }
  uint32_t ProfileIdAt(int number) override { return number >= 1 && number <= count ? 100 + number : 0; }
  bool MakeCurrent(uint32_t id) override {
    EXPECT_FALSE(blocked) << "switched while held up";
    if (id < 101 || id > static_cast<uint32_t>(100 + count)) return false;
    current = id;
    switches.push_back(id);
    return true;
  }
  bool ApplyCurrent() override {
    if (applyBusy) return false;
    applied.push_back(current);
    return true;
  }
  bool LightsAreOut() override { return dark; }
  void ScheduleSwitchTick(uint32_t ms) override { tickAt = GetClock().NowMs() + ms; }
  void SwitchDone(uint32_t id, bool made, bool applyFollows) override {
    done.push_back({id, made});
    follows.push_back(applyFollows);
  }
  void SwitchApplyDropped() override { ++dropped; }

  int count = 5;
  uint32_t current = 101;
  bool blocked = false;
  bool applyBusy = false;
  bool dark = false;
  std::vector<uint32_t> switches;
  std::vector<uint32_t> applied;  // the profile current at each apply
  std::vector<std::pair<uint32_t, bool>> done;
  std::vector<bool> follows;  // whether an apply was to follow each answer
  int dropped = 0;
  std::optional<uint64_t> tickAt;
};

class ProfileSwitchTest : public ::testing::Test {
 protected:
  // Moves the clock on by ms, calling Tick whenever the asked time comes, as the window's timer does.
  void Run(uint64_t ms) {
    const uint64_t end = clock.NowMs() + ms;
    while (host.tickAt && *host.tickAt <= end) {
      clock.Advance(*host.tickAt > clock.NowMs() ? *host.tickAt - clock.NowMs() : 0);
      host.tickAt.reset();
      switcher.Tick();
    }
    clock.Advance(end - clock.NowMs());
  }
  void UseRules(std::vector<ProfileRule> rules) {
    switcher.SetRules(std::move(rules));
    switcher.SetByProgram(true);
  }

  VirtualClock clock;
  ScopedClock scoped{clock};
  LogCapture log;
  FakeHost host;
  ProfileSwitch switcher{host};
};

TEST_F(ProfileSwitchTest, ByHandSwitchesAppliesAndAnswersAtOnce) {
  switcher.SwitchTo(103);
  EXPECT_EQ(host.switches, std::vector<uint32_t>{103});
  EXPECT_EQ(host.applied, std::vector<uint32_t>{103});
  EXPECT_EQ(host.done, (std::vector<std::pair<uint32_t, bool>>{{103, true}}));
  // The current one again: nothing written; an unknown one: told, nothing changes.
  switcher.SwitchTo(103);
  switcher.SwitchTo(777);
  EXPECT_EQ(host.switches, std::vector<uint32_t>{103});
  EXPECT_EQ(host.applied.size(), 1u);
  EXPECT_EQ(host.done, (std::vector<std::pair<uint32_t, bool>>{{103, true}, {103, true}, {777, false}}));
  // Only the real switch is answered after its apply; the others at once.
  EXPECT_EQ(host.follows, (std::vector<bool>{true, false, false}));
  EXPECT_FALSE(switcher.Pending());
}

TEST_F(ProfileSwitchTest, SwitchesAskedDuringAnApplyWaitAndTheLastWins) {
  host.blocked = true;  // an apply runs, or a box is open
  switcher.SwitchTo(102);
  Run(250);
  switcher.SwitchTo(104);
  Run(1000);
  EXPECT_TRUE(host.switches.empty());
  EXPECT_TRUE(switcher.Pending());
  host.blocked = false;
  Run(ProfileSwitch::kBusyRetryMs);
  EXPECT_EQ(host.switches, std::vector<uint32_t>{104});
  EXPECT_EQ(host.applied, std::vector<uint32_t>{104});

  // The apply after the switch waits for another apply as well; it is never dropped.
  host.applyBusy = true;
  switcher.SwitchTo(105);
  Run(1000);
  EXPECT_EQ(host.applied, std::vector<uint32_t>{104});
  host.applyBusy = false;
  Run(ProfileSwitch::kBusyRetryMs);
  EXPECT_EQ(host.applied, (std::vector<uint32_t>{104, 105}));
  EXPECT_FALSE(switcher.Pending());
}

TEST_F(ProfileSwitchTest, WhileTheLightsAreOutTheProfileChangesButNothingIsWritten) {
  host.dark = true;
  switcher.SwitchTo(102);
  Run(5000);
  EXPECT_EQ(host.current, 102u);
  EXPECT_TRUE(host.applied.empty());
  EXPECT_EQ(host.follows, std::vector<bool>{false}) << "answered at once: nothing is written";
  EXPECT_FALSE(switcher.Pending());

  // The lights go out while the switch's apply waits for one that runs: the waiter is told.
  host.dark = false;
  host.applyBusy = true;
  host.dropped = 0;
  switcher.SwitchTo(103);
  EXPECT_EQ(host.follows.back(), true);
  host.dark = true;
  Run(5000);
  EXPECT_EQ(host.dropped, 1);
  EXPECT_TRUE(host.applied.empty());
}

TEST_F(ProfileSwitchTest, RuleProgramInFrontAndBack) {
  UseRules({{"game.exe", 3}});
  switcher.OnForeground("C:\\Games\\Game.EXE");
  Run(ProfileSwitch::kSettleMs - 1);
  EXPECT_TRUE(host.switches.empty());  // not before it has settled
  Run(1);
  EXPECT_EQ(host.switches, std::vector<uint32_t>{103});
  EXPECT_TRUE(switcher.RuleInForce());
  switcher.OnForeground("notepad.exe");
  Run(ProfileSwitch::kSettleMs);
  EXPECT_EQ(host.switches, (std::vector<uint32_t>{103, 101}));  // the profile from before
  EXPECT_EQ(host.applied, (std::vector<uint32_t>{103, 101}));
  EXPECT_FALSE(switcher.RuleInForce());
  // Other programs coming and going change nothing.
  switcher.OnForeground("explorer.exe");
  Run(5000);
  EXPECT_EQ(host.switches.size(), 2u);
}

TEST_F(ProfileSwitchTest, AltTabWithinTheSettlingTimeDoesNotFlicker) {
  UseRules({{"game.exe", 3}});
  switcher.OnForeground("game.exe");
  Run(ProfileSwitch::kSettleMs);
  // Through other windows and back to the game, each for less than the settling time.
  for (const char* program : {"chat.exe", "browser.exe", "game.exe", "chat.exe", "game.exe"}) {
    switcher.OnForeground(program);
    Run(ProfileSwitch::kSettleMs / 3);
  }
  Run(5000);
  EXPECT_EQ(host.switches, std::vector<uint32_t>{103});
  EXPECT_EQ(host.applied, std::vector<uint32_t>{103});
}

TEST_F(ProfileSwitchTest, TwoRulesAndAHandSwitchInBetween) {
  UseRules({{"game.exe", 3}, {"editor.exe", 2}});
  switcher.OnForeground("game.exe");
  Run(ProfileSwitch::kSettleMs);
  switcher.OnForeground("editor.exe");
  Run(ProfileSwitch::kSettleMs);
  EXPECT_EQ(host.switches, (std::vector<uint32_t>{103, 102}));
  // Chosen by hand while a rule is in force: that is what comes back after the rules.
  switcher.SwitchTo(105);
  switcher.OnForeground("notepad.exe");
  Run(ProfileSwitch::kSettleMs);
  EXPECT_EQ(host.switches, (std::vector<uint32_t>{103, 102, 105}));
  EXPECT_EQ(host.current, 105u);
}

TEST_F(ProfileSwitchTest, RuleNamingAProfileThatDoesNotExistIsLoggedOnceAndIgnored) {
  UseRules({{"game.exe", 7}});
  for (int k = 0; k < 3; ++k) {
    switcher.OnForeground("game.exe");
    Run(ProfileSwitch::kSettleMs);
    switcher.OnForeground("notepad.exe");
    Run(ProfileSwitch::kSettleMs);
  }
  EXPECT_TRUE(host.switches.empty());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Profile rule for game.exe names profile 7, which does not exist"});
}

TEST_F(ProfileSwitchTest, NothingHappensWhileSwitchingByProgramIsOff) {
  switcher.SetRules({{"game.exe", 3}});
  switcher.OnForeground("game.exe");
  Run(5000);
  EXPECT_TRUE(host.switches.empty());
  EXPECT_EQ(switcher.ProgramInFront(), "game.exe");  // still known, for a new rule
  // Turned on with the game in front: its rule applies; turned off again: the profile from before.
  switcher.SetByProgram(true);
  Run(ProfileSwitch::kSettleMs);
  EXPECT_EQ(host.current, 103u);
  switcher.SetByProgram(false);
  Run(0);
  EXPECT_EQ(host.switches, (std::vector<uint32_t>{103, 101}));
}

TEST(ProfileRulesTest, ParsesRulesAndRefusesBrokenText) {
  std::vector<ProfileRule> rules;
  std::string problem;
  ASSERT_TRUE(
      ParseProfileRules("; mine\r\n[Rules]\r\n Game.exe = 3\r\n\r\n# evening\r\nvideo.exe=1", &rules, &problem));
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].program, "game.exe");
  EXPECT_EQ(rules[0].profile, 3);
  EXPECT_EQ(rules[1].program, "video.exe");
  const struct {
    const char* text;
    const char* problem;
  } broken[] = {
      {"game.exe", "line 1 is not \"program=profile number\""},
      {"[Rules]\ngame.exe=0", "line 2 is not \"program=profile number\""},
      {"game.exe=three", "line 1 is not \"program=profile number\""},
      {"game.exe=100", "line 1 is not \"program=profile number\""},
      {"C:\\games\\game.exe=2", "line 1 is not \"program=profile number\""},
      {"=2", "line 1 is not \"program=profile number\""},
      {"game.exe=2\n[Rules]", "line 2 is not \"program=profile number\""},
      {"game.exe=2\nGAME.EXE=3", "line 2 names game.exe a second time"},
  };
  for (const auto& b : broken) {
    rules = {{"kept.exe", 1}};
    EXPECT_FALSE(ParseProfileRules(b.text, &rules, &problem)) << b.text;
    EXPECT_EQ(problem, b.problem) << b.text;
    EXPECT_EQ(rules.size(), 1u) << b.text;
  }
}

TEST(ProfileRulesTest, FileRoundTripsAndABrokenFileMeansNoRules) {
  TempDir dir;
  LogCapture log;
  EXPECT_TRUE(LoadProfileRules(dir.Dir()).ok);  // no file: no rules
  std::vector<ProfileRule> rules;
  SetProfileRule(rules, {"game.exe", 2});
  SetProfileRule(rules, {"video.exe", 5});
  SetProfileRule(rules, {"game.exe", 4});
  ASSERT_TRUE(SaveProfileRules(dir.Dir(), rules));
  EXPECT_FALSE(FileExists(dir.Path("profile-rules.ini.tmp")));
  const ProfileRulesFile loaded = LoadProfileRules(dir.Dir());
  ASSERT_TRUE(loaded.ok);
  ASSERT_EQ(loaded.rules.size(), 2u);
  EXPECT_EQ(loaded.rules[0].profile, 4);
  EXPECT_TRUE(RemoveProfileRule(rules, "Video.exe"));
  EXPECT_FALSE(RemoveProfileRule(rules, "video.exe"));
  EXPECT_EQ(rules.size(), 1u);
  EXPECT_TRUE(log.lines().empty());

  for (const std::string& bad :
       {std::string("game.exe=2\nnonsense\n"), std::string(kMaxProfileRulesFileSize + 1, ';')}) {
    dir.Write("profile-rules.ini", bad);
    log.Clear();
    const ProfileRulesFile broken = LoadProfileRules(dir.Dir());
    EXPECT_FALSE(broken.ok);
    EXPECT_TRUE(broken.rules.empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("profile-rules.ini"), std::string::npos);
  }
}

}  // namespace
}  // namespace vundro::test
