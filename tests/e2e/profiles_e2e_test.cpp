// Profiles with the real program: vundroctl switches and renames them while the program runs,
// the window and the emulated devices follow, and a rule switches the profile when a program's
// window comes to the front.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "catalogue/profile.h"
#include "catalogue/profile_store.h"
#include "e2e/e2e_harness.h"
#include "e2e/family_expectations.h"
#include "platform/win32/wide.h"

namespace vundro::e2e {
namespace {

using namespace layout;

constexpr const char* kTwoMice =
    "[Device1]\nDefinition=Dev\\ms\\VM200\\VM200.ini\n"
    "[Device2]\nDefinition=Dev\\ms\\VM300\\VM300.ini\n";
constexpr const char* kMice[] = {"VM200", "VM300"};
constexpr int kGreenSwatch = 3;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kRed = 0x0000FF;

class ProfilesE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(run.Folder() / "Dev" / "kb" / "VK80");
    run.WriteEmulation(kTwoMice);
    for (const char* model : kMice)
      mice.emplace_back(run.Folder() / "Dev" / "ms" / model / (std::string(model) + ".ini"));
    staticMode = StaticMode(mice[0]);
    ASSERT_GE(staticMode, 0);
  }
  void StartProgram() {
    ASSERT_TRUE(run.Start());
    main = run.WaitForWindow();
    ASSERT_NE(main, nullptr) << run.Diagnosis();
    ASSERT_TRUE(run.WaitForLog("ApplyThread Start")) << run.Diagnosis();
    ASSERT_TRUE(WaitUntil([&] { return DeviceIcons(main).size() == 2; })) << run.Diagnosis();
  }
  bool MiceShow(const SharedChoice& choice) const {
    const std::string state = run.State();
    return std::all_of(mice.begin(), mice.end(),
                       [&](const DefinitionFile& m) { return Mismatch(ExpectedAfterApply(m, choice), state).empty(); });
  }
  std::string Vundroctl(const std::wstring& arguments, DWORD* code) {
    std::string output;
    *code = run.RunFromFolder(L"vundroctl.exe", arguments, &output);
    return output;
  }
  uint32_t StoredCurrentId() const {
    const std::string id = run.ReadAppData("curid.dct");
    return id.size() == 4 ? static_cast<uint32_t>(static_cast<uint8_t>(id[0]) | static_cast<uint8_t>(id[1]) << 8 |
                                                  static_cast<uint8_t>(id[2]) << 16 | static_cast<uint8_t>(id[3]) << 24)
                          : 0;
  }

  ProgramRun run;
  std::vector<DefinitionFile> mice;
  int staticMode = -1;
  HWND main = nullptr;
};

// Profile 1 gets static green by hand; profile 2 keeps the defaults (red). vundroctl switches to
// profile 2 by number and back by name: each time the mice and the window follow, curid.dct
// names the profile, and a rename reaches pro.dct while the program runs.
TEST_F(ProfilesE2eTest, VundroctlSwitchesAndRenamesWhileTheProgramRuns) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_TRUE(ChooseMode(run, main, staticMode));
  ASSERT_TRUE(ClickControl(main, SwatchCentre(kGreenSwatch)));
  ASSERT_TRUE(WaitUntil([&] { return SelectionBarUnder(main, kGreenSwatch); }));
  ASSERT_TRUE(PressAndWaitForProgress(run, main, kApply)) << run.Diagnosis();
  ASSERT_TRUE(WaitUntil([&] { return MiceShow({staticMode, 1, 2, kGreen}); })) << run.State();

  DWORD code = 0;
  std::string out = Vundroctl(L"profile 2 --rename Evening", &code);
  EXPECT_EQ(code, 0u) << out;
  EXPECT_NE(out.find("profile 2 is named Evening"), std::string::npos) << out;
  out = Vundroctl(L"profile 2", &code);
  EXPECT_EQ(code, 0u) << out;
  EXPECT_NE(out.find("profile 2 (Evening) is current"), std::string::npos) << out;
  // Profile 2's own choice: mode 0, red, on both mice, written before the answer came; the
  // window shows it (mode 0 has no colour, so no swatch is marked any more).
  EXPECT_TRUE(MiceShow({0, 1, 2, kRed})) << run.State();
  EXPECT_TRUE(WaitUntil([&] { return !SelectionBarUnder(main, kGreenSwatch); }));
  CProList stored;
  ASSERT_NE(OpenProfileStore(stored, run.AppDataDir().string() + "\\", "P"), nullptr);
  ASSERT_EQ(stored.GetCount(), 5u);
  EXPECT_EQ(StoredCurrentId(), stored.GetAt(1)->dwId);
  EXPECT_EQ(ProfileName(*stored.GetAt(1)), "Evening");
  EXPECT_EQ(stored.GetAt(0)->sync[staticMode].clrColors[0], kGreen);  // the profile left was saved

  out = Vundroctl(L"profile \"profile 1\"", &code);
  EXPECT_EQ(code, 0u) << out;
  EXPECT_TRUE(WaitUntil([&] { return MiceShow({staticMode, 1, 2, kGreen}); })) << run.State();
  EXPECT_TRUE(WaitUntil([&] { return SelectionBarUnder(main, kGreenSwatch); }));
  EXPECT_EQ(StoredCurrentId(), stored.GetAt(0)->dwId);

  // Refused: no such profile, a name too long (nothing changes).
  out = Vundroctl(L"profile 6", &code);
  EXPECT_EQ(code, 1u) << out;
  EXPECT_NE(out.find("no profile is numbered or named 6"), std::string::npos) << out;
  out = Vundroctl(L"profile 3 --rename \"A name far too long for it\"", &code);
  EXPECT_EQ(code, 1u) << out;
  out = Vundroctl(L"profiles", &code);
  EXPECT_EQ(code, 0u) << out;
  const size_t first = out.find("\"name\": \"Profile 1\"");
  EXPECT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find("\"current\": true"), out.find("\"current\"", first)) << out;
  EXPECT_TRUE(Responds(main));
  run.Stop();

  // Without the program vundroctl does the same itself.
  const std::wstring emulate = L" --emulate \"" + run.EmulationFile().wstring() + L"\"";
  out = Vundroctl(L"profile evening" + emulate, &code);
  EXPECT_EQ(code, 0u) << out;
  EXPECT_TRUE(MiceShow({0, 1, 2, kRed})) << run.State();
  out = Vundroctl(L"profile 1 --rename Day", &code);
  EXPECT_EQ(code, 0u) << out;
  ASSERT_NE(OpenProfileStore(stored, run.AppDataDir().string() + "\\", "P"), nullptr);
  EXPECT_EQ(stored.GetCurrent(), stored.GetAt(1));
  EXPECT_EQ(ProfileName(*stored.GetAt(0)), "Day");

  // Rules name the profile by its number and list it with its name.
  out = Vundroctl(L"rules add Game.exe evening", &code);
  EXPECT_EQ(code, 0u) << out;
  out = Vundroctl(L"rules add game.exe 9", &code);
  EXPECT_EQ(code, 1u) << out;
  out = Vundroctl(L"rules list", &code);
  EXPECT_EQ(code, 0u) << out;
  EXPECT_NE(out.find("game.exe -> 2 (Evening)"), std::string::npos) << out;
  EXPECT_NE(run.ReadAppData("profile-rules.ini").find("\r\ngame.exe=2\r\n"), std::string::npos);
  out = Vundroctl(L"rules remove game.exe", &code);
  EXPECT_EQ(code, 0u) << out;
  out = Vundroctl(L"rules remove game.exe", &code);
  EXPECT_EQ(code, 1u) << out;
}

// "Rename this profile…" of the tray menu: a name too long is refused in the dialog, which stays
// with the reason; a good one is stored at once.
TEST_F(ProfilesE2eTest, TheRenameDialogRefusesALongNameAndStoresAGoodOne) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  constexpr WPARAM kTrayRename = 0x600B;
  PostMessageW(main, WM_COMMAND, kTrayRename, 0);
  HWND dialog = run.WaitForWindow(L"VundroRenameTopWindow");
  ASSERT_NE(dialog, nullptr) << run.Diagnosis();
  HWND edit = FindWindowExW(dialog, nullptr, L"EDIT", nullptr);
  ASSERT_NE(edit, nullptr);
  // Another process's edit field tells its text only when asked with the message.
  wchar_t typed[64] = {};
  SendMessageW(edit, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(typed));
  EXPECT_STREQ(typed, L"Profile 1");
  RECT before{}, fieldBefore{};
  GetWindowRect(dialog, &before);
  GetWindowRect(edit, &fieldBefore);
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"A name far too long for it"));
  ASSERT_TRUE(ClickDialogButton(dialog, true));
  HWND message = FindWindowExW(dialog, nullptr, L"STATIC", nullptr);
  EXPECT_TRUE(WaitUntil([&] { return WindowText(message).find(L"too long") != std::wstring::npos; }))
      << Narrow(WindowText(message));
  EXPECT_TRUE(IsWindow(dialog));
  // The reason takes more than the question's line: the dialog grows and the field moves down,
  // so that the whole reason, the limit in it, shows.
  RECT after{}, fieldAfter{};
  const auto grownBy = [&] {
    GetWindowRect(dialog, &after);
    GetWindowRect(edit, &fieldAfter);
    return (after.bottom - after.top) - (before.bottom - before.top);
  };
  EXPECT_TRUE(WaitUntil([&] { return grownBy() > 0 && fieldAfter.top - fieldBefore.top == grownBy(); }))
      << "grown by " << grownBy() << ", the field moved by " << fieldAfter.top - fieldBefore.top;

  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Work & play"));
  ASSERT_TRUE(ClickDialogButton(dialog, true));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
  CProList stored;
  EXPECT_TRUE(WaitUntil([&] {
    return OpenProfileStore(stored, run.AppDataDir().string() + "\\", "P") &&
           ProfileName(*stored.GetAt(0)) == "Work & play";
  })) << run.Diagnosis();
  EXPECT_TRUE(Responds(main));
}

// Exit (the tray's, or an installer ending the program) while the rename dialog is open ends
// the dialog and the program.
TEST_F(ProfilesE2eTest, ExitEndsTheRenameDialogAndTheProgram) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  constexpr WPARAM kTrayRename = 0x600B;
  constexpr WPARAM kTrayExit = 0x6001;
  PostMessageW(main, WM_COMMAND, kTrayRename, 0);
  HWND dialog = run.WaitForWindow(L"VundroRenameTopWindow");
  ASSERT_NE(dialog, nullptr) << run.Diagnosis();
  PostMessageW(main, WM_COMMAND, kTrayExit, 0);
  EXPECT_TRUE(run.WaitForExit()) << run.Diagnosis();
  run.Stop();
  EXPECT_EQ(run.ExitCode(), 0u);
}

struct WindowSearch {
  DWORD process;
  HWND found;
};

BOOL CALLBACK MatchProcessWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->process || !IsWindowVisible(window)) return TRUE;
  search->found = window;
  return FALSE;
}

// The first visible top-level window of the process, or null.
HWND WindowOfProcess(DWORD process) {
  WindowSearch search{process, nullptr};
  EnumWindows(&MatchProcessWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Brings the window to the front and announces it as Windows does. Wine moves the foreground
// without raising the event, so the test raises it; the program hears it through its hook from
// another process as it would hear Windows.
void BringToFront(HWND window) {
  SetForegroundWindow(window);
  NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, window, OBJID_WINDOW, CHILDID_SELF);
}

// A rule for this test program: its window in front switches to profile 2 (after the settling
// time), another program's window in front brings profile 1 back, and the devices follow.
TEST_F(ProfilesE2eTest, ARuleSwitchesWhenItsProgramComesToTheFront) {
  fs::create_directories(run.AppDataDir());
  std::ofstream(run.AppDataDir() / "options.ini") << "[Options]\nSwitchProfileByProgram=1\n";
  std::ofstream(run.AppDataDir() / "profile-rules.ini") << "[Rules]\ne2e_tests.exe=2\n";
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_TRUE(run.WaitForLog("Main window ready, shown")) << run.Diagnosis();

  HWND own = CreateWindowExW(0, L"STATIC", L"Vundro test game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(own, nullptr);
  BringToFront(own);
  const bool switched = run.WaitForLog("Profile switched to Profile 2");
  DestroyWindow(own);
  ASSERT_TRUE(switched) << run.Diagnosis();
  EXPECT_TRUE(run.WaitForLog("Profile rule: e2e_tests.exe in front"));
  EXPECT_TRUE(run.WaitForLog("Auto apply over: 2 written, 0 skipped, 0 failed")) << run.Diagnosis();

  // Another program in front: the profile from before.
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring notepad = L"notepad.exe";
  ASSERT_TRUE(CreateProcessW(nullptr, notepad.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  WaitForInputIdle(pi.hProcess, kTimeoutMs);
  HWND other = nullptr;
  EXPECT_TRUE(WaitUntil([&] { return (other = WindowOfProcess(pi.dwProcessId)) != nullptr; }));
  if (other) BringToFront(other);
  const bool back = other && run.WaitForLog("Profile switched to Profile 1");
  TerminateProcess(pi.hProcess, 0);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_TRUE(back) << run.Diagnosis();
  CProList stored;
  ASSERT_NE(OpenProfileStore(stored, run.AppDataDir().string() + "\\", "P"), nullptr);
  EXPECT_EQ(stored.GetCurrent(), stored.GetAt(0));
  EXPECT_TRUE(Responds(main));
}

}  // namespace
}  // namespace vundro::e2e
