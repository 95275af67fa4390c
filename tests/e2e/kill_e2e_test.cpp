// The program ended without warning (TerminateProcess) at many moments of its saves: Apply,
// Restore and exit, killed while the new copy of a stored file waits to replace the old one,
// between the two files, and at moments spread over the whole command. Every next start finds a
// whole pro.dct holding the choice from before the command or the one the command saved.
// VUNDRO_KILLS sets how many kills (the long run of scripts/soak uses hundreds).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "e2e/e2e_harness.h"
#include "e2e/family_expectations.h"

namespace vundro::e2e {
namespace {

constexpr const char* kDevice =
    "[Emulation]\nSavePauseMs=300\n"
    "[Device1]\nDefinition=Dev\\ms\\QRNM2207\\QRNM2207.ini\n";

int KillCount() {
  const char* text = std::getenv("VUNDRO_KILLS");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : 6;
}

enum class Command { kApply, kRestore, kExit };
enum class Moment { kBeforeReplacingProfiles, kBetweenTheFiles, kSpread, kAtOnce };

TEST(KillE2eTest, EveryStartAfterAKillLoadsTheOldOrTheNewChoice) {
  const std::string appDir = "VundroKill-" + std::to_string(GetCurrentProcessId());
  const int kills = KillCount();
  int survived = 0, old = -1, chosen = -1, loadedNew = 0;
  {
    // A first run that ends normally saves the files the kills then interrupt replacing.
    ProgramRun first;
    first.SetConfig("appdir", appDir);
    first.WriteEmulation(kDevice);
    ASSERT_TRUE(first.Start());
    ASSERT_NE(first.WaitForWindow(), nullptr) << first.Diagnosis();
    first.Stop();
    ASSERT_TRUE(StoredProfile::Load(first.AppDataDir()).has_value());
  }
  for (int i = 0; i <= kills; ++i) {
    const Command command = static_cast<Command>(i % 3);
    const Moment moment = static_cast<Moment>((i / 3) % 4);
    SCOPED_TRACE(testing::Message() << "kill " << i << ", command " << static_cast<int>(command) << ", moment "
                                    << static_cast<int>(moment));
    ProgramRun run;
    run.SetConfig("appdir", appDir);
    run.WriteEmulation(kDevice);
    // What the start will load.
    const auto stored = StoredProfile::Load(run.AppDataDir());
    ASSERT_TRUE(stored.has_value()) << "pro.dct is not whole after kill " << i - 1;
    if (i > 0) {
      EXPECT_TRUE(stored->syncChoice() == old || stored->syncChoice() == chosen)
          << "choice " << stored->syncChoice() << ", before the command " << old << ", chosen " << chosen;
      if (stored->syncChoice() == chosen && chosen != old) ++loadedNew;
    }
    ASSERT_TRUE(run.Start());
    HWND main = run.WaitForWindow();
    ASSERT_NE(main, nullptr) << run.Diagnosis();
    if (i > 0) {
      const auto log = run.Log();
      for (const char* bad : {"Profile has wrong size", "Open pro file err"})
        EXPECT_EQ(std::count(log.begin(), log.end(), bad), 0) << bad;
      ++survived;
    }
    if (i == kills) break;
    old = stored->syncChoice();
    // The next mode, chosen in the window, saved by the command (Restore saves mode 0).
    ASSERT_TRUE(ChooseMode(run, main, (old + 1) % 4)) << run.Diagnosis();
    chosen = command == Command::kRestore ? 0 : (old + 1) % 4;
    switch (command) {
      case Command::kApply: ASSERT_TRUE(ClickControl(main, layout::kApply)); break;
      case Command::kRestore:
        ASSERT_TRUE(ClickControl(main, layout::kRestore));
        ASSERT_TRUE(AnswerQuestion(run, true)) << run.Diagnosis();
        break;
      case Command::kExit: PostMessageW(main, WM_CLOSE, 0, 0); break;
    }
    switch (moment) {
      case Moment::kBeforeReplacingProfiles:
        ASSERT_TRUE(run.WaitForLog("Emulation: save paused before replacing pro.dct", 3 * kTimeoutMs))
            << run.Diagnosis();
        break;
      case Moment::kBetweenTheFiles:
        ASSERT_TRUE(run.WaitForLog("Emulation: save paused before replacing curid.dct", 3 * kTimeoutMs))
            << run.Diagnosis();
        break;
      case Moment::kSpread: Sleep(static_cast<DWORD>((i * 397) % 2800)); break;
      case Moment::kAtOnce: break;
    }
    run.Kill();
    ASSERT_FALSE(run.Running());
  }
  RecordProperty("kills", survived);
  std::printf(
      "[ kills survived: %d; the next start found the new choice after %d of them, the old after the others ]\n",
      survived, loadedNew);
  std::error_code ignored;
  fs::remove_all(LocalAppDataDir() / appDir, ignored);
}

}  // namespace
}  // namespace vundro::e2e
