// The headset LED library is linked at load time: the program needs it beside the exe, and any
// library with the four lighting calls will do.
#include <gtest/gtest.h>

#include <sstream>

#include "e2e/e2e_harness.h"

namespace vundro::e2e {
namespace {

constexpr const char* kHeadset = "[Device1]\nDefinition=Dev\\headset\\VH70\\VH70.ini\n";
constexpr DWORD kDllNotFound = 0xC0000135;

// The test runner puts the build's copy of the library on the search path; the program started
// meanwhile must not find it there.
class PathWithoutLibrary {
 public:
  PathWithoutLibrary() {
    std::vector<wchar_t> buffer(32768);
    saved_.assign(buffer.data(), GetEnvironmentVariableW(L"PATH", buffer.data(), static_cast<DWORD>(buffer.size())));
    std::wstring kept, dir;
    std::wstringstream dirs(saved_);
    while (std::getline(dirs, dir, L';')) {
      std::error_code ignored;
      if (dir.empty() || fs::exists(fs::path(dir) / "HMK_Q714LED.dll", ignored)) continue;
      kept += (kept.empty() ? L"" : L";") + dir;
    }
    SetEnvironmentVariableW(L"PATH", kept.c_str());
  }
  ~PathWithoutLibrary() { SetEnvironmentVariableW(L"PATH", saved_.c_str()); }

 private:
  std::wstring saved_;
};

TEST(HeadsetLibraryE2eTest, WithoutTheLibraryTheProgramDoesNotStart) {
  ProgramRun run;
  run.WriteEmulation(kHeadset);
  ASSERT_TRUE(fs::remove(run.Folder() / "HMK_Q714LED.dll"));
  {
    PathWithoutLibrary path;
    run.Start();  // the loader refuses it at once or ends it with its error
  }
  if (run.ProcessId()) {
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(run.ExitCode(), kDllNotFound);
  }
  EXPECT_EQ(run.MainWindow(false), nullptr);
  EXPECT_TRUE(run.Log().empty()) << "the program ran: " << run.Log().front();
}

TEST(HeadsetLibraryE2eTest, WithTheLibraryAHeadsetShowsAsADevice) {
  ProgramRun run;
  run.WriteEmulation(kHeadset);
  fs::remove(run.Folder() / "Dev" / "kb" / "VK80" / "VK80.ini");  // always present: would show too
  ASSERT_TRUE(run.Start());
  ASSERT_NE(run.WaitForWindow(), nullptr);
  EXPECT_TRUE(run.WaitForLog("CreatePageForDev: Vundro Echo VH70"));
  // Its icon takes the first place of the row.
  HWND main = run.MainWindow();
  HWND icon = ChildWindowFromPointEx(main, POINT{10 + 70, 540 + 50}, CWP_SKIPINVISIBLE);
  EXPECT_NE(icon, nullptr);
  EXPECT_NE(icon, main);
  run.Stop();
  EXPECT_NE(run.ExitCode(), 99u);
}

// A library that has only the four lighting calls (no way to hand it the emulated HID system):
// the program starts, and the headset it reports gets its page.
TEST(HeadsetLibraryE2eTest, ALibraryWithOnlyTheFourCallsIsEnough) {
  ProgramRun run;
  run.WriteEmulation(kHeadset);
  fs::remove(run.Folder() / "Dev" / "kb" / "VK80" / "VK80.ini");
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  fs::copy_file(fs::path(exe).parent_path() / "q714led_four_calls" / "HMK_Q714LED.dll",
                run.Folder() / "HMK_Q714LED.dll", fs::copy_options::overwrite_existing);
  {
    PathWithoutLibrary path;  // only the program folder's copy may be found
    ASSERT_TRUE(run.Start());
  }
  ASSERT_NE(run.WaitForWindow(), nullptr);
  EXPECT_TRUE(run.WaitForLog("CreatePageForDev: Vundro Echo VH70"));
  EXPECT_TRUE(run.WaitForLog("LED library: no SetQ714HidAccess, it reaches the headset itself"));
  run.Stop();
  EXPECT_NE(run.ExitCode(), 99u);
}

}  // namespace
}  // namespace vundro::e2e
