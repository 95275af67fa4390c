// The shipped program without --emulate: the emulated devices are HID devices of the system,
// presented by the virtual HID driver and answered by its host (tests/virtual_hid), so every
// report goes through SetupAPI, hid.dll and the HID class driver. Runs when VUNDRO_VHID_HOST
// names the host (the e2e_system_hid test, in a Wine prefix of its own).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_harness.h"
#include "e2e/family_expectations.h"

namespace vundro::e2e {
namespace {

using namespace layout;

constexpr DWORD kHostTimeoutMs = 60000;
constexpr DWORD kApplyTimeoutMs = 60000;

// kEveryFamily: six devices at start, the most the window shows then, and the Wismicro keyboard
// to plug in. The JX keyboard, found without hardware, goes without its definition.

std::wstring HostPath() {
  wchar_t value[1024] = {};
  const DWORD n = GetEnvironmentVariableW(L"VUNDRO_VHID_HOST", value, 1024);
  std::wstring path(value, n < 1024 ? n : 0);
  // ctest hands over the Unix path.
  if (!path.empty() && path[0] == L'/') {
    for (wchar_t& c : path)
      if (c == L'/') c = L'\\';
    path = L"Z:" + path;
  }
  return path;
}

// The device host of one run: its devices are installed once it is ready, removed when it ends.
class Host {
 public:
  // Declared after the run: it must end while the run's folder is still there.
  explicit Host(const ProgramRun& run)
      : ready_file_(run.Folder() / "vhid-ready"), stop_file_(run.Folder() / "vhid-stop") {
    const std::wstring command = L"\"" + HostPath() + L"\" \"" + run.EmulationFile().wstring() +
                                 L"\" --program-dir \"" + run.Folder().wstring() + L"\" --ready \"" +
                                 ReadyFile().wstring() + L"\" --stop \"" + StopFile().wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring line = command;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi_))
      return;
    ready_ = WaitUntil([&] { return fs::exists(ReadyFile()) || WaitForSingleObject(pi_.hProcess, 0) == WAIT_OBJECT_0; },
                       kHostTimeoutMs) &&
             fs::exists(ReadyFile());
  }
  ~Host() {
    if (!pi_.hProcess) return;
    std::ofstream(StopFile()).put('\n');
    if (WaitForSingleObject(pi_.hProcess, kHostTimeoutMs) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 99);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  bool Ready() const { return ready_; }

 private:
  fs::path ReadyFile() const { return ready_file_; }
  fs::path StopFile() const { return stop_file_; }
  fs::path ready_file_, stop_file_;
  PROCESS_INFORMATION pi_{};
  bool ready_ = false;
};

// The state lines without the counts that depend on timing (keep-alive reports, online checks).
std::vector<std::string> Lines(const std::string& state) {
  std::vector<std::string> lines;
  std::istringstream in(state);
  for (std::string line; std::getline(in, line);) {
    for (const char* counter : {" keep-alive reports", " online checks"}) {
      const size_t at = line.find(counter);
      if (at == std::string::npos) continue;
      size_t from = line.rfind(", ", at);
      if (from != std::string::npos) line.erase(from, at + std::strlen(counter) - from);
    }
    lines.push_back(line);
  }
  return lines;
}

class SystemHidE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (HostPath().empty()) GTEST_SKIP() << "VUNDRO_VHID_HOST is not set: no virtual HID devices";
  }

  // Starts the program on emulation.ini, through the system's HID stack or with --emulate, and
  // waits for the icons.
  void StartProgram(ProgramRun& run, std::unique_ptr<Host>* host, size_t icons) {
    ASSERT_TRUE(run.RemoveFromProgram("Dev/kb/VK80"));
    if (host) {
      run.UseSystemHid();
      *host = std::make_unique<Host>(run);
      ASSERT_TRUE((*host)->Ready()) << "the virtual HID host did not start";
    }
    ASSERT_TRUE(run.Start());
    // A sixth page at start comes with the note that no more devices can be shown.
    if (icons == 6) {
      ASSERT_TRUE(run.AnswerMessage(kMessageDialogTitle, L"OK", nullptr, kApplyTimeoutMs)) << run.Diagnosis();
    }
    main = run.WaitForWindow({}, kApplyTimeoutMs);
    ASSERT_NE(main, nullptr) << run.Diagnosis();
    ASSERT_TRUE(run.WaitForLog("ApplyThread Start"));
    ASSERT_TRUE(WaitUntil([&] { return DeviceIcons(main).size() == icons; }, kApplyTimeoutMs))
        << DeviceIcons(main).size() << " icons\n"
        << run.Diagnosis();
  }

  // Mode 1 with the green swatch, applied; the devices' state afterwards.
  std::vector<std::string> ApplyGreen(ProgramRun& run) {
    EXPECT_TRUE(ChooseMode(run, main, 1));
    EXPECT_TRUE(ClickControl(main, SwatchCentre(3)));
    EXPECT_TRUE(WaitUntil([&] { return SelectionBarUnder(main, 3); }));
    EXPECT_TRUE(PressAndWaitForProgress(run, main, kApply)) << run.Diagnosis();
    EXPECT_EQ(FindProcessWindow(run.ProcessId(), kMessageDialogTitle), nullptr) << run.Diagnosis();
    return Lines(run.State());
  }

  HWND main = nullptr;
};

// Every family is found through SetupAPI and the class driver, and one Apply writes each device
// exactly what --emulate writes it.
TEST_F(SystemHidE2eTest, EveryFamilyReceivesWhatEmulationGives) {
  std::vector<std::string> emulated, system;
  {
    ProgramRun run;
    run.WriteEmulation(kEveryFamily);
    StartProgram(run, nullptr, 6);
    if (HasFatalFailure()) return;
    emulated = ApplyGreen(run);
    run.Stop();
  }
  {
    ProgramRun run;
    std::unique_ptr<Host> host;
    run.WriteEmulation(kEveryFamily);
    StartProgram(run, &host, 6);
    if (HasFatalFailure()) return;
    system = ApplyGreen(run);

    // A device plugged in and pulled out is the system's own arrival and removal.
    ASSERT_TRUE(run.Plug("Device7"));
    EXPECT_TRUE(WaitUntil([&] { return DeviceIcons(main).size() == 7; }, kApplyTimeoutMs)) << run.Diagnosis();
    EXPECT_TRUE(run.WaitForLog("Device IN")) << run.Diagnosis();
    ASSERT_TRUE(run.Unplug("Device7"));
    EXPECT_TRUE(WaitUntil([&] { return DeviceIcons(main).size() == 6; }, kApplyTimeoutMs)) << run.Diagnosis();
    EXPECT_TRUE(Responds(main));
    run.Stop();
  }
  ASSERT_EQ(system.size(), emulated.size());
  for (size_t i = 0; i < system.size(); ++i) EXPECT_EQ(system[i], emulated[i]) << "state line " << i;
}

// vundroctl lists the interfaces and devices and writes them through the system's HID stack.
// The two MS2 models differ by product ID and product string; the MS2 mouse's pointer
// collection sits beside the vendor one the driver must pick; and a second Sonix model with
// the same VID and PID is told from the first by the product string the class driver reads.
TEST_F(SystemHidE2eTest, VundroctlSeesAndWritesThem) {
  ProgramRun run;
  const fs::path sonix = run.Folder() / "Dev" / "kb" / "VK61";
  const fs::path pro = run.Folder() / "Dev" / "kb" / "VK61P";
  fs::create_directories(pro);
  {
    std::ifstream in(sonix / "VK61.ini", std::ios::binary);
    std::ofstream out(pro / "VK61P.ini", std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("Name=", 0) == 0) line.insert(line.find_last_not_of('\r') + 1, " Pro");
      out << line << "\n";
    }
  }
  run.WriteEmulation(
      "[Device1]\nDefinition=Dev\\ms\\QRNM2207\\QRNM2207.ini\n"
      "[Device2]\nDefinition=Dev\\ms\\QRNM2206\\QRNM2206.ini\n"
      "[Device3]\nDefinition=Dev\\kb\\VK100\\VK100.ini\n"
      "[Device4]\nDefinition=Dev\\kb\\VK61P\\VK61P.ini\n");
  ASSERT_TRUE(run.RemoveFromProgram("Dev/kb/VK80"));
  Host running(run);
  ASSERT_TRUE(running.Ready());
  std::string output;
  ASSERT_EQ(run.RunFromFolder(L"vundroctl.exe", L"hid", &output), 0u) << output;
  for (const char* ids :
       {"vid_3a2d&pid_2207&mi_00", "vid_3a2d&pid_2207&mi_01", "vid_3a2d&pid_2206&mi_01", "vid_3a2d&pid_4001&mi_01"})
    EXPECT_NE(output.find(ids), std::string::npos) << ids << "\n" << output;
  ASSERT_EQ(run.RunFromFolder(L"vundroctl.exe", L"devices", &output), 0u) << output;
  EXPECT_NE(output.find("4 devices"), std::string::npos) << output;
  EXPECT_NE(output.find("QRNM2206\tMS2 mouse"), std::string::npos) << output;
  EXPECT_NE(output.find("Vundro Strike VK61 Pro\tSonix keyboard"), std::string::npos) << output;
  EXPECT_EQ(output.find("Vundro Strike VK61\t"), std::string::npos) << output;
  ASSERT_EQ(run.RunFromFolder(L"vundroctl.exe", L"apply --mode 1 --colour 00ff00", &output), 0u) << output;
  const std::string state = run.State();
  EXPECT_NE(state.find("QRNM2207 [VID_3A2D&PID_2207] plugged in: effect 0, zones 0=80:#00FF00"), std::string::npos)
      << state;
  EXPECT_NE(state.find("QRNM2206 [VID_3A2D&PID_2206] plugged in: effect 0, zones 0=80:#00FF00"), std::string::npos)
      << state;
  const size_t wismicro = state.find("Wismicro keyboard");
  ASSERT_NE(wismicro, std::string::npos) << state;
  EXPECT_NE(state.substr(wismicro, state.find('\n', wismicro) - wismicro).find("colour #00FF00"), std::string::npos)
      << state;
}

// A device pulled out in the middle of an apply: the system's own errors reach the driver, the
// failure is shown, nothing hangs, and the device's icon goes.
TEST_F(SystemHidE2eTest, DevicePulledOutMidApply) {
  ProgramRun run;
  run.WriteEmulation(
      "[Device1]\nDefinition=Dev\\ms\\VM200\\VM200.ini\n"
      "[Device2]\nDefinition=Dev\\kb\\VK61\\VK61.ini\nUnplugAfter=4\n");
  std::unique_ptr<Host> host;
  StartProgram(run, &host, 2);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(ClickControl(main, kApply));
  std::wstring text;
  ASSERT_TRUE(run.AnswerMessage(kMessageDialogTitle, L"OK", &text, kApplyTimeoutMs)) << run.Diagnosis();
  EXPECT_NE(text.find(L"Vundro Strike VK61"), std::wstring::npos) << text;
  EXPECT_TRUE(WaitUntil([&] { return DeviceIcons(main).size() == 1; }, kApplyTimeoutMs)) << run.Diagnosis();
  EXPECT_TRUE(Responds(main));
  run.Stop();
  EXPECT_NE(run.ExitCode(), 99u) << "the program did not close";
}

// A device that stops answering in the middle of an apply: the program's own time-out ends the
// call (the class driver would wait as long as the bus), the failure is shown, the window keeps
// answering, and the next apply writes the device. The device alone: Wine's class driver serves
// every virtual device on one thread, so while one holds a request the others wait too.
TEST_F(SystemHidE2eTest, DeviceThatDoesNotAnswer) {
  ProgramRun run;
  std::unique_ptr<Host> host;
  run.WriteEmulation("[Device2]\nDefinition=Dev\\ms\\QRNM2207\\QRNM2207.ini\n");
  StartProgram(run, &host, 1);
  if (HasFatalFailure()) return;
  // Mode 1 with the green swatch; the MS2 mouse does not answer its second report.
  ASSERT_TRUE(ChooseMode(run, main, 1));
  ASSERT_TRUE(ClickControl(main, SwatchCentre(3)));
  ASSERT_TRUE(WaitUntil([&] { return SelectionBarUnder(main, 3); }));
  ASSERT_TRUE(run.Fault("Device2", 2, "no answer"));
  ASSERT_TRUE(ClickControl(main, kApply));
  HWND progress = run.WaitForWindow(kProgressDialogTitle);
  ASSERT_NE(progress, nullptr) << run.Diagnosis();
  EXPECT_TRUE(Responds(main));
  // The device holds the request (the host's marker) far longer than the program waits, and then
  // ends it as cancelled (error 995): the time-out (121) is the program's own, told while the
  // request is still held. The box follows once the device lets go: under Wine every other call
  // into the HID stack waits for it meanwhile.
  const fs::path held = run.Folder() / "vhid-held";
  ASSERT_TRUE(run.WaitForLog("SetCustom: err=121", kApplyTimeoutMs)) << run.Diagnosis();
  EXPECT_TRUE(fs::exists(held)) << "the call ended only when the device let it go";
  std::wstring text;
  ASSERT_TRUE(run.AnswerMessage(kMessageDialogTitle, L"OK", &text, kApplyTimeoutMs)) << run.Diagnosis();
  EXPECT_NE(text.find(L"QRNM2207"), std::wstring::npos) << text;
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(progress); })) << "the progress dialog stayed";
  EXPECT_TRUE(Responds(main));
  // Once the device has let the request go, the handle takes calls again.
  ASSERT_TRUE(WaitUntil([&] { return !fs::exists(held); }, 3 * kTimeoutMs));
  Sleep(500);
  ASSERT_TRUE(PressAndWaitForProgress(run, main, kApply)) << run.Diagnosis();
  EXPECT_TRUE(run.WaitForState("QRNM2207 [VID_3A2D&PID_2207] plugged in: effect 0, zones 0=80:#00FF00"))
      << run.Diagnosis();
  EXPECT_EQ(FindProcessWindow(run.ProcessId(), kMessageDialogTitle), nullptr);
  run.Stop();
  EXPECT_NE(run.ExitCode(), 99u) << "the program did not close";
}

// A device that answers a feature request short: the program meets it as under --emulate (the
// emulated system hands over the full length with the missing half zero).
TEST_F(SystemHidE2eTest, ShortAnswerMeetsTheSameEnd) {
  struct Outcome {
    std::vector<std::string> state;
    bool failed = false;
  };
  const auto applyWithShortAnswer = [&](bool systemHid) {
    Outcome outcome;
    ProgramRun run;
    std::unique_ptr<Host> host;
    run.WriteEmulation("[Device1]\nDefinition=Dev\\ms\\VM200\\VM200.ini\n");
    StartProgram(run, systemHid ? &host : nullptr, 1);
    if (HasFatalFailure()) return outcome;
    // The JX mouse's second report of an apply is the read of its settings block.
    EXPECT_TRUE(run.Fault("Device1", 2, "wrong length"));
    EXPECT_TRUE(ClickControl(main, kApply));
    EXPECT_TRUE(run.WaitForLog("Apply Over", kApplyTimeoutMs)) << run.Diagnosis();
    std::wstring text;
    outcome.failed = run.AnswerMessage(kMessageDialogTitle, L"OK", &text, 5000);
    outcome.state = Lines(run.State());
    run.Stop();
    return outcome;
  };
  const Outcome emulated = applyWithShortAnswer(false);
  const Outcome system = applyWithShortAnswer(true);
  EXPECT_EQ(system.failed, emulated.failed);
  EXPECT_EQ(system.state, emulated.state);
}

// The headset library finds its headset itself, through SetupAPI, when no program hands it a
// table of HID calls.
TEST_F(SystemHidE2eTest, HeadsetLibraryFindsTheHeadsetAlone) {
  ProgramRun run;
  run.WriteEmulation("[Device1]\nDefinition=Dev\\headset\\VH70\\VH70.ini\n");
  Host running(run);
  ASSERT_TRUE(running.Ready());
  HMODULE library = LoadLibraryW((run.Folder() / "HMK_Q714LED.dll").c_str());
  ASSERT_NE(library, nullptr);
  using Find = int(__cdecl*)();
  using Mode = int(__cdecl*)(int, int);
  const auto find = reinterpret_cast<Find>(reinterpret_cast<void*>(GetProcAddress(library, "FindQ714Device")));
  const auto mode = reinterpret_cast<Mode>(reinterpret_cast<void*>(GetProcAddress(library, "SetQ714LedMode")));
  ASSERT_TRUE(find && mode);
  EXPECT_EQ(find(), 1);
  EXPECT_EQ(mode(2, 1), 1);
  EXPECT_TRUE(run.WaitForState("Vundro Echo VH70 [VID_3A2D&PID_6018] plugged in: mode 2")) << run.State();
  FreeLibrary(library);
}

}  // namespace
}  // namespace vundro::e2e
