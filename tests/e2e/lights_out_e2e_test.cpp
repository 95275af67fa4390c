// Lights out with the real program: the messages Windows sends for a lock, sleep and shut-down,
// sent to the window from this process (they carry no pointer), and vundroctl lights with and
// without the program. Every device goes dark from the bytes it receives, comes back showing
// what it showed before, and nothing stored changes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_harness.h"

// After the harness, which brings windows.h.
#include <wtsapi32.h>

namespace vundro::e2e {
namespace {

using namespace layout;

constexpr DWORD kLightsTimeoutMs = 3 * kTimeoutMs;

// One device of each family that writes the lighting through a driver of its own.
constexpr const char* kDevices =
    "[Device1]\nDefinition=Dev\\ms\\VM200\\VM200.ini\n"
    "[Device2]\nDefinition=Dev\\ms\\QRNM2207\\QRNM2207.ini\n"
    "[Device3]\nDefinition=Dev\\kb\\VK61\\VK61.ini\n"
    "[Device4]\nDefinition=Dev\\fan\\VF120\\VF120.ini\n"
    "[Device5]\nDefinition=Dev\\kb\\VK100\\VK100.ini\n"
    "[Device6]\nDefinition=Dev\\ms\\VW500\\VW500.ini\nPlugged=0\n";

// The state lines without the counts that move on by themselves (the fan's keep-alive reports)
// and the counts of writes (a dark write and a return are two more).
std::vector<std::string> Lighting(const std::string& state) {
  std::vector<std::string> lines;
  std::istringstream in(state);
  for (std::string line; std::getline(in, line);) {
    for (const char* counter : {" keep-alive reports", " settings blocks written", " writes)"}) {
      const size_t at = line.find(counter);
      if (at == std::string::npos) continue;
      size_t from = line.find_last_of(",(", at);
      if (from != std::string::npos) line.erase(from, at + std::strlen(counter) - from);
    }
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

bool Dark(const std::string& line) { return line.size() >= 6 && line.compare(line.size() - 6, 6, ", dark") == 0; }

// Every device plugged in is dark.
bool AllDark(const std::string& state) {
  const std::vector<std::string> lines = Lighting(state);
  if (lines.empty()) return false;
  for (const std::string& line : lines)
    if (line.find("] unplugged:") == std::string::npos && !Dark(line)) return false;
  return true;
}

// The state line of the device with this name.
std::string LineOf(const std::string& state, const std::string& name) {
  for (const std::string& line : Lighting(state))
    if (line.find(name + " [") != std::string::npos) return line;
  return {};
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class LightsOutE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(run.RemoveFromProgram("Dev/kb/VK80"));
    run.WriteEmulation(kDevices);
    fs::create_directories(run.AppDataDir());
    std::ofstream(run.AppDataDir() / "options.ini")
        << "[Options]\nDarkWhenLocked=1\nDarkWhenAsleep=1\nDarkAtShutdown=1\n";
  }
  // The program up with every device written once with the window's choice.
  void StartAndApply() {
    ASSERT_TRUE(run.Start());
    main = run.WaitForWindow();
    ASSERT_NE(main, nullptr) << run.Diagnosis();
    ASSERT_TRUE(run.WaitForLog("ApplyThread Start")) << run.Diagnosis();
    ASSERT_TRUE(WaitUntil([&] { return DeviceIcons(main).size() == 5; }, kLightsTimeoutMs)) << run.Diagnosis();
    ASSERT_TRUE(ChooseMode(run, main, 2));
    ASSERT_TRUE(PressAndWaitForProgress(run, main, kApply)) << run.Diagnosis();
    lit = Lighting(run.State());
    // The apply saves the profiles once it has ended.
    ASSERT_TRUE(WaitUntil([&] { return !(stored = run.ReadAppData("pro.dct")).empty(); })) << run.Diagnosis();
    ASSERT_FALSE(AllDark(run.State())) << run.State();
  }
  bool LitAgain() const {
    return WaitUntil([&] { return Lighting(run.State()) == lit; }, kLightsTimeoutMs);
  }
  std::string Vundroctl(const std::wstring& arguments, DWORD* code) {
    std::string output;
    *code = run.RunFromFolder(L"vundroctl.exe", arguments, &output);
    return output;
  }

  ProgramRun run;
  HWND main = nullptr;
  std::vector<std::string> lit;
  std::string stored;
};

// Locked, then asleep (the window answers the suspend notice once the devices are dark), then
// awake and unlocked: one dark, one return, and the profiles as they were.
TEST_F(LightsOutE2eTest, LockAndSleepPutTheLightsOutUntilTheUserIsBack) {
  StartAndApply();
  if (HasFatalFailure()) return;
  SendMessageW(main, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
  EXPECT_TRUE(WaitUntil([&] { return AllDark(run.State()); }, kLightsTimeoutMs)) << run.State();
  EXPECT_EQ(SendMessageW(main, WM_POWERBROADCAST, PBT_APMSUSPEND, 0), TRUE);
  SendMessageW(main, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
  // Still locked: still dark.
  EXPECT_TRUE(run.WaitForLog("Resume, event 18")) << run.Diagnosis();
  EXPECT_TRUE(AllDark(run.State())) << run.State();
  SendMessageW(main, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0);
  EXPECT_TRUE(LitAgain()) << run.State();
  EXPECT_EQ(run.ReadAppData("pro.dct"), stored);
  EXPECT_TRUE(Responds(main));
}

// Sleep alone: the devices are dark when the window has answered the suspend notice (the
// answer waits for them, up to its deadline), and the wake-up brings the lighting back
// although "Restore lighting after sleep" is off.
TEST_F(LightsOutE2eTest, SleepIsDarkBeforeTheNoticeIsAnswered) {
  StartAndApply();
  if (HasFatalFailure()) return;
  EXPECT_EQ(SendMessageW(main, WM_POWERBROADCAST, PBT_APMSUSPEND, 0), TRUE);
  EXPECT_TRUE(AllDark(run.State())) << run.State();
  SendMessageW(main, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
  EXPECT_TRUE(LitAgain()) << run.State();
  EXPECT_EQ(run.ReadAppData("pro.dct"), stored);
}

// Shut-down: dark before the query is answered; a shut-down called off brings the lighting back.
TEST_F(LightsOutE2eTest, ShutDownIsDarkAndACancelledOneComesBack) {
  StartAndApply();
  if (HasFatalFailure()) return;
  SendMessageW(main, WM_QUERYENDSESSION, 0, 0);
  EXPECT_TRUE(AllDark(run.State())) << run.State();
  SendMessageW(main, WM_ENDSESSION, FALSE, 0);
  EXPECT_TRUE(LitAgain()) << run.State();
  EXPECT_EQ(run.ReadAppData("pro.dct"), stored);
}

// The program ended while the lights are out: nothing stored changed, and the next start at
// log-on brings the lighting back although the restore switch is off.
TEST_F(LightsOutE2eTest, AfterAKillWhileDarkTheNextStartBringsTheLightingBack) {
  StartAndApply();
  if (HasFatalFailure()) return;
  SendMessageW(main, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
  ASSERT_TRUE(WaitUntil([&] { return AllDark(run.State()); }, kLightsTimeoutMs)) << run.State();
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(run.AppDataDir() / "lights-out.mark"); })) << run.Diagnosis();
  run.Kill();
  run.Stop();  // lets go of the ended process, so that the run can start again
  EXPECT_EQ(run.ReadAppData("pro.dct"), stored);
  ASSERT_TRUE(run.Start({L"--tray"}));
  EXPECT_TRUE(run.WaitForLog("Lights out when the program last ended")) << run.Diagnosis();
  EXPECT_TRUE(LitAgain()) << run.State();
  EXPECT_FALSE(fs::exists(run.AppDataDir() / "lights-out.mark"));
}

// A device plugged in while the lights are out is written its dark, not the profile; after the
// return it shows the lighting like the others.
TEST_F(LightsOutE2eTest, ADevicePluggedInWhileDarkStaysDark) {
  StartAndApply();
  if (HasFatalFailure()) return;
  SendMessageW(main, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
  ASSERT_TRUE(WaitUntil([&] { return AllDark(run.State()); }, kLightsTimeoutMs)) << run.State();
  ASSERT_TRUE(run.Plug("Device6"));
  ASSERT_TRUE(WaitUntil([&] { return DeviceIcons(main).size() == 6; }, kLightsTimeoutMs)) << run.Diagnosis();
  EXPECT_TRUE(WaitUntil([&] { return Dark(LineOf(run.State(), "Vundro Air VW500")); }, kLightsTimeoutMs))
      << run.State();
  EXPECT_TRUE(AllDark(run.State())) << run.State();
  SendMessageW(main, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0);
  EXPECT_TRUE(WaitUntil([&] { return !Dark(LineOf(run.State(), "Vundro Air VW500")); }, kLightsTimeoutMs))
      << run.State();
  EXPECT_TRUE(
      WaitUntil([&] { return LineOf(run.State(), "QRNM2207") == LineOf(Join(lit), "QRNM2207"); }, kLightsTimeoutMs))
      << run.State();
}

// vundroctl lights off and on through the running program, then by itself.
TEST_F(LightsOutE2eTest, VundroctlPutsTheLightsOutAndOn) {
  StartAndApply();
  if (HasFatalFailure()) return;
  DWORD code = 0;
  // Each answer comes once the devices are written, and says how many.
  std::string output = Vundroctl(L"lights off", &code);
  EXPECT_EQ(code, 0u) << output;
  EXPECT_TRUE(AllDark(run.State())) << run.State();
  EXPECT_NE(output.find("devices dark"), std::string::npos) << output;
  output = Vundroctl(L"lights on", &code);
  EXPECT_EQ(code, 0u) << output;
  EXPECT_EQ(Lighting(run.State()), lit) << output;
  output = Vundroctl(L"lights dim", &code);
  EXPECT_EQ(code, 2u) << output;
  run.Stop();

  const std::wstring emulate = L" --emulate \"" + run.EmulationFile().wstring() + L"\"";
  output = Vundroctl(L"lights off" + emulate, &code);
  EXPECT_EQ(code, 0u) << output;
  EXPECT_TRUE(AllDark(run.State())) << run.State();
  output = Vundroctl(L"lights on" + emulate, &code);
  EXPECT_EQ(code, 0u) << output;
  EXPECT_TRUE(LitAgain()) << run.State();
  EXPECT_EQ(run.ReadAppData("pro.dct"), stored);
}

}  // namespace
}  // namespace vundro::e2e
