// The lighting kept right without being asked, in the real program: after a resume, on plug-in,
// from the log-on entry with --tray, and from vundroctl with and without the program running.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_harness.h"
#include "e2e/family_expectations.h"

namespace vundro::e2e {
namespace {

constexpr UINT kTrayResume = 0x6002, kTrayArrival = 0x6003, kTrayAutostart = 0x6004;
constexpr DWORD kApplyTimeoutMs = 3 * kTimeoutMs;

// Two devices at start, two to plug in; the JX keyboard's definition is taken out (it is always
// found and takes no lighting).
constexpr const char* kDevices =
    "[Device1]\nDefinition=Dev\\kb\\VK61\\VK61.ini\n"
    "[Device2]\nDefinition=Dev\\ms\\QRNM2207\\QRNM2207.ini\n"
    "[Device3]\nDefinition=Dev\\headset\\VH70\\VH70.ini\nPlugged=0\n"
    "[Device4]\nDefinition=Dev\\kb\\VK100\\VK100.ini\nPlugged=0\n";

std::optional<std::wstring> RunValue() {
  wchar_t buf[1024] = {};
  DWORD bytes = sizeof buf - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Vundro Sync",
                   RRF_RT_REG_SZ, nullptr, buf, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(buf);
}

class AutoApplyE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(run.RemoveFromProgram("Dev/kb/VK80"));
    run.WriteEmulation(kDevices);
    atStart = {Definition("kb/VK61/VK61.ini"), Definition("ms/QRNM2207/QRNM2207.ini")};
  }
  void TearDown() override {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Vundro Sync");
  }

  DefinitionFile Definition(const char* file) const { return DefinitionFile(run.Folder() / "Dev" / file); }
  void WriteOptions(bool resume, bool arrival) {
    fs::create_directories(run.AppDataDir());
    std::ofstream(run.AppDataDir() / "options.ini")
        << "[Options]\nRestoreAfterSleep=" << resume << "\nApplyOnArrival=" << arrival << "\n";
  }
  void StartAndWait(const std::vector<std::wstring>& arguments = {}) {
    ASSERT_TRUE(run.Start(arguments));
    main = arguments.empty() ? run.WaitForWindow() : nullptr;
    ASSERT_TRUE(run.WaitForLog("ApplyThread Start")) << run.Diagnosis();
    if (!main) main = run.MainWindow(false);
    ASSERT_NE(main, nullptr) << run.Diagnosis();
  }
  // What differs from the choice on the devices, once nothing does or the time is up.
  std::string WaitForDevices(const std::vector<DefinitionFile>& devices, const SharedChoice& choice,
                             DWORD timeoutMs = kApplyTimeoutMs) const {
    std::string problems;
    WaitUntil(
        [&] {
          problems.clear();
          for (const DefinitionFile& d : devices) problems += Mismatch(ExpectedAfterApply(d, choice), run.State());
          return problems.empty();
        },
        timeoutMs);
    return problems;
  }
  // Runs the program folder's vundroctl.exe with the run's cfg.ini; its exit code, its output
  // in output.
  DWORD Vundroctl(const std::wstring& arguments, std::string* output = nullptr) {
    return RunFromFolder(L"vundroctl.exe", arguments, output);
  }
  DWORD RunFromFolder(const std::wstring& program, const std::wstring& arguments, std::string* output = nullptr) {
    return run.RunFromFolder(program, arguments, output);
  }
  std::wstring EmulationArgument() const { return L"--emulate \"" + run.EmulationFile().wstring() + L"\""; }

  ProgramRun run;
  HWND main = nullptr;
  std::vector<DefinitionFile> atStart;
  const SharedChoice stored{0};  // the profiles' defaults: mode 0
};

TEST_F(AutoApplyE2eTest, AResumeGivesResetDevicesTheStoredChoice) {
  WriteOptions(true, false);
  StartAndWait();
  // Nothing was applied yet: the devices show what they show from the factory.
  ASSERT_FALSE(WaitForDevices(atStart, stored, 0).empty());
  PostMessageW(main, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
  PostMessageW(main, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
  EXPECT_EQ(WaitForDevices(atStart, stored), "") << run.Diagnosis();
  // Sleep again: the devices lose their lighting, the resume brings it back.
  ASSERT_TRUE(run.Reset("Device1"));
  ASSERT_TRUE(run.Reset("Device2"));
  ASSERT_TRUE(WaitUntil([&] { return !WaitForDevices(atStart, stored, 0).empty(); })) << "the reset changed nothing";
  PostMessageW(main, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
  EXPECT_EQ(WaitForDevices(atStart, stored), "") << run.Diagnosis();
}

TEST_F(AutoApplyE2eTest, AResumeWithTheSwitchOffChangesNothing) {
  StartAndWait();
  PostMessageW(main, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
  ASSERT_TRUE(run.WaitForLog("Resume, event 18")) << run.Diagnosis();
  // Longer than an apply after resume waits for the devices to settle.
  EXPECT_FALSE(WaitUntil([&] { return WaitForDevices(atStart, stored, 0).empty(); }, 4000)) << run.State();
}

// A new user (no options.ini): apply on arrival is on.
TEST_F(AutoApplyE2eTest, PluggedInDevicesGetTheCurrentLighting) {
  run.AsNewUser();
  StartAndWait();
  ASSERT_TRUE(run.Plug("Device3"));
  ASSERT_TRUE(run.Plug("Device4"));
  const std::vector<DefinitionFile> plugged = {Definition("headset/VH70/VH70.ini"), Definition("kb/VK100/VK100.ini")};
  EXPECT_EQ(WaitForDevices(plugged, stored), "") << run.Diagnosis();
  EXPECT_FALSE(WaitForDevices(atStart, stored, 0).empty()) << "the devices present at start were written too";
}

TEST_F(AutoApplyE2eTest, TheTraySwitchesWriteOptionsAndTheLogonEntry) {
  StartAndWait();
  PostMessageW(main, WM_COMMAND, kTrayResume, 0);
  PostMessageW(main, WM_COMMAND, kTrayArrival, 0);
  ASSERT_TRUE(WaitUntil([&] { return run.ReadAppData("options.ini").find("ApplyOnArrival=1") != std::string::npos; }));
  EXPECT_NE(run.ReadAppData("options.ini").find("RestoreAfterSleep=1"), std::string::npos);

  PostMessageW(main, WM_COMMAND, kTrayAutostart, 0);
  ASSERT_TRUE(WaitUntil([] { return RunValue().has_value(); })) << run.Diagnosis();
  EXPECT_EQ(*RunValue(), L"\"" + (run.Folder() / "VundroSync.exe").wstring() + L"\" --tray");
  PostMessageW(main, WM_COMMAND, kTrayAutostart, 0);
  EXPECT_TRUE(WaitUntil([] { return !RunValue().has_value(); }));
}

TEST_F(AutoApplyE2eTest, ATraySwitchThatCannotBeSavedSaysSoAndStaysOff) {
  WriteOptions(false, false);
  fs::create_directories(run.AppDataDir() / "options.ini.tmp");  // the file cannot be replaced
  StartAndWait();
  PostMessageW(main, WM_COMMAND, kTrayResume, 0);
  std::wstring text;
  ASSERT_TRUE(run.AnswerMessage(kMessageDialogTitle, L"OK", &text)) << run.Diagnosis();
  EXPECT_EQ(text, L"This setting could not be saved, so it stays as it was.");
  EXPECT_TRUE(run.WaitForLog("Restore after sleep on not saved, unchanged")) << run.Diagnosis();
  EXPECT_NE(run.ReadAppData("options.ini").find("RestoreAfterSleep=0"), std::string::npos);
  // Still off in the running program: a resume changes nothing.
  PostMessageW(main, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
  ASSERT_TRUE(run.WaitForLog("Resume, event 18")) << run.Diagnosis();
  EXPECT_FALSE(WaitUntil([&] { return WaitForDevices(atStart, stored, 0).empty(); }, 4000)) << run.State();
}

TEST_F(AutoApplyE2eTest, AStartWithTrayShowsNoWindowATrayIconAndAppliesWithTheSwitchOn) {
  run.SetConfig("TrayIcon", "2");  // no tray icon of its own
  WriteOptions(true, false);
  StartAndWait({L"--tray"});
  EXPECT_TRUE(WaitUntil([&] { return HasTrayIcon(main); })) << run.Diagnosis();
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_EQ(WaitForDevices(atStart, stored), "") << run.Diagnosis();
  EXPECT_FALSE(IsWindowVisible(main));
}

TEST_F(AutoApplyE2eTest, VundroctlAppliesWithoutTheProgramAndRefusesBadArguments) {
  const SharedChoice green{1, 1, 2, 0x00FF00};
  std::string output;
  for (const wchar_t* bad : {L"--mode 5", L"--colour 00ff0", L"--brightness 3", L"--speed", L"--size 2"}) {
    EXPECT_EQ(Vundroctl(std::wstring(L"apply ") + bad + L" " + EmulationArgument(), &output), 2u) << output;
    EXPECT_EQ(run.State(), "") << "a bad argument started the devices";
    EXPECT_EQ(run.ReadAppData("pro.dct"), "") << "a bad argument touched the profiles";
  }
  // An unknown command is named before the usage.
  EXPECT_EQ(Vundroctl(L"frobnicate", &output), 2u) << output;
  EXPECT_EQ(output.rfind("vundroctl: unknown command 'frobnicate'", 0), 0u) << output;
  EXPECT_NE(output.find("usage: vundroctl <command>"), std::string::npos) << output;
  ASSERT_EQ(Vundroctl(L"apply --mode 1 --colour 00ff00 --brightness 2 " + EmulationArgument(), &output), 0u) << output;
  EXPECT_EQ(WaitForDevices(atStart, green, 0), "") << output;
  // The program, started next, shows what vundroctl stored.
  const auto profile = StoredProfile::Load(run.AppDataDir());
  ASSERT_TRUE(profile) << output;
  EXPECT_EQ(profile->syncChoice(), 1);
  EXPECT_EQ(profile->sync(1).colour, 0x00FF00u);
  EXPECT_EQ(profile->sync(1).brightness, 2);

  ASSERT_EQ(Vundroctl(L"devices " + EmulationArgument(), &output), 0u);
  EXPECT_NE(output.find("Vundro Strike VK61\tSonix keyboard\t3A2D:3010\tlighting yes"), std::string::npos) << output;
}

// A colour none of the swatches has, set by vundroctl while the window runs: the devices get it
// and the window shows it in its custom choice, with no swatch marked.
TEST_F(AutoApplyE2eTest, AColourFromVundroctlShowsInTheWindow) {
  StartAndWait();
  std::string output;
  ASSERT_EQ(Vundroctl(L"apply --mode 2 --colour 123456 " + EmulationArgument(), &output), 0u) << output;
  EXPECT_EQ(WaitForDevices(atStart, SharedChoice{2, 1, 2, 0x563412}), "") << output << "\n" << run.State();
  EXPECT_TRUE(WaitUntil([&] { return CustomColourShown(main, 0x563412); })) << output;
}

// The demo's own devices, as a user would try it: each holds what the window's Apply gives it.
TEST_F(AutoApplyE2eTest, VundroctlSetsTheDemoDevicesAsTheWindowWould) {
  run.WriteEmulation(ReadShared(run.Folder() / "demo" / "emulation.ini"));
  std::string output;
  ASSERT_EQ(Vundroctl(L"apply --mode 1 --colour 00ff00 --brightness 2 " + EmulationArgument(), &output), 0u) << output;
  const std::vector<DefinitionFile> demo = {Definition("ms/VM200/VM200.ini"), Definition("ms/VW500/VW500.ini"),
                                            Definition("ms/QRNM2207/QRNM2207.ini"), Definition("kb/VK61/VK61.ini")};
  EXPECT_EQ(WaitForDevices(demo, SharedChoice{1, 1, 2, 0x00FF00}, 0), "") << output << "\n" << run.State();
}

// The demo as a new user tried it: seven models in the profile, the headset unplugged again,
// then the second MS2 model plugged in. It takes the headset's block, never the block of the
// MS2 mouse that is attached, so every apply still writes that mouse.
TEST_F(AutoApplyE2eTest, APluggedInModelNeverTakesTheBlockOfAnAttachedDevice) {
  run.WriteEmulation(ReadShared(run.Folder() / "demo" / "emulation.ini"));
  StartAndWait();
  const auto found = [&](int n) {
    return WaitUntil(
        [&] {
          const auto log = run.Log();
          return std::count(log.begin(), log.end(), "OnDeviceIN: Find device success") >= n;
        },
        kApplyTimeoutMs);
  };
  ASSERT_TRUE(found(1)) << "the fan did not arrive\n" << run.Diagnosis();
  ASSERT_TRUE(run.Plug("Device6"));  // the headset
  ASSERT_TRUE(found(2)) << run.Diagnosis();
  ASSERT_TRUE(run.Plug("Device7"));  // the Wismicro keyboard: seven models in the profile
  ASSERT_TRUE(found(3)) << run.Diagnosis();
  ASSERT_TRUE(run.Unplug("Device6"));
  ASSERT_TRUE(run.WaitForLog("Device OUT")) << run.Diagnosis();
  ASSERT_TRUE(run.Plug("Device8"));  // QRNM2206
  ASSERT_TRUE(found(4)) << run.Diagnosis();

  // Every device is written: the MS2 mouse takes the choice. (The newcomer has no place left in
  // the row, so it is written with its own block as it stands.)
  std::string output;
  EXPECT_EQ(Vundroctl(L"apply --mode 1 --colour 00ff00 --brightness 2 " + EmulationArgument(), &output), 0u)
      << output << run.Diagnosis();
  EXPECT_EQ(WaitForDevices({Definition("ms/QRNM2207/QRNM2207.ini")}, SharedChoice{1, 1, 2, 0x00FF00}, 0), "");
  // Stored, both MS2 models keep a block of their own for the next start.
  run.Stop();
  const auto profile = StoredProfile::Load(run.AppDataDir());
  ASSERT_TRUE(profile);
  EXPECT_TRUE(profile->HasDevice(0x3A2D, 0x2207));
  EXPECT_TRUE(profile->HasDevice(0x3A2D, 0x2206));
}

TEST_F(AutoApplyE2eTest, VundroctlHandsTheChoiceToTheRunningProgram) {
  StartAndWait();
  const SharedChoice green{1, 1, 2, 0x00FF00};
  std::string output;
  ASSERT_EQ(Vundroctl(L"apply --mode 1 --colour 00ff00 --brightness 2 " + EmulationArgument(), &output), 0u)
      << output << run.Diagnosis();
  EXPECT_NE(output.find("lighting applied to 2 devices"), std::string::npos) << output;
  EXPECT_EQ(WaitForDevices(atStart, green, 0), "") << "the program's devices hold it when vundroctl returns";
  EXPECT_TRUE(WaitUntil([&] { return SelectionBarUnder(main, 3); })) << "the window shows the green swatch";
  EXPECT_EQ(Vundroctl(L"apply --mode 9", &output), 2u);
  EXPECT_TRUE(run.Running());
}

// While the program runs it alone talks to the devices: vundroctl devices lists what the program
// has found, and neither it nor a second start of the program touches the emulation's files.
TEST_F(AutoApplyE2eTest, VundroctlDevicesAndASecondStartLeaveTheRunningProgramsDevicesAlone) {
  StartAndWait();
  const SharedChoice green{1, 1, 2, 0x00FF00};
  std::string output;
  ASSERT_EQ(Vundroctl(L"apply --mode 1 --colour 00ff00 --brightness 2 " + EmulationArgument(), &output), 0u)
      << output << run.Diagnosis();
  ASSERT_EQ(WaitForDevices(atStart, green, 0), "");
  ASSERT_TRUE(run.Unplug("Device1"));
  ASSERT_TRUE(run.WaitForState("Vundro Strike VK61 [VID_3A2D&PID_3010] unplugged")) << run.State();
  ASSERT_TRUE(WaitUntil([&] { return DeviceIcons(main).size() == 1; })) << run.Diagnosis();

  const std::string state = run.State();
  ASSERT_EQ(Vundroctl(L"devices " + EmulationArgument(), &output), 0u) << output << run.Diagnosis();
  // The program's own view: the keyboard it saw go is not listed.
  EXPECT_NE(output.find("QRNM2207\tMS2 mouse\t3A2D:2207\tlighting yes"), std::string::npos) << output;
  EXPECT_NE(output.find("\n1 devices"), std::string::npos) << output;
  EXPECT_EQ(output.find("VK61"), std::string::npos) << output;
  EXPECT_EQ(run.State(), state) << "the state file was rewritten";

  // A second start hands over to the running program before it starts any emulation.
  EXPECT_EQ(RunFromFolder(L"VundroSync.exe", EmulationArgument()), 0u);
  EXPECT_TRUE(run.Running());
  EXPECT_EQ(run.State(), state) << "the state file was rewritten";
  EXPECT_EQ(WaitForDevices({atStart[1]}, green, 0), "");
  ASSERT_TRUE(run.Plug("Device1")) << "the control file is still watched";
}

}  // namespace
}  // namespace vundro::e2e
