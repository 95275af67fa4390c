// The headset LED library is linked at load time: the program needs it beside the exe.
#include <gtest/gtest.h>

#include "e2e/e2e_harness.h"

namespace vundro::e2e {
namespace {

constexpr const char* kHeadset = "[Device1]\nDefinition=Dev\\headset\\VH70\\VH70.ini\n";
constexpr DWORD kDllNotFound = 0xC0000135;

TEST(HeadsetLibraryE2eTest, WithoutTheLibraryTheProgramDoesNotStart) {
  ProgramRun run;
  run.WriteEmulation(kHeadset);
  ASSERT_TRUE(fs::remove(run.Folder() / "HMK_Q714LED.dll"));
  run.Start();  // the loader refuses it at once or ends it with its error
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

}  // namespace
}  // namespace vundro::e2e
