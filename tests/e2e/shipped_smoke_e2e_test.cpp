// The main paths of the program in one run, as a user meets them in demo mode: the painted
// window, an apply through vundroctl that reaches every device, the custom colour chooser, and
// Exit. It runs with every build's tests; scripts/test also runs it against the shipped 32-bit
// program on machines whose kernel cannot execute 32-bit code (scripts/test-win32-emulated: the
// program under a CPU emulator, every wait stretched by VUNDRO_E2E_TIME_SCALE).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/e2e_harness.h"
#include "e2e/family_expectations.h"

namespace vundro::e2e {
namespace {

using namespace layout;

// Said with every failure once the program is gone: scripts/test-win32-emulated tells a program
// that ended by itself from a step that went wrong.
std::string Ended(const ProgramRun& run) {
  if (run.Running()) return {};
  char code[16];
  std::snprintf(code, sizeof code, "0x%lX", run.ExitCode());
  return std::string("\nthe program ended by itself before Exit (exit code ") + code + ")";
}

TEST(ShippedSmokeE2eTest, ShowsTheWindowAppliesThroughVundroctlChoosesAColourAndExits) {
  ProgramRun run;
  run.WithoutDebugger();
  run.SetConfig("Debug", "0");
  const std::string demo = ReadShared(DistDir() / "demo" / "emulation.ini");
  ASSERT_FALSE(demo.empty()) << "no demo\\emulation.ini in " << DistDir().string();
  run.WriteEmulation(demo);
  ASSERT_TRUE(run.Start());
  HWND main = run.WaitForWindow({}, 3 * kTimeoutMs);
  ASSERT_NE(main, nullptr) << run.Diagnosis() << Ended(run);
  // The demo plugs the fan controller in once the window is up: six icons.
  ASSERT_TRUE(WaitUntil([&] { return DeviceIcons(main).size() == 6; }, 2 * kTimeoutMs))
      << run.Diagnosis() << Ended(run);
  ASSERT_TRUE(WaitUntil([&] { return Screenshot::Of(main).DistinctColours() > 16; }))
      << "the window is not painted" << Ended(run);

  std::string output;
  const DWORD applied =
      run.RunFromFolder(L"vundroctl.exe", L"apply --mode 1 --colour 00ff00 --brightness 2 --speed 1", &output);
  // Under the CPU emulator the program's apply can outlast vundroctl's minute of waiting for its
  // answer; the program keeps the request then, and the devices are judged once it has written.
  const bool keptForLater = TimeScaled() && output.find("has not answered within") != std::string::npos;
  ASSERT_TRUE(applied == 0 || keptForLater) << "vundroctl apply ended with " << applied << "\n"
                                            << output << run.Diagnosis() << Ended(run);
  const auto problems = [&] {
    std::string found;
    for (const char* definition : {"ms/VM200/VM200.ini", "ms/VW500/VW500.ini", "ms/QRNM2207/QRNM2207.ini",
                                   "kb/VK61/VK61.ini", "fan/VF120/VF120.ini"}) {
      const DefinitionFile device(run.Folder() / "Dev" / definition);
      found += Mismatch(ExpectedAfterApply(device, {1, 1, 2, 0x00FF00}), run.State());
    }
    return found;
  };
  WaitUntil([&] { return problems().empty(); }, applied == 0 ? 0 : 6 * kTimeoutMs);
  EXPECT_EQ(problems(), "") << output << "\n" << run.State() << Ended(run);

  ASSERT_TRUE(ChooseCustomColour(run, main, 0x3366CC)) << "the colour chooser did not open and close" << Ended(run);
  EXPECT_TRUE(WaitUntil([&] { return CustomColourShown(main, 0x3366CC); }));

  HWND exitButton = FindChildByText(main, L"Exit");
  ASSERT_NE(exitButton, nullptr) << Ended(run);
  ASSERT_TRUE(ClickChild(exitButton));
  ASSERT_TRUE(run.WaitForExit(3 * kTimeoutMs)) << run.Diagnosis();
  EXPECT_EQ(run.ExitCode(), 0u);
}

}  // namespace
}  // namespace vundro::e2e
