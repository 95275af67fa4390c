// Starting the real program where users meet it: again right after closing it, while the
// earlier process still saves and ends, and before the shell (taskbar, tray) is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_harness.h"

namespace vundro::e2e {
namespace {

// One quick device keeps every start short.
constexpr const char* kOneDevice = "[Device1]\nDefinition=Dev\\kb\\VK61\\VK61.ini\n";

std::unique_ptr<ProgramRun> NewRun() {
  auto run = std::make_unique<ProgramRun>();
  run->WriteEmulation(kOneDevice);
  return run;
}

TEST(StartupE2eTest, EveryStartRightAfterClosingTheLastOneShowsItsWindow) {
  constexpr int kStarts = 30;
  // The run before keeps its process until it has ended by itself: the next start comes while it
  // still saves and ends.
  std::unique_ptr<ProgramRun> previous;
  std::unique_ptr<ProgramRun> run = NewRun();
  for (int i = 0; i < kStarts; ++i) {
    ASSERT_TRUE(run->Start());
    HWND window = run->WaitForWindow();
    ASSERT_NE(window, nullptr) << "start " << i << " showed no window\n" << run->Diagnosis();
    EXPECT_TRUE(previous == nullptr || previous->WaitForExit()) << "start " << i - 1 << " did not end";
    previous = std::move(run);
    run = NewRun();  // ready before the window closes
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(window); })) << "start " << i << " kept its window";
  }
}

// Ends the program as its tray menu's Exit command does, hidden or not; its exit code (99: it
// had to be ended by force).
DWORD ExitThroughTrayMenu(ProgramRun& run) {
  constexpr WPARAM kTrayExit = 0x6001;
  if (HWND main = run.MainWindow(false)) PostMessageW(main, WM_COMMAND, kTrayExit, 0);
  run.WaitForExit();
  run.Stop();
  return run.ExitCode();
}

// Started hidden in the tray, closed, started again: every start comes up (the tray one with
// its hidden window, the next one shown) and ends with success.
TEST(StartupE2eTest, TrayStartCloseStartAgainEveryStartComesUp) {
  constexpr int kCycles = 4;
  for (int i = 0; i < kCycles; ++i) {
    for (const bool tray : {true, false}) {
      std::unique_ptr<ProgramRun> run = NewRun();
      run->SetConfig("TrayIcon", "3");  // a tray icon; the window shown unless --tray
      ASSERT_TRUE(tray ? run->Start({L"--tray"}) : run->Start());
      ASSERT_TRUE(run->WaitForLog(tray ? "Main window ready, in the tray" : "Main window ready, shown"))
          << "cycle " << i << (tray ? " tray" : " shown") << "\n"
          << run->Diagnosis();
      if (!tray) {
        EXPECT_NE(run->WaitForWindow(), nullptr) << "cycle " << i;
      }
      EXPECT_EQ(ExitThroughTrayMenu(*run), 0u) << "cycle " << i << (tray ? " tray" : " shown");
    }
  }
}

// Started elevated, the window still takes from ordinary programs what they may send it: a
// second start's show request, the shell's TaskbarCreated and vundroctl's WM_COPYDATA.
TEST(StartupE2eTest, TheWindowLetsItsMessagesThroughTheFilter) {
  std::unique_ptr<ProgramRun> run = NewRun();
  ASSERT_TRUE(run->Start());
  ASSERT_NE(run->WaitForWindow(), nullptr) << run->Diagnosis();
  const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  for (const std::string& line : {std::string("Message filter: the show request (1132) let through"),
                                  "Message filter: TaskbarCreated (" + std::to_string(taskbarCreated) + ") let through",
                                  std::string("Message filter: WM_COPYDATA (74) let through")})
    EXPECT_TRUE(run->WaitForLog(line)) << line << "\n" << run->Diagnosis();
}

// A start that can make no window at first (the emulation file makes the first tries fail as
// a desktop that is not there does) tries again after short pauses; one that never can says so
// and ends with a code that is not success.
TEST(StartupE2eTest, StartThatCannotMakeItsWindowTriesAgainOrSaysSoAndFails) {
  {
    ProgramRun run;
    run.WriteEmulation(std::string("[Emulation]\nWindowFailures=2\n") + kOneDevice);
    ASSERT_TRUE(run.Start());
    ASSERT_NE(run.WaitForWindow(), nullptr) << run.Diagnosis();
    EXPECT_TRUE(run.WaitForLog("No window could be made: trying again in 300 ms")) << run.Diagnosis();
    EXPECT_EQ(ExitThroughTrayMenu(run), 0u);
  }
  for (const bool tray : {false, true}) {
    ProgramRun run;
    run.WriteEmulation(std::string("[Emulation]\nWindowFailures=100\n") + kOneDevice);
    ASSERT_TRUE(tray ? run.Start({L"--tray"}) : run.Start());
    std::wstring text;
    ASSERT_TRUE(run.AnswerMessage(L"Error", L"OK", &text, 20000)) << "tray " << tray << "\n" << run.Diagnosis();
    EXPECT_NE(text.find(L"The main window could not be created (error 1400)."), std::wstring::npos);
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(run.ExitCode(), 1u) << "tray " << tray;
  }
}

// Wine's desktop process: explorer.exe, the shell with the tray.
HWND ShellTray() { return FindWindowW(L"Shell_TrayWnd", nullptr); }

void EndShell() {
  HWND tray = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (tray = ShellTray()) != nullptr; }));
  DWORD shell = 0;
  GetWindowThreadProcessId(tray, &shell);
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, shell);
  ASSERT_NE(process, nullptr);
  ASSERT_TRUE(TerminateProcess(process, 1));
  EXPECT_EQ(WaitForSingleObject(process, kTimeoutMs), WAIT_OBJECT_0);
  CloseHandle(process);
}

// A shell coming up after the program, as at log-on: a tray window that records which windows
// add an icon, announced to every window as the shell does. (Wine's desktop process, once
// ended, does not bring its tray back in this session.)
class LateShell {
 public:
  LateShell() {
    thread_ = std::thread([this] { Run(); });
    WaitUntil([this] { return window_ != nullptr; });
    PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  }
  ~LateShell() {
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  bool HasIconOf(HWND window) {
    std::lock_guard lock(mutex_);
    return std::find(added_.begin(), added_.end(), window) != added_.end();
  }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<LateShell*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_COPYDATA && self) {
      // The icon's owner in wParam; NIM_ADD in the record's tag.
      if (reinterpret_cast<COPYDATASTRUCT*>(lParam)->dwData == NIM_ADD) {
        std::lock_guard lock(self->mutex_);
        self->added_.push_back(reinterpret_cast<HWND>(wParam));
      }
      return TRUE;
    }
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  void Run() {
    WNDCLASSW cls{};
    cls.lpfnWndProc = &Proc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"Shell_TrayWnd";
    RegisterClassW(&cls);
    HWND window =
        CreateWindowExW(0, cls.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, cls.hInstance, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    window_ = window;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    window_ = nullptr;
  }

  std::thread thread_;
  std::atomic<HWND> window_{nullptr};
  std::mutex mutex_;
  std::vector<HWND> added_;
};

// A start before the shell is there still shows its window; hidden in the tray, it gets its
// icon once the shell has come. Run in a process of its own (the build says so): this process
// keeps its view of the ended shell.
TEST(StartupE2eTest, StartWithoutTheShellShowsTheWindowOrTheTrayIcon) {
  EndShell();
  {
    std::unique_ptr<ProgramRun> run = NewRun();
    ASSERT_TRUE(run->Start());
    EXPECT_NE(run->WaitForWindow(), nullptr) << run->Diagnosis();
  }
  std::unique_ptr<ProgramRun> run = NewRun();
  run->SetConfig("TrayIcon", "1");
  ASSERT_TRUE(run->Start());
  ASSERT_TRUE(run->WaitForLog("Main window ready, in the tray")) << run->Diagnosis();
  HWND window = run->MainWindow(false);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowVisible(window));
  LateShell shell;
  EXPECT_TRUE(WaitUntil([&] { return shell.HasIconOf(window); })) << run->Diagnosis();
}

}  // namespace
}  // namespace vundro::e2e
