// A device that fails in the middle of an apply of the real program: the failure box, the
// progress dialog closing, the other device written, and the next apply writing both.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_harness.h"
#include "e2e/family_expectations.h"

namespace vundro::e2e {
namespace {

constexpr const char* kTwoDevices =
    "[Device1]\nDefinition=Dev\\ms\\VM200\\VM200.ini\n"
    "[Device2]\nDefinition=Dev\\ms\\QRNM2207\\QRNM2207.ini\n";

TEST(ReportFaultE2eTest, AFailedReportIsShownAndTheNextApplyWritesTheDevice) {
  ProgramRun run;
  run.WriteEmulation(kTwoDevices);
  ASSERT_TRUE(run.Start());
  HWND main = run.WaitForWindow();
  ASSERT_NE(main, nullptr) << run.Diagnosis();
  const DefinitionFile jx(run.Folder() / "Dev" / "ms" / "VM200" / "VM200.ini");
  const DefinitionFile ms2(run.Folder() / "Dev" / "ms" / "QRNM2207" / "QRNM2207.ini");

  // Mode 1 with the green swatch; the MS2 mouse does not answer its second report.
  ASSERT_TRUE(ChooseMode(run, main, 1));
  ASSERT_TRUE(ClickControl(main, layout::SwatchCentre(3)));
  ASSERT_TRUE(WaitUntil([&] { return SelectionBarUnder(main, 3); }));
  const SharedChoice choice{1, 1, 2, layout::kSwatchColours[3]};
  ASSERT_TRUE(run.Fault("Device2", 2, "no answer"));
  ASSERT_TRUE(ClickControl(main, layout::kApply));
  HWND progress = run.WaitForWindow(kProgressDialogTitle);
  ASSERT_NE(progress, nullptr) << run.Diagnosis();
  std::wstring text;
  ASSERT_TRUE(run.AnswerMessage(kMessageDialogTitle, L"OK", &text)) << run.Diagnosis();
  EXPECT_NE(text.find(L"QRNM2207"), std::wstring::npos) << text;
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(progress); })) << "the progress dialog stayed";
  EXPECT_EQ(Mismatch(ExpectedAfterApply(jx, choice), run.State()), "");
  EXPECT_NE(Mismatch(ExpectedAfterApply(ms2, choice), run.State()), "");
  EXPECT_TRUE(Responds(main));

  // The fault is gone: the same apply writes both.
  ASSERT_TRUE(PressAndWaitForProgress(run, main, layout::kApply)) << run.Diagnosis();
  EXPECT_TRUE(WaitUntil([&] { return Mismatch(ExpectedAfterApply(ms2, choice), run.State()).empty(); }))
      << Mismatch(ExpectedAfterApply(ms2, choice), run.State());
  EXPECT_EQ(Mismatch(ExpectedAfterApply(jx, choice), run.State()), "");
  EXPECT_EQ(FindProcessWindow(run.ProcessId(), L"Error"), nullptr);
}

}  // namespace
}  // namespace vundro::e2e
