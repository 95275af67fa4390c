// The real VundroSync.exe from the program folder the build assembles: start-up, single
// instance, the skin title test. Each test runs a copy of the program folder whose cfg.ini
// sends the log to the debugger (Debug=1); the test is that debugger and keeps the lines, so
// nothing is written outside the test's own folders.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/messages.h"
#include "base/skin_title.h"
#include "platform/win32/wide.h"
#include "unit/test_support.h"
#include "win32/program_debugger.h"

namespace vundro {
namespace {

namespace fs = std::filesystem;

constexpr DWORD kExitTimeoutMs = 20000;
constexpr const wchar_t* kTitle = L"Vundro Sync";

fs::path DistDir() {
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  return fs::path(exe).parent_path().parent_path() / "dist";
}

// A started program under our debugger: its log lines arrive as debug strings. A program a
// test leaves running is ended by force.
class Process {
 public:
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() {
    if (!thread_.joinable()) return;
    if (!WaitForExit()) TerminateProcess(process_, 99);
    thread_.join();
    if (exited_) CloseHandle(exited_);
  }

  bool Start(const fs::path& exe) {
    exited_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Debug events go to the thread that created the process, so that thread runs the loop.
    thread_ = std::thread([this, exe, started] { Debug(exe, started); });
    WaitForSingleObject(started, kExitTimeoutMs);
    CloseHandle(started);
    return id_ != 0;
  }
  bool WaitForExit() { return WaitForSingleObject(exited_, kExitTimeoutMs) == WAIT_OBJECT_0; }
  DWORD Id() const { return id_; }
  // Once it has ended.
  DWORD ExitCode() const { return exitCode_; }
  std::vector<std::string> Log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  bool Logged(const std::string& line) {
    const auto lines = Log();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

 private:
  void Debug(const fs::path& exe, HANDLE started) {
    std::wstring command = L"\"" + exe.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const BOOL ok = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS,
                                   nullptr, exe.parent_path().c_str(), &startup, &info);
    if (ok) {
      process_ = info.hProcess;
      id_ = info.dwProcessId;
    }
    SetEvent(started);
    if (!ok) {
      SetEvent(exited_);
      return;
    }
    test::RunProgramDebugLoop(info.hProcess, [this](std::string line) {
      std::lock_guard lock(mutex_);
      log_.push_back(std::move(line));
    });
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(info.hProcess, &code);
    exitCode_ = code;
    SetEvent(exited_);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }

  std::thread thread_;
  HANDLE exited_ = nullptr;
  HANDLE process_ = nullptr;
  std::atomic<DWORD> id_{0};
  std::atomic<DWORD> exitCode_{STILL_ACTIVE};
  std::mutex mutex_;
  std::vector<std::string> log_;
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(DistDir() / "VundroSync.exe")) << DistDir();
    fs::copy(DistDir(), folder_.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::string cfg = folder_.Read("cfg.ini");
    const size_t debug = cfg.find("Debug=0");
    ASSERT_NE(debug, std::string::npos);
    cfg.replace(debug, 7, "Debug=1");
    folder_.Write("cfg.ini", cfg);
  }

  bool Start(Process& p) { return p.Start(folder_.path() / "VundroSync.exe"); }
  void WriteSkin(const std::vector<uint8_t>& bytes) {
    folder_.Write("skins/mak.skn", std::string(bytes.begin(), bytes.end()));
  }

  test::TempDir folder_;
};

// The program's visible window with the title, or null after some seconds.
HWND WaitForWindowOf(const Process& p) {
  for (int i = 0; i < 400; ++i) {
    HWND hwnd = FindWindowW(nullptr, kTitle);
    DWORD pid = 0;
    if (hwnd) GetWindowThreadProcessId(hwnd, &pid);
    if (hwnd && pid == p.Id() && IsWindowVisible(hwnd)) return hwnd;
    Sleep(50);
  }
  return nullptr;
}

TEST_F(ProgramTest, OpensItsDialogAndSendsASecondStartBack) {
  Process first;
  ASSERT_TRUE(Start(first));
  HWND window = WaitForWindowOf(first);
  ASSERT_NE(window, nullptr) << "no visible window titled with the configured title";

  Process second;
  ASSERT_TRUE(Start(second));
  ASSERT_TRUE(second.WaitForExit());
  EXPECT_TRUE(IsWindow(window));

  PostMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_TRUE(first.WaitForExit());

  const std::string already =
      Format("ALREADY_EXISTS, hWnd=%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)));
  EXPECT_TRUE(second.Logged(already));
  EXPECT_TRUE(second.Logged("Driver exit"));
  const auto log = first.Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "--------------------------------------------------");
  EXPECT_EQ(log[1].rfind("Launch ", 0), 0u);
  EXPECT_NE(log[1].find(", Ver=Version " VUNDRO_VERSION ", Title=Vundro Sync"), std::string::npos) << log[1];
  EXPECT_EQ(log.back(), "Driver exit");
  EXPECT_FALSE(first.Logged(already));
}

TEST_F(ProgramTest, CallsTheMenuLibraryBesideItWithTheConfiguredAlignment) {
  // The test build's MenuEx.dll records its calls in MenuEx-calls.txt beside itself.
  const fs::path tests = DistDir().parent_path() / "tests";
  fs::copy_file(tests / "menuex_full" / "MenuEx.dll", folder_.path() / "MenuEx.dll");
  folder_.Write("cfg.ini", folder_.Read("cfg.ini") + "MenuAlign=2\n");
  Process p;
  ASSERT_TRUE(Start(p));
  HWND window = WaitForWindowOf(p);
  ASSERT_NE(window, nullptr);
  PostMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_TRUE(p.WaitForExit());
  EXPECT_EQ(folder_.Read("MenuEx-calls.txt"), "SetMenuAlign 2\n");
}

// Stands in for a running instance: holds the mutex and a window with the title, and keeps
// what is posted to it. A stranger's window has the title only: a folder window named after the
// program, while vundroctl holds the mutex.
class RunningInstance {
 public:
  enum Kind { kOurs, kStranger };
  explicit RunningInstance(Kind kind = kOurs) {
    mutex_ = CreateMutexW(nullptr, FALSE, L"MUTEX_QRNGAMING");
    WNDCLASSW wc{};
    wc.lpfnWndProc = &RunningInstance::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VundroTestInstance";
    RegisterClassW(&wc);
    // The main window is a dialog; the stand-in takes the dialog class and keeps the messages.
    window = CreateWindowExW(0, kind == kOurs ? L"#32770" : wc.lpszClassName, kTitle, WS_POPUP, 0, 0, 10, 10, nullptr,
                             nullptr, wc.hInstance, nullptr);
    if (kind == kOurs)
      dialogProc_ = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RunningInstance::Proc)));
    // The running mark on both: anyone can set it, the class tells ours.
    SetPropW(window, kRunningWindowProperty, reinterpret_cast<HANDLE>(1));
    Received().clear();
  }
  ~RunningInstance() {
    RemovePropW(window, kRunningWindowProperty);
    DestroyWindow(window);
    CloseHandle(mutex_);
  }
  // Messages posted so far (they are in this thread's queue once the sender has ended).
  static std::vector<MSG>& Received() {
    static std::vector<MSG> messages;
    return messages;
  }
  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  HWND window = nullptr;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TRAYNOTIFY) Received().push_back(MSG{hwnd, message, wParam, lParam, 0, {}});
    if (dialogProc_) return CallWindowProcW(dialogProc_, hwnd, message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  static inline WNDPROC dialogProc_ = nullptr;
  HANDLE mutex_ = nullptr;
};

// The program's top-level window with this title, or null after some seconds.
HWND WaitForWindowTitled(const Process& p, const wchar_t* title) {
  for (int i = 0; i < 400; ++i) {
    for (HWND w = FindWindowW(nullptr, title); w; w = FindWindowExW(nullptr, w, nullptr, title)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      if (pid == p.Id()) return w;
    }
    Sleep(50);
  }
  return nullptr;
}

TEST_F(ProgramTest, SecondInstancePostsTheShowRequest) {
  RunningInstance running;
  ASSERT_NE(running.window, nullptr);
  Process p;
  ASSERT_TRUE(Start(p));
  ASSERT_TRUE(p.WaitForExit());
  running.Pump();
  ASSERT_EQ(RunningInstance::Received().size(), 1u);
  EXPECT_EQ(RunningInstance::Received()[0].wParam, 0u);
  EXPECT_EQ(RunningInstance::Received()[0].lParam, 514);
  EXPECT_TRUE(
      p.Logged(Format("ALREADY_EXISTS, hWnd=%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(running.window)))));
  EXPECT_TRUE(p.Logged("Driver exit"));
  EXPECT_EQ(p.ExitCode(), 0u) << "handing over is a success";
}

TEST_F(ProgramTest, AStrangersWindowWithTheTitleIsNeverAskedToShowItself) {
  RunningInstance stranger(RunningInstance::kStranger);
  Process p;
  ASSERT_TRUE(Start(p));
  // Nothing of ours answers: the start ends after its wait and says so.
  HWND box = WaitForWindowTitled(p, L"Error");
  ASSERT_NE(box, nullptr);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(p.WaitForExit());
  stranger.Pump();
  EXPECT_TRUE(RunningInstance::Received().empty()) << "the stranger's window was asked to show itself";
  EXPECT_TRUE(p.Logged("ALREADY_EXISTS, hWnd=0: the earlier instance did not end within 5000 ms"));
}

TEST_F(ProgramTest, AStartWaitsForVundroctlToFinishWritingTheDevices) {
  // What vundroctl holds while it writes the devices without the program.
  HANDLE instance = CreateMutexW(nullptr, FALSE, kInstanceMutexName);
  HANDLE tool = CreateMutexW(nullptr, FALSE, kToolMutexName);
  Process p;
  ASSERT_TRUE(Start(p));
  // Longer than a start waits for an earlier instance to end.
  Sleep(6500);
  CloseHandle(tool);
  CloseHandle(instance);
  HWND window = WaitForWindowOf(p);
  ASSERT_NE(window, nullptr) << "the start gave up";
  PostMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_TRUE(p.WaitForExit());
  EXPECT_TRUE(p.Logged("ALREADY_EXISTS: vundroctl is writing the devices; waiting up to 30000 ms"));
  const auto log = p.Log();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("vundroctl finished after ", 0) == 0; }));
}

TEST_F(ProgramTest, BadSkinTitleFileEndsSilentlyBeforeTheMutex) {
  const auto valid = BuildSkinTitleFile("Vundro Sync");
  auto with = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> f(300, 0);  // long enough for any offset and length
    std::copy(valid.begin(), valid.end(), f.begin());
    f[at] = value;
    return f;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::string log;
  };
  const Case cases[] = {
      {"other title", BuildSkinTitleFile("Other Tool"), "IfMatch: gVar.pszTitle=Vundro Sync, FileTitle=Other Tool"},
      {"offset 20", with(kSkinOffsetByte, 20), "Error: nOffset=20, nSize=11"},
      {"offset 141", with(kSkinOffsetByte, 141), "Error: nOffset=-115, nSize=11"},
      {"length 101", with(kSkinLengthByte, 101), "Error: nOffset=32, nSize=101"},
      {"cut short", std::vector<uint8_t>(valid.begin(), valid.end() - 3), "Error: nOffset=32, nSize=11"},
  };
  RunningInstance running;
  for (const Case& c : cases) {
    WriteSkin(c.file);
    Process p;
    ASSERT_TRUE(Start(p)) << c.what;
    ASSERT_TRUE(p.WaitForExit()) << c.what;
    running.Pump();
    EXPECT_TRUE(RunningInstance::Received().empty()) << c.what;
    EXPECT_TRUE(p.Logged(c.log)) << c.what;
    EXPECT_EQ(p.ExitCode(), 1u) << c.what << ": a start that ends without its window is no success";
    const auto log = p.Log();
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& l) {
      return l.rfind("ALREADY_EXISTS", 0) == 0;
    })) << c.what;
  }
  fs::remove(folder_.path() / "skins" / "mak.skn");
  Process p;
  ASSERT_TRUE(Start(p));
  ASSERT_TRUE(p.WaitForExit());
  EXPECT_TRUE(p.Logged("open skn file err"));
}

}  // namespace
}  // namespace vundro

namespace vundro {
namespace {

TEST(ProgramResources, StringAndIcon) {
  const std::wstring exe = (DistDir() / "VundroSync.exe").wstring();
  HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  wchar_t text[64] = {};
  EXPECT_GT(LoadStringW(module, 101, text, 64), 0);
  EXPECT_STREQ(text, L"&About Vundro...");
  EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(128), RT_GROUP_ICON), nullptr);
  FreeLibrary(module);
}

// What Explorer's properties and the installer show: every shipped binary carries the one
// project version, in the numbers and in the texts.
TEST(ProgramResources, VersionOfEveryShippedBinary) {
  struct Case {
    const char* file;
    const wchar_t* description;
    DWORD type;
  };
  const Case cases[] = {
      {"VundroSync.exe", L"Vundro Sync", VFT_APP},
      {"vundroctl.exe", L"Vundro Sync console tool", VFT_APP},
      {"HMK_Q714LED.dll", L"Vundro Sync headset LED library", VFT_DLL},
  };
  const std::wstring version = Widen(VUNDRO_VERSION);
  for (const Case& c : cases) {
    const std::wstring path = (DistDir() / c.file).wstring();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << c.file;
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data())) << c.file;
    const auto text = [&](const wchar_t* name) {
      wchar_t* value = nullptr;
      UINT length = 0;
      const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
      return VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) && value
                 ? std::wstring(value)
                 : std::wstring(L"(missing)");
    };
    EXPECT_EQ(text(L"ProductName"), L"Vundro Sync") << c.file;
    EXPECT_EQ(text(L"FileDescription"), c.description) << c.file;
    EXPECT_EQ(text(L"FileVersion"), version) << c.file;
    EXPECT_EQ(text(L"ProductVersion"), version) << c.file;
    EXPECT_EQ(text(L"LegalCopyright"), L"Copyright (C) Vundro") << c.file;
    EXPECT_EQ(text(L"OriginalFilename"), Widen(c.file)) << c.file;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) << c.file;
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(VUNDRO_VERSION_MINOR, VUNDRO_VERSION_MAJOR)))
        << c.file;
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(MAKELONG(0, VUNDRO_VERSION_PATCH))) << c.file;
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS) << c.file;
    EXPECT_EQ(fixed->dwFileType, c.type) << c.file;
  }
}

}  // namespace
}  // namespace vundro
