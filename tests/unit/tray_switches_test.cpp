// The tray menu's switches: options.ini in the application-data folder and the log-on entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/texts.h"
#include "base/user_options.h"
#include "log_capture.h"
#include "mainwnd/start_with_windows.h"
#include "mainwnd/tray_switches.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "test_support.h"

namespace vundro::test {
namespace {

// Every switch off, as a user who turned them all off has them.
UserOptions AllOff() {
  UserOptions options;
  for (const UserOptionKey& k : kUserOptionKeys) options.*k.option = false;
  return options;
}

// A switch the file does not name has its default: off, but apply on arrival on (a new user's
// devices get the lighting when plugged in). A value the file has but that is not 1 is off.
TEST(UserOptionsTest, MissingOrBrokenFilesGiveTheDefaults) {
  TempDir dir;
  LogCapture log;
  const struct {
    const char* content;  // null: no file
    bool arrival;
  } cases[] = {{nullptr, true},
               {"", true},
               {"\xff\xfe\x00garbage", true},
               {"[Options]\nRestoreAfterSleep=yes\nApplyOnArrival=2\n", false},
               {"[Options]\nApplyOnArrival=0\n", false},
               {"[Other]\nRestoreAfterSleep=1\nApplyOnArrival=0\n", true}};
  for (const auto& c : cases) {
    std::filesystem::remove(dir.Path(kOptionsFileName));
    if (c.content) dir.Write(kOptionsFileName, c.content);
    const UserOptions options = LoadUserOptions(dir.Dir());
    for (const UserOptionKey& k : kUserOptionKeys)
      EXPECT_EQ(options.*k.option, k.option == &UserOptions::applyOnArrival && c.arrival)
          << k.key << ": " << (c.content ? c.content : "no file");
  }
}

// The log a standard user can ask for: Debug under [Diagnostics], 0 to 2, nothing else.
TEST(UserOptionsTest, TheDiagnosticsLevelIsReadFromItsOwnSection) {
  TempDir dir;
  LogCapture log;
  const struct {
    const char* content;  // null: no file
    int level;
  } cases[] = {{nullptr, 0},
               {"[Diagnostics]\r\nDebug=2\r\n", 2},
               {"[Options]\nApplyOnArrival=0\n[diagnostics]\nDebug=1\n", 1},
               {"[Diagnostics]\nDebug=3\n", 0},
               {"[Diagnostics]\nDebug=-1\n", 0},
               {"[Options]\nDebug=2\n", 0}};
  for (const auto& c : cases) {
    std::filesystem::remove(dir.Path(kOptionsFileName));
    if (c.content) dir.Write(kOptionsFileName, c.content);
    EXPECT_EQ(LoadDiagnosticsLevel(dir.Dir()), c.level) << (c.content ? c.content : "no file");
  }
  // Kept when the program writes its own sections.
  dir.Write(kOptionsFileName, "[Diagnostics]\r\nDebug=2\r\n");
  ASSERT_TRUE(SaveUserOptions(dir.Dir(), AllOff()));
  EXPECT_EQ(LoadDiagnosticsLevel(dir.Dir()), 2);
}

TEST(UserOptionsTest, OnlyTheValueTheProgramWritesIsOn) {
  TempDir dir;
  LogCapture log;
  const struct {
    const char* value;
    bool on;
  } cases[] = {{"1", true},           {" 1 ", true}, {"0", false},  {"0x1", false}, {"1.0", false},
               {"4294967297", false}, {"01", false}, {"+1", false}, {"1x", false},  {"-4294967295", false},
               {"true", false},       {"", false},   {"10", false}};
  for (const auto& c : cases) {
    for (const UserOptionKey& k : kUserOptionKeys) {
      dir.Write(kOptionsFileName, std::string("[Options]\r\n") + k.key + "=" + c.value + "\r\n");
      const UserOptions options = LoadUserOptions(dir.Dir());
      EXPECT_EQ(options.*k.option, c.on) << k.key << "=" << c.value;
      for (const UserOptionKey& other : kUserOptionKeys) {
        if (other.option == k.option) continue;
        EXPECT_EQ(options.*other.option, UserOptions{}.*other.option) << other.key << " from " << k.key;
      }
    }
  }
}

TEST(UserOptionsTest, SavedSwitchesComeBackAndNoTemporaryFileStays) {
  TempDir dir;
  LogCapture log;
  // Every switch alone, all of them, and none.
  std::vector<UserOptions> sets;
  for (const UserOptionKey& k : kUserOptionKeys) {
    UserOptions one = AllOff();
    one.*k.option = true;
    sets.push_back(one);
  }
  UserOptions all;
  for (const UserOptionKey& k : kUserOptionKeys) all.*k.option = true;
  sets.push_back(all);
  sets.push_back(AllOff());
  for (const UserOptions& options : sets) {
    ASSERT_TRUE(SaveUserOptions(dir.Dir(), options));
    const UserOptions back = LoadUserOptions(dir.Dir());
    for (const UserOptionKey& k : kUserOptionKeys) EXPECT_EQ(back.*k.option, options.*k.option) << k.key;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path(std::string(kOptionsFileName) + ".tmp")));
}

TEST(UserOptionsTest, AFolderThatCannotBeWrittenKeepsTheOldFile) {
  TempDir dir;
  LogCapture log;
  UserOptions on;
  on.restoreAfterSleep = true;
  ASSERT_TRUE(SaveUserOptions(dir.Dir(), on));
  EXPECT_FALSE(SaveUserOptions(dir.Dir() + "missing" + kPathSep, UserOptions{}));
  EXPECT_TRUE(LoadUserOptions(dir.Dir()).restoreAfterSleep);
}

// Each switch of options.ini turns over its own key and no other, and back.
TEST(TraySwitchTest, EachSwitchTurnsOverItsOwnOption) {
  TempDir dir;
  LogCapture log;
  const struct {
    TraySwitch which;
    bool UserOptions::*option;
  } cases[] = {{TraySwitch::kRestoreAfterSleep, &UserOptions::restoreAfterSleep},
               {TraySwitch::kApplyOnArrival, &UserOptions::applyOnArrival},
               {TraySwitch::kDarkWhenScreenOff, &UserOptions::darkWhenScreenOff},
               {TraySwitch::kDarkWhenLocked, &UserOptions::darkWhenLocked},
               {TraySwitch::kDarkWhenAsleep, &UserOptions::darkWhenAsleep},
               {TraySwitch::kDarkAtShutdown, &UserOptions::darkAtShutdown},
               {TraySwitch::kSwitchProfileByProgram, &UserOptions::switchProfileByProgram}};
  for (const auto& c : cases) {
    UserOptions options = AllOff();
    ASSERT_TRUE(FlipTraySwitch(c.which, options, dir.Dir(), "", 0));
    const UserOptions stored = LoadUserOptions(dir.Dir());
    for (const UserOptionKey& k : kUserOptionKeys) {
      EXPECT_EQ(options.*k.option, k.option == c.option) << k.key;
      EXPECT_EQ(stored.*k.option, k.option == c.option) << k.key;
    }
    ASSERT_TRUE(FlipTraySwitch(c.which, options, dir.Dir(), "", 0));
    EXPECT_FALSE(LoadUserOptions(dir.Dir()).*c.option);
  }
}

// What the menu shows is what was stored: a switch that cannot be saved keeps its old state,
// and the user hears of it.
TEST(TraySwitchTest, ASwitchThatCannotBeSavedStaysAsItWasAndTheUserIsTold) {
  TempDir dir;
  LogCapture log;
  RecordingUi ui;
  ScopedUi useUi(ui);
  const WindowHandle owner = 77;
  UserOptions options = AllOff();
  ASSERT_TRUE(FlipTraySwitch(TraySwitch::kRestoreAfterSleep, options, dir.Dir(), "", owner));
  EXPECT_TRUE(options.restoreAfterSleep);
  EXPECT_TRUE(LoadUserOptions(dir.Dir()).restoreAfterSleep);
  EXPECT_TRUE(ui.Calls().empty());

  // The file can no longer be replaced: its temporary name is taken by a folder.
  std::filesystem::create_directory(dir.Path(std::string(kOptionsFileName) + ".tmp"));
  // The language's text, and a built-in one for a language file without it.
  for (const auto& [which, text] :
       {std::pair{TraySwitch::kRestoreAfterSleep, "Nicht gespeichert."}, std::pair{TraySwitch::kApplyOnArrival, ""}}) {
    tc_tray_failed = text;
    ui.Clear();
    EXPECT_FALSE(FlipTraySwitch(which, options, dir.Dir(), "", owner));
    EXPECT_TRUE(options.restoreAfterSleep);
    EXPECT_FALSE(options.applyOnArrival);
    const auto calls = ui.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, "info");
    EXPECT_EQ(calls[0].text, *text ? text : "This setting could not be saved, so it stays as it was.");
    EXPECT_EQ(calls[0].window, owner);
  }
  EXPECT_EQ(log.lines().back(), "Apply on arrival on not saved, unchanged");
  const UserOptions stored = LoadUserOptions(dir.Dir());
  EXPECT_TRUE(stored.restoreAfterSleep);
  EXPECT_FALSE(stored.applyOnArrival);
}

TEST(TraySwitchTest, StartWithWindowsThatCannotBeSetIsToldAndLeftAsItWas) {
  LogCapture log;
  RecordingUi ui;
  ScopedUi useUi(ui);
  UserOptions options = AllOff();
  const std::string program = "C:\\Tools\\VundroSync.exe";
  ASSERT_TRUE(FlipTraySwitch(TraySwitch::kStartWithWindows, options, "", program, 0));
  EXPECT_TRUE(IsStartWithWindowsOn(program));
  ASSERT_TRUE(FlipTraySwitch(TraySwitch::kStartWithWindows, options, "", program, 0));
  EXPECT_FALSE(IsStartWithWindowsOn(program));
  EXPECT_TRUE(ui.Calls().empty());
  // Without the program's own path there is nothing to start.
  EXPECT_FALSE(FlipTraySwitch(TraySwitch::kStartWithWindows, options, "", "", 0));
  EXPECT_FALSE(GetLogonEntry(kLogonEntryName));
  EXPECT_EQ(ui.Calls().size(), 1u);
  EXPECT_FALSE(options.restoreAfterSleep || options.applyOnArrival);
}

class StartWithWindowsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    RemoveLogonEntry(kLogonEntryName);
    RemoveLogonEntry(kLogonEntryName, LogonScope::kMachine);
  }
  LogCapture log;
  const std::string program = "C:\\Program Files\\Vundro Sync\\VundroSync.exe";
};

TEST_F(StartWithWindowsTest, TheEntryStartsThisProgramInTheTray) {
  EXPECT_FALSE(IsStartWithWindowsOn(program));
  ASSERT_TRUE(SetStartWithWindows(true, program));
  EXPECT_EQ(GetLogonEntry("Vundro Sync"), "\"C:\\Program Files\\Vundro Sync\\VundroSync.exe\" --tray");
  EXPECT_TRUE(IsStartWithWindowsOn(program));
  EXPECT_TRUE(IsStartWithWindowsOn("c:\\program files\\vundro sync\\vundrosync.exe"));
  ASSERT_TRUE(SetStartWithWindows(false, program));
  EXPECT_FALSE(GetLogonEntry("Vundro Sync"));
  EXPECT_TRUE(SetStartWithWindows(false, program)) << "removing a missing entry is done";
}

// The installer's entry for every user counts as on; turning on adds no second start, turning
// off removes both.
TEST_F(StartWithWindowsTest, TheMachineEntryOfTheInstallerCountsAndIsNotDoubled) {
  const std::string command = "\"C:\\Program Files\\Vundro Sync\\VundroSync.exe\" --tray";
  SetLogonEntry(kLogonEntryName, command, LogonScope::kMachine);
  EXPECT_TRUE(IsStartWithWindowsOn(program));
  ASSERT_TRUE(SetStartWithWindows(true, program));
  EXPECT_FALSE(GetLogonEntry(kLogonEntryName)) << "started twice at log-on";
  ASSERT_TRUE(SetStartWithWindows(false, program));
  EXPECT_FALSE(GetLogonEntry(kLogonEntryName, LogonScope::kMachine));
  EXPECT_FALSE(IsStartWithWindowsOn(program));
  // Another copy's machine entry is left alone.
  SetLogonEntry(kLogonEntryName, "\"D:\\Old\\VundroSync.exe\" --tray", LogonScope::kMachine);
  ASSERT_TRUE(SetStartWithWindows(false, program));
  EXPECT_TRUE(GetLogonEntry(kLogonEntryName, LogonScope::kMachine));
}

TEST_F(StartWithWindowsTest, AnEntryForAnotherCopyShowsNoCheck) {
  for (const char* other : {"\"D:\\Old\\VundroSync.exe\" --tray", "D:\\Old\\VundroSync.exe --tray", "\"unclosed", "",
                            "\"C:\\Program Files\\Vundro Sync\\VundroSync.exe.bak\" --tray"}) {
    SetLogonEntry(kLogonEntryName, other);
    EXPECT_FALSE(IsStartWithWindowsOn(program)) << other;
  }
  SetLogonEntry(kLogonEntryName, "C:\\Tools\\VundroSync.exe --tray");
  EXPECT_TRUE(IsStartWithWindowsOn("C:\\Tools\\VundroSync.exe")) << "an unquoted path without blanks";
}

}  // namespace
}  // namespace vundro::test
