// What a user meets in the first minutes, end to end: the demo's start, a full row of seven
// devices beside Exit, choosing a device by clicking its icon, and the window by keyboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "catalogue/profile.h"
#include "catalogue/profile_store.h"
#include "e2e/e2e_harness.h"
#include "e2e/family_expectations.h"
#include "platform/win32/wide.h"

namespace vundro::e2e {
namespace {

using namespace layout;

constexpr POINT kExitCentre{(kExit.left + kExit.right) / 2, (kExit.top + kExit.bottom) / 2};
constexpr const wchar_t* kFan = L"Vundro Breeze VF120";
constexpr DWORD kArrivalTimeoutMs = 20000;
constexpr int kGreenSwatch = 3;

// A message of any kind the program shows (the skinned one, system boxes).
bool AnyMessage(DWORD processId) {
  for (const wchar_t* title : {kMessageDialogTitle, L"Warning", L"Error", L"Information", L"Info"})
    if (FindProcessWindow(processId, title)) return true;
  return false;
}

std::wstring Names(const std::vector<DeviceIcon>& icons) {
  std::wstring text;
  for (const DeviceIcon& icon : icons) text += icon.name + (icon.selected ? L"* " : L" ");
  return text;
}

// The window once it has painted everything: two pictures 200 ms apart that agree.
Screenshot Settled(HWND window) {
  Screenshot shot = Screenshot::Of(window);
  for (int k = 0; k < 25; ++k) {
    Sleep(200);
    Screenshot next = Screenshot::Of(window);
    if (next.pixels == shot.pixels) break;
    shot = std::move(next);
  }
  return shot;
}

void KeepScreenshot(const Screenshot& shot, const char* name) {
  // VUNDRO_E2E_SCREENSHOTS names a folder to keep it in.
  if (const char* keep = getenv("VUNDRO_E2E_SCREENSHOTS")) {
    EXPECT_TRUE(shot.SavePng(fs::path(keep) / name));
  }
}

// The demo's own file: five devices in the window at start without any message, the fan a few
// seconds after the window is up, then the headset as the seventh. With seven, Exit looks as it
// did, nothing covers it, and a click on it saves the profiles and ends the program.
TEST(WindowUseE2eTest, DemoStartsQuietlyTheFanArrivesAndExitStaysClickableBesideSeven) {
  ProgramRun run;
  run.WriteEmulation(ReadShared(run.Folder() / "demo" / "emulation.ini"));
  ASSERT_TRUE(run.Start());
  bool messageSeen = false;
  HWND main = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] {
        messageSeen = messageSeen || AnyMessage(run.ProcessId());
        return (main = run.MainWindow()) != nullptr;
      },
      kArrivalTimeoutMs))
      << run.Diagnosis();
  std::vector<DeviceIcon> icons;
  const bool fanArrived = WaitUntil(
      [&] {
        messageSeen = messageSeen || AnyMessage(run.ProcessId());
        icons = DeviceIcons(main);
        return icons.size() == 6 && icons.back().name == kFan && icons.back().selected;
      },
      kArrivalTimeoutMs);
  EXPECT_TRUE(fanArrived) << Names(icons);
  EXPECT_FALSE(messageSeen) << run.Diagnosis();
  // Five pages at start; the fan came through the arrival handling, after the window was up.
  const auto log = run.Log();
  const auto ready = std::find(log.begin(), log.end(), "Main window ready, shown");
  const auto arrival = std::find(log.begin(), log.end(), "OnDeviceIN: Find device success");
  EXPECT_EQ(
      std::count_if(log.begin(), ready, [](const std::string& l) { return l.rfind("CreatePageForDev:", 0) == 0; }), 5);
  EXPECT_TRUE(ready != log.end() && arrival != log.end() && ready < arrival);
  ASSERT_TRUE(fanArrived);
  const Screenshot six = Settled(main);
  KeepScreenshot(six, "main_window.png");

  ASSERT_TRUE(run.Plug("Device6"));
  ASSERT_TRUE(WaitUntil([&] { return (icons = DeviceIcons(main)).size() == 7; }, kArrivalTimeoutMs)) << Names(icons);
  const Screenshot seven = Settled(main);
  KeepScreenshot(seven, "main_window_seven.png");
  EXPECT_EQ(seven.Region(kExitCentre, 12), six.Region(kExitCentre, 12)) << "Exit does not look as it did";
  for (const DeviceIcon& icon : icons) {
    RECT overlap{};
    EXPECT_FALSE(IntersectRect(&overlap, &icon.rect, &kExit)) << "covered by " << Narrow(icon.name);
  }
  HWND exitButton = FindChildByText(main, L"Exit");
  ASSERT_NE(exitButton, nullptr);
  EXPECT_EQ(ChildWindowFromPointEx(main, kExitCentre, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT), exitButton);

  const fs::path profiles = run.AppDataDir() / kProfileFileName;
  std::error_code ignored;
  fs::remove(profiles, ignored);
  ASSERT_TRUE(ClickAt(main, kExitCentre.x, kExitCentre.y));
  EXPECT_TRUE(run.WaitForExit());
  EXPECT_NE(run.ExitCode(), 99u) << "had to be ended by force";
  EXPECT_TRUE(fs::exists(profiles));
}

// The first colour of an effect of a device's block in the stored current profile, for each
// hardware mode; empty when pro.dct does not load or has no block for the device.
std::vector<uint32_t> StoredEffectColours(const ProgramRun& run, const DefinitionFile& device, int effect) {
  const std::unique_ptr<Profile> p = StoredCurrentProfile(run.AppDataDir());
  if (!p) return {};
  for (const DeviceProfile& block : p->devices) {
    if (block.VID != device.vid() || block.PID != device.pid()) continue;
    std::vector<uint32_t> colours;
    for (const ModeSettings& mode : block.modes) colours.push_back(mode.effects[effect].clrColors[0]);
    return colours;
  }
  return {};
}

// Both mice take a green static colour; a click on the fourth icon selects that mouse, and
// Restore gives it (and only it) its defaults back.
TEST(WindowUseE2eTest, AClickOnTheFourthIconSelectsItAndRestoreResetsThatDevice) {
  ProgramRun run;
  run.RemoveFromProgram("Dev/kb/VK80");
  run.WriteEmulation(
      "[Device1]\nDefinition=Dev\\ms\\QRNM2207\\QRNM2207.ini\n"
      "[Device2]\nDefinition=Dev\\ms\\VM200\\VM200.ini\n"
      "[Device3]\nDefinition=Dev\\ms\\VM300\\VM300.ini\n"
      "[Device4]\nDefinition=Dev\\ms\\VM400\\VM400.ini\n");
  const DefinitionFile other(run.Folder() / "Dev" / "ms" / "VM300" / "VM300.ini");
  const DefinitionFile fourth(run.Folder() / "Dev" / "ms" / "VM400" / "VM400.ini");
  const int mode = StaticMode(fourth);
  ASSERT_GE(mode, 0);
  ASSERT_EQ(StaticMode(other), mode);
  const int effect = fourth.syncMode()[static_cast<size_t>(mode)];
  ASSERT_EQ(other.syncMode()[static_cast<size_t>(mode)], effect);

  ASSERT_TRUE(run.Start());
  HWND main = run.WaitForWindow();
  ASSERT_NE(main, nullptr);
  std::vector<DeviceIcon> icons;
  ASSERT_TRUE(WaitUntil([&] { return (icons = DeviceIcons(main)).size() == 4 && icons[0].selected; })) << Names(icons);
  ASSERT_EQ(icons[3].name, L"Vundro Glide VM400");
  ASSERT_TRUE(run.WaitForLog("ApplyThread Start"));

  ASSERT_TRUE(ChooseMode(run, main, mode));
  ASSERT_TRUE(ClickControl(main, SwatchCentre(kGreenSwatch)));
  ASSERT_TRUE(WaitUntil([&] { return SelectionBarUnder(main, kGreenSwatch); }));
  ASSERT_TRUE(PressAndWaitForProgress(run, main, kApply));
  ASSERT_TRUE(Responds(main));
  const std::vector<uint32_t> appliedOther = StoredEffectColours(run, other, effect);
  const std::vector<uint32_t> appliedFourth = StoredEffectColours(run, fourth, effect);
  ASSERT_FALSE(appliedOther.empty());
  ASSERT_FALSE(appliedFourth.empty());

  ASSERT_TRUE(ClickChild(icons[3].window));
  EXPECT_TRUE(WaitUntil([&] {
    icons = DeviceIcons(main);
    return icons.size() == 4 && icons[3].selected && !icons[0].selected;
  })) << Names(icons);

  ASSERT_TRUE(ClickControl(main, kRestore));
  ASSERT_TRUE(AnswerQuestion(run, true));
  HWND progress = run.WaitForWindow(kProgressDialogTitle);
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(progress); }));
  ASSERT_TRUE(Responds(main));
  const std::vector<uint32_t> restoredFourth = StoredEffectColours(run, fourth, effect);
  EXPECT_NE(restoredFourth, appliedFourth) << "the selected mouse kept its colour";
  EXPECT_EQ(StoredEffectColours(run, other, effect), appliedOther) << "a mouse that was not selected was reset";
  run.Stop();
  EXPECT_NE(run.ExitCode(), 99u);
}

// Presses Tab and waits until the focus has moved; the focused window then, or null.
HWND TabTo(HWND main, bool alt = false) {
  const HWND before = FocusedWindow(main);
  if (!PressKey(main, VK_TAB, alt)) return nullptr;
  HWND now = nullptr;
  WaitUntil([&] { return (now = FocusedWindow(main)) != before && now != nullptr; }, 3000);
  return now;
}

// Tab goes round the drop-down, the usable swatches and boxes, Apply, Restore, the icons and
// Exit, each named by its window text and marked while focused; the drop-down opens from the
// keyboard and takes its choice by arrows and Enter; Space on Apply applies.
TEST(WindowUseE2eTest, TabReachesEveryControlAndSpaceOnApplyApplies) {
  ProgramRun run;
  run.RemoveFromProgram("Dev/kb/VK80");
  run.WriteEmulation(
      "[Device1]\nDefinition=Dev\\ms\\VM200\\VM200.ini\n[Device2]\nDefinition=Dev\\ms\\VM300\\VM300.ini\n");
  const DefinitionFile mouse(run.Folder() / "Dev" / "ms" / "VM200" / "VM200.ini");
  const int staticMode = StaticMode(mouse);
  ASSERT_GE(staticMode, 0);
  ASSERT_TRUE(run.Start());
  HWND main = run.WaitForWindow();
  ASSERT_NE(main, nullptr);
  std::vector<DeviceIcon> icons;
  ASSERT_TRUE(WaitUntil([&] { return (icons = DeviceIcons(main)).size() == 2; }));
  ASSERT_TRUE(run.WaitForLog("ApplyThread Start"));
  // Static colour: every swatch and the brightness boxes can be used.
  ASSERT_TRUE(ChooseMode(run, main, staticMode));
  ASSERT_TRUE(WaitUntil([&] {
    HWND box = FindChildByText(main, L"Brightness: Low");
    return box && IsWindowEnabled(box);
  }));
  ASSERT_TRUE(Responds(main));  // the mode's whole handling is done
  HWND dropDown = ChildWindowFromPointEx(main, kModeDropDown, CWP_SKIPINVISIBLE);
  ASSERT_NE(dropDown, main);
  for (int k = 0; k < 30 && FocusedWindow(main) != dropDown; ++k) ASSERT_NE(TabTo(main), nullptr);
  ASSERT_EQ(FocusedWindow(main), dropDown);

  std::vector<std::wstring> expected = {WindowText(dropDown)};
  for (int k = 1; k <= 8; ++k) expected.push_back(L"Colour " + std::to_wstring(k));
  expected.push_back(L"Custom colour");
  for (const wchar_t* row : {L"Brightness: ", L"Speed: "})
    for (const wchar_t* level : {L"Low", L"Medium", L"High"}) {
      HWND box = FindChildByText(main, std::wstring(row) + level);
      ASSERT_NE(box, nullptr) << Narrow(std::wstring(row) + level);
      if (IsWindowEnabled(box)) expected.push_back(std::wstring(row) + level);
    }
  for (const wchar_t* button : {L"Apply", L"Restore", L"Vundro Glide VM200", L"Vundro Glide VM300", L"Exit"})
    expected.push_back(button);

  // Once round from the drop-down.
  std::vector<std::wstring> seen = {WindowText(dropDown)};
  HWND apply = nullptr;
  std::vector<uint32_t> applyUnfocused;
  for (size_t k = 1; k <= expected.size(); ++k) {
    HWND focus = TabTo(main);
    ASSERT_NE(focus, nullptr) << "Tab " << k;
    seen.push_back(WindowText(focus));
    if (seen.back() == L"Apply") apply = focus;
  }
  ASSERT_EQ(seen.back(), seen.front()) << "not round after " << expected.size() << " steps";
  seen.pop_back();
  EXPECT_EQ(seen, expected);

  // On a swatch the focus mark is white between black lines, whatever its colour (red here).
  HWND red = FindChildByText(main, L"Colour 1");
  ASSERT_NE(red, nullptr);
  while (FocusedWindow(main) != red) ASSERT_NE(TabTo(main), nullptr);
  const POINT redCentre = SwatchCentre(0);
  const int redLeft = redCentre.x - kSwatchHalf;
  EXPECT_TRUE(WaitUntil([&] {
    const Screenshot shot = Screenshot::Of(main);
    return shot.At(redLeft, redCentre.y) == 0x000000 && shot.At(redLeft + 1, redCentre.y) == 0xFFFFFF &&
           shot.At(redLeft + 3, redCentre.y) == 0x000000 && shot.At(redCentre.x, redCentre.y) == 0xFF0000;
  })) << "no two-tone focus mark on the red swatch";

  // The focus mark: Apply looks different with the focus than without it.
  ASSERT_NE(apply, nullptr);
  const POINT applyCentre = kApply;
  const auto withoutFocus = Screenshot::Of(main).Region(applyCentre, 14);
  while (FocusedWindow(main) != apply) ASSERT_NE(TabTo(main), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return Screenshot::Of(main).Region(applyCentre, 14) != withoutFocus; }))
      << "no focus mark on Apply";

  // The drop-down by keyboard: Alt+Down opens it on the current entry, Down and Enter pick the next.
  while (FocusedWindow(main) != dropDown) ASSERT_NE(TabTo(main), nullptr);
  const std::wstring before = WindowText(dropDown);
  ASSERT_TRUE(PressKey(main, VK_DOWN, true));
  HWND list = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (list = OtherProcessWindow(run.ProcessId(), {main})) != nullptr; }));
  ASSERT_TRUE(WaitUntil([&] { return FocusedWindow(main) == list || FocusedWindow(list) == list; }));
  ASSERT_TRUE(PressKey(list, staticMode < 3 ? VK_DOWN : VK_UP));
  ASSERT_TRUE(PressKey(list, VK_RETURN));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(list) && WindowText(dropDown) != before; }))
      << Narrow(WindowText(dropDown));
  EXPECT_TRUE(WaitUntil([&] { return FocusedWindow(main) == dropDown; }));

  // Space on Apply: the apply runs with its progress dialog.
  while (FocusedWindow(main) != apply) ASSERT_NE(TabTo(main), nullptr);
  ASSERT_TRUE(PressKey(main, VK_SPACE));
  HWND progress = run.WaitForWindow(kProgressDialogTitle);
  ASSERT_NE(progress, nullptr) << "Space on Apply started no apply";
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(progress); }));
  run.Stop();
  EXPECT_NE(run.ExitCode(), 99u);
}

}  // namespace
}  // namespace vundro::e2e
