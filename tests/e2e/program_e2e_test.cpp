// The real program in emulation mode, driven through its windows.
#include <gtest/gtest.h>

#include "e2e/e2e_harness.h"

namespace vundro::e2e {
namespace {

// One emulated mouse and one emulated keyboard; the problem test below appends a third section to
// this same text.
constexpr const char* kTwoDevices =
    "[Device1]\nDefinition=Dev\\ms\\VM200\\VM200.ini\n"
    "[Device2]\nDefinition=Dev\\kb\\VK61\\VK61.ini\n";

// A clean run: both devices appear in the state file, the log counts two, the app-data folder
// exists, and closing ends the process by itself.
TEST(ProgramE2eTest, StartsWithTwoEmulatedDevicesAndEndsWhenClosed) {
  ProgramRun run;
  run.WriteEmulation(kTwoDevices);
  ASSERT_TRUE(run.Start());
  HWND window = run.WaitForWindow();
  ASSERT_NE(window, nullptr) << "no visible window titled with the configured title";

  EXPECT_TRUE(run.WaitForState("Vundro Glide VM200 [VID_258A&PID_0033] plugged in"));
  EXPECT_TRUE(run.WaitForState("Vundro Strike VK61 [VID_3A2D&PID_3010] plugged in"));
  EXPECT_TRUE(run.WaitForLog("Emulation: " + run.EmulationFile().string() + ", 2 devices"));
  EXPECT_TRUE(fs::is_directory(run.AppDataDir())) << run.AppDataDir();

  run.Stop();
  EXPECT_FALSE(run.Running());
  // An exit code of 99 means the harness had to end the process by force.
  EXPECT_NE(run.ExitCode(), 99u) << "had to be ended by force";
  const auto log = run.Log();
  ASSERT_FALSE(log.empty());
  // Driver exit as the last log line shows the shutdown ran to its end.
  EXPECT_EQ(log.back(), "Driver exit");
}

// A message box has a caption, a text and a button; the screen shows them once it has painted.
TEST(ProgramE2eTest, ScreenshotsShowTheWindowsAndRealClicksReachThem) {
  ProgramRun run;
  // A definition file that does not exist makes the program raise a Warning box, which gives this
  // test a window to capture.
  run.WriteEmulation("[Device1]\nDefinition=Dev\\ms\\NONE\\NONE.ini\n");
  ASSERT_TRUE(run.Start());
  HWND box = run.WaitForWindow(L"Warning");
  ASSERT_NE(box, nullptr);
  Screenshot shot;
  // A blank or half-drawn capture has at most two colours, so the capture is repeated until it
  // shows more.
  ASSERT_TRUE(WaitUntil([&] {
    shot = Screenshot::Of(box);
    return shot.DistinctColours() > 2;
  })) << "blank capture";
  RECT r{};
  GetWindowRect(box, &r);
  EXPECT_EQ(shot.width, r.right - r.left);
  EXPECT_EQ(shot.height, r.bottom - r.top);
  const fs::path png = run.Folder() / "warning.png";
  ASSERT_TRUE(shot.SavePng(png));
  EXPECT_GT(fs::file_size(png), 100u);

  // Answered through the real input queue this time.
  HWND ok = FindChildByText(box, L"OK");
  ASSERT_NE(ok, nullptr);
  RECT button{};
  GetWindowRect(ok, &button);
  POINT centre{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
  // The button's screen centre is made relative to the box's client area before it is passed to
  // ClickWithInput.
  ScreenToClient(box, &centre);
  ASSERT_TRUE(ClickWithInput(box, centre.x, centre.y));
  // The box closing proves the click arrived through the real input queue.
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
  HWND main = run.WaitForWindow();
  ASSERT_NE(main, nullptr);
  const Screenshot window = Screenshot::Of(main);
  GetWindowRect(main, &r);
  EXPECT_EQ(window.width, r.right - r.left);
  EXPECT_TRUE(window.SavePng(run.Folder() / "main.png"));
}

TEST(ProgramE2eTest, EmulationProblemIsShownAndAnsweredTheRestAttaches) {
  ProgramRun run;
  // Device3's definition is missing: the warning names that section and its file, and the other
  // two devices still attach.
  run.WriteEmulation(std::string(kTwoDevices) + "[Device3]\nDefinition=Dev\\ms\\NONE\\NONE.ini\n");
  ASSERT_TRUE(run.Start());
  std::wstring text;
  ASSERT_TRUE(run.AnswerMessage(L"Warning", L"OK", &text));
  EXPECT_NE(text.find(L"emulation.ini [Device3]: definition file Dev\\ms\\NONE\\NONE.ini not found"),
            std::wstring::npos);
  EXPECT_NE(run.WaitForWindow(), nullptr);
  EXPECT_TRUE(run.WaitForState("Vundro Strike VK61 [VID_3A2D&PID_3010] plugged in"));
  run.Stop();
  EXPECT_NE(run.ExitCode(), 99u);
}

// The control file's commands reach the window's own device-change handler.
TEST(ProgramE2eTest, ControlFileUnplugsAndPlugsWhileRunning) {
  ProgramRun run;
  run.WriteEmulation(kTwoDevices);
  ASSERT_TRUE(run.Start());
  ASSERT_NE(run.WaitForWindow(), nullptr);
  // Unplug takes the emulation section's name, while Plug below takes the device's name.
  ASSERT_TRUE(run.Unplug("Device2"));
  EXPECT_TRUE(run.WaitForState("Vundro Strike VK61 [VID_3A2D&PID_3010] unplugged"));
  EXPECT_TRUE(run.WaitForLog("Emulation: unplug Vundro Strike VK61"));
  EXPECT_TRUE(run.WaitForLog("Device OUT"));
  ASSERT_TRUE(run.Plug("Vundro Strike VK61"));
  EXPECT_TRUE(run.WaitForState("Vundro Strike VK61 [VID_3A2D&PID_3010] plugged in"));
  // This log line shows the program's own arrival handler ran, not just the emulation.
  EXPECT_TRUE(run.WaitForLog("OnDeviceIN: Find device success"));
  run.Stop();
  EXPECT_NE(run.ExitCode(), 99u);
}

}  // namespace
}  // namespace vundro::e2e
