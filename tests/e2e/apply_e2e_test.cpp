// Apply, Restore and ApplyNow in the real program, with two emulated wired mice: what the mice
// end up holding, what pro.dct keeps and what the window shows after a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "catalogue/profile.h"
#include "catalogue/profile_store.h"
#include "e2e/e2e_harness.h"
#include "e2e/family_expectations.h"

namespace vundro::e2e {
namespace {

// Switched to their second and third hardware modes: the lighting must reach the mode each
// mouse is in.
constexpr const char* kTwoMice =
    "[Device1]\nDefinition=Dev\\ms\\VM200\\VM200.ini\nMode=2\n"
    "[Device2]\nDefinition=Dev\\ms\\VM300\\VM300.ini\nMode=3\n";
constexpr const char* kMice[] = {"VM200", "VM300"};
constexpr const char* kMouseNames[] = {"Vundro Glide VM200", "Vundro Glide VM300"};

using namespace layout;
constexpr int kGreenSwatch = 3;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kRed = 0x0000FF;
constexpr int kHighest = 2;
class ApplyE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The keyboard definition without hardware would always be present and selected first.
    fs::remove_all(run.Folder() / "Dev" / "kb" / "VK80");
    run.WriteEmulation(kTwoMice);
    for (const char* model : kMice)
      mice.emplace_back(run.Folder() / "Dev" / "ms" / model / (std::string(model) + ".ini"));
    staticMode = StaticMode(mice[0]);
    ASSERT_GE(staticMode, 0);
    ASSERT_EQ(StaticMode(mice[1]), staticMode);
  }

  void StartProgram() {
    ASSERT_TRUE(run.Start());
    main = run.WaitForWindow();
    ASSERT_NE(main, nullptr);
    for (const char* name : kMouseNames) ASSERT_TRUE(run.WaitForState(std::string(name) + " [VID_"));
    ASSERT_TRUE(run.WaitForLog("ApplyThread Start"));
  }

  void Click(POINT at) { ASSERT_TRUE(ClickControl(main, at)) << "no enabled control at " << at.x << "," << at.y; }

  void ChooseMode(int mode) { ASSERT_TRUE(e2e::ChooseMode(run, main, mode)); }

  // Static colour, green, highest brightness, as a user picks them.
  void ChooseStaticGreenHighest() {
    ASSERT_NO_FATAL_FAILURE(ChooseMode(staticMode));
    Click(BrightnessBox(kHighest));
    Click(SwatchCentre(kGreenSwatch));
    // The swatch reports its click by a posted message: wait until the window took it.
    ASSERT_TRUE(WaitUntil([&] { return SelectionBarUnder(main, kGreenSwatch); }));
  }

  void PressAndWaitForProgress(POINT button) {
    ASSERT_TRUE(e2e::PressAndWaitForProgress(run, main, button)) << "no progress dialog, or it stayed";
  }

  bool AnswerQuestion(bool ok) { return e2e::AnswerQuestion(run, ok); }

  // Both mice show what the shared choice of the mode gives them.
  bool BothMiceShow(const SharedChoice& choice) const {
    const std::string state = run.State();
    return std::all_of(mice.begin(), mice.end(),
                       [&](const DefinitionFile& m) { return Mismatch(ExpectedAfterApply(m, choice), state).empty(); });
  }
  bool BothMiceHoldStatic(int brightnessStep, uint32_t colour) const {
    return BothMiceShow({staticMode, 1, brightnessStep, colour});
  }

  // The stored current profile, read once the window is back in its message loop: after a
  // command's progress dialog has gone, that is after its save.
  std::unique_ptr<Profile> StoredAfterCommand() const {
    if (!Responds()) return nullptr;
    return StoredCurrentProfile(run.AppDataDir());
  }

  bool Responds() const { return e2e::Responds(main); }

  ProgramRun run;
  std::vector<DefinitionFile> mice;
  int staticMode = -1;
  HWND main = nullptr;
};

TEST_F(ApplyE2eTest, ApplyWritesBothMiceKeepsTheChoiceAndShowsItAfterRestart) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  const POINT box = BrightnessBox(kHighest);
  const auto boxBefore = Screenshot::Of(main).Region(box, 8);
  ASSERT_FALSE(BothMiceHoldStatic(kHighest, kGreen));

  ASSERT_NO_FATAL_FAILURE(ChooseStaticGreenHighest());
  const auto boxChosen = Screenshot::Of(main).Region(box, 8);
  EXPECT_NE(boxChosen, boxBefore) << "the highest brightness box does not show checked";
  ASSERT_NO_FATAL_FAILURE(PressAndWaitForProgress(kApply));
  EXPECT_TRUE(WaitUntil([&] { return BothMiceHoldStatic(kHighest, kGreen); })) << run.State();

  auto stored = StoredAfterCommand();
  ASSERT_NE(stored, nullptr) << "pro.dct does not load";
  EXPECT_EQ(stored->nSyncChoice, staticMode);
  EXPECT_EQ(stored->sync[staticMode].nLight, kHighest);
  EXPECT_EQ(stored->sync[staticMode].clrColors[0], kGreen);

  run.Stop();
  ASSERT_NE(run.ExitCode(), 99u);
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  // The choice comes back: the box checked as it was, the selection bar under green only.
  EXPECT_TRUE(WaitUntil([&] { return Screenshot::Of(main).Region(box, 8) == boxChosen; }));
  for (int k = 0; k < 8; ++k)
    EXPECT_EQ(SelectionBarUnder(main, k), k == kGreenSwatch) << "selection bar under swatch " << k;
}

TEST_F(ApplyE2eTest, RestoreCancelledChangesNothingConfirmedResetsTheChoice) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(ChooseStaticGreenHighest());
  ASSERT_NO_FATAL_FAILURE(PressAndWaitForProgress(kApply));
  ASSERT_TRUE(WaitUntil([&] { return BothMiceHoldStatic(kHighest, kGreen); })) << run.State();
  auto applied = StoredAfterCommand();
  ASSERT_NE(applied, nullptr);
  ASSERT_EQ(applied->nSyncChoice, staticMode);
  const std::string stored = ReadShared(run.AppDataDir() / kProfileFileName);
  const std::string state = run.State();
  ASSERT_EQ(stored.size(), kProfileFileSize);

  Click(kRestore);
  ASSERT_TRUE(AnswerQuestion(false));
  EXPECT_EQ(OtherProcessWindow(run.ProcessId(), {main}), nullptr) << "something opened after Cancel";
  EXPECT_TRUE(ReadShared(run.AppDataDir() / kProfileFileName) == stored) << "pro.dct changed";
  EXPECT_EQ(run.State(), state);

  Click(kRestore);
  ASSERT_TRUE(AnswerQuestion(true));
  HWND progress = run.WaitForWindow(kProgressDialogTitle);
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(progress); }));
  // The reset choice is mode 0 with its defaults: every mouse gets its own entry for it.
  EXPECT_TRUE(WaitUntil([&] { return BothMiceShow(SharedChoice{}); })) << run.State();
  auto reset = StoredAfterCommand();
  ASSERT_NE(reset, nullptr);
  EXPECT_EQ(reset->nSyncChoice, 0);
  EXPECT_EQ(reset->sync[staticMode].clrColors[0], kRed);
  run.Stop();
  EXPECT_NE(run.ExitCode(), 99u);
}

TEST_F(ApplyE2eTest, WithApplyNowASwatchClickWritesTheMiceWithoutProgressDialog) {
  run.SetConfig("ApplyNow", "1");
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(ChooseMode(staticMode));
  Click(BrightnessBox(kHighest));
  const std::string before = run.State();
  Click(SwatchCentre(kGreenSwatch));
  bool progressSeen = false;
  EXPECT_TRUE(WaitUntil([&] {
    progressSeen = progressSeen || FindProcessWindow(run.ProcessId(), kProgressDialogTitle, false);
    return BothMiceHoldStatic(kHighest, kGreen);
  })) << run.State();
  EXPECT_FALSE(progressSeen);
  EXPECT_NE(run.State(), before);
  run.Stop();
  EXPECT_NE(run.ExitCode(), 99u);
}

// Another program (a backup tool, a virus scan) holds pro.dct open for reading without letting
// it be deleted across an apply and the exit: the choice is saved all the same.
TEST_F(ApplyE2eTest, ChoiceIsSavedWhileAnotherProgramHoldsTheProfileFile) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(PressAndWaitForProgress(kApply));  // the first save makes pro.dct
  ASSERT_NE(StoredAfterCommand(), nullptr) << run.Diagnosis();
  const fs::path proFile = run.AppDataDir() / kProfileFileName;
  HANDLE holder = CreateFileW(proFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);

  ASSERT_NO_FATAL_FAILURE(ChooseStaticGreenHighest());
  ASSERT_NO_FATAL_FAILURE(PressAndWaitForProgress(kApply));
  EXPECT_TRUE(WaitUntil([&] { return BothMiceHoldStatic(kHighest, kGreen); })) << run.State();
  EXPECT_TRUE(Responds());
  run.Stop();
  EXPECT_NE(run.ExitCode(), 99u) << "had to be ended by force";
  CloseHandle(holder);

  const auto log = run.Log();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return line.rfind("Save pro: replace err=", 0) == 0;
  })) << "the held file was replaced after all: the test holds nothing";
  auto stored = StoredCurrentProfile(run.AppDataDir());
  ASSERT_NE(stored, nullptr) << "pro.dct does not load";
  EXPECT_EQ(stored->nSyncChoice, staticMode);
  EXPECT_EQ(stored->sync[staticMode].nLight, kHighest);
  EXPECT_EQ(stored->sync[staticMode].clrColors[0], kGreen);
  for (const char* leftover : {"pro.dct.tmp", "pro.dct.bak"})
    EXPECT_FALSE(fs::exists(run.AppDataDir() / leftover)) << leftover;
}

// Twenty quick clicks, a progress dialog closed early and a mouse unplugged during an apply:
// the window keeps answering, exits normally and leaves a pro.dct that loads.
TEST_F(ApplyE2eTest, HurriedClicksEarlyCloseAndUnplugDuringApplyLeaveAWorkingProgram) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(ChooseStaticGreenHighest());
  for (int i = 0; i < 20; ++i) Click(kApply);
  HWND progress = run.WaitForWindow(kProgressDialogTitle);
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(ClickAt(progress, kProgressExit.x, kProgressExit.y));
  ASSERT_TRUE(WaitUntil([&] { return !FindProcessWindow(run.ProcessId(), kProgressDialogTitle, false); }));
  EXPECT_TRUE(Responds());
  EXPECT_TRUE(WaitUntil([&] { return BothMiceHoldStatic(kHighest, kGreen); })) << run.State();
  auto stored = StoredAfterCommand();
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->sync[staticMode].clrColors[0], kGreen);

  // The apply whose dialog was closed early may still be finishing: a click meanwhile does
  // nothing (no dialog that nobody would close), so the user clicks again.
  ASSERT_TRUE(WaitUntil([&] {
    Click(kApply);
    return run.WaitForWindow(kProgressDialogTitle, 1000) != nullptr;
  }));
  ASSERT_TRUE(run.Unplug("Device2"));
  // A write cut by the unplug may report its failure; the box is answered like a user would.
  EXPECT_TRUE(WaitUntil(
      [&] {
        if (HWND box = FindProcessWindow(run.ProcessId(), kMessageDialogTitle)) {
          if (HWND ok = FindChildByText(box, L"OK")) ClickChild(ok);
        }
        return !FindProcessWindow(run.ProcessId(), kProgressDialogTitle, false);
      },
      3 * kTimeoutMs))
      << run.Diagnosis();  // the cut write, the removal check and the closing pause, on a loaded machine
  EXPECT_TRUE(run.WaitForState("Vundro Glide VM300 [VID_258A&PID_0035] unplugged"));
  EXPECT_TRUE(Responds());
  auto profile = StoredAfterCommand();
  ASSERT_NE(profile, nullptr) << "pro.dct does not load";
  EXPECT_EQ(profile->sync[staticMode].clrColors[0], kGreen);
  run.Stop();
  EXPECT_NE(run.ExitCode(), 99u) << "had to be ended by force";
  EXPECT_NE(StoredCurrentProfile(run.AppDataDir()), nullptr);
}

}  // namespace
}  // namespace vundro::e2e
