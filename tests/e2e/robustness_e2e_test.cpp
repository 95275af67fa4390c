// The real program with a device of every family at once, under what goes wrong in use: a device
// failing in the middle of an apply, devices plugged and unplugged while one runs, every family
// unplugged and plugged in again, a restart, and a second start while the first sits in the tray.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "catalogue/profile_store.h"
#include "e2e/e2e_harness.h"

namespace vundro::e2e {
namespace {

struct Family {
  const char* definition;
  const char* name;
};
// In the order of the catalogue, which is the order of the first pages. The JX keyboard is
// removed from every run: it is always found and would take a page.
constexpr Family kFamilies[] = {
    {"Dev\\ms\\QRNM2207\\QRNM2207.ini", "QRNM2207"},        // MS2 mouse
    {"Dev\\ms\\VM200\\VM200.ini", "Vundro Glide VM200"},    // JX wired mouse
    {"Dev\\ms\\VW500\\VW500.ini", "Vundro Air VW500"},      // JX 2.4 GHz mouse
    {"Dev\\kb\\VK100\\VK100.ini", "Vundro Strike VK100"},   // Wismicro keyboard
    {"Dev\\kb\\VK61\\VK61.ini", "Vundro Strike VK61"},      // Sonix keyboard
    {"Dev\\fan\\VF120\\VF120.ini", "Vundro Breeze VF120"},  // fan controller
    {"Dev\\headset\\VH70\\VH70.ini", "Vundro Echo VH70"},   // headset
};
constexpr int kFamilyCount = static_cast<int>(std::size(kFamilies));
constexpr int kMs2 = 0, kJxWired = 1, kJx24g = 2, kWismicro = 3, kSonix = 4, kFan = 5, kHeadset = 6;
// Plugged in after the start: five at start leave the window without its "too many" message.
constexpr int kPluggedLater[] = {kWismicro, kHeadset};

using namespace layout;
constexpr int kStaticColourMode = 2;  // every family's definition maps it to a one-colour effect
constexpr int kHighest = 2;
constexpr int kOrange = 1, kYellow = 2, kGreen = 3, kBlue = 4, kMagenta = 5, kCyan = 6;

std::string Section(int family) { return "Device" + std::to_string(family + 1); }

// Every family, each with its extra keys.
std::string Emulation(const std::map<int, std::string>& extra) {
  std::string text;
  for (int f = 0; f < kFamilyCount; ++f) {
    text.append("[").append(Section(f)).append("]\nDefinition=").append(kFamilies[f].definition).append("\n");
    if (std::find(std::begin(kPluggedLater), std::end(kPluggedLater), f) != std::end(kPluggedLater))
      text += "Plugged=0\n";
    if (const auto it = extra.find(f); it != extra.end()) text += it->second + "\n";
  }
  return text;
}

// Each device's line of the state file from its name on, by name, without the fan's count of
// keep-alive reports, which grows by itself.
std::map<std::string, std::string> DeviceLines(const std::string& state) {
  static const std::regex keepAlive(", [0-9]+ keep-alive reports");
  std::map<std::string, std::string> lines;
  std::istringstream in(state);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (const Family& f : kFamilies) {
      const size_t at = line.find(std::string(f.name) + " [");
      if (at != std::string::npos) lines[f.name] = std::regex_replace(line.substr(at), keepAlive, "");
    }
  }
  return lines;
}

// The row as the window shows it, "name*" for the selected icon, "@?" after one that is not at
// its position (seven take the tight row, which ends left of Exit).
std::wstring RowText(HWND main) {
  std::wstring text;
  const auto icons = DeviceIcons(main);
  const LONG step = icons.size() == 7 ? 122 : 141;
  for (size_t k = 0; k < icons.size(); ++k) {
    const RECT& r = icons[k].rect;
    const bool inPlace = r.left == 10 + step * static_cast<LONG>(k) && r.top == 540;
    text += icons[k].name + (icons[k].selected ? L"*" : L"") + (inPlace ? L"" : L"@?") + L" ";
  }
  return text;
}

// Where the row should have each device: the present ones in slot order, the one that arrived
// last at the end (until the next removal lays the row out afresh); an arrival is selected, the
// removal of the selected one selects the first present slot.
struct RowModel {
  std::vector<std::string> slots;
  std::set<std::string> present;
  std::string last, selected;

  void Arrived(const std::string& name) {
    present.insert(name);
    last = selected = name;
  }
  void Removed(const std::string& name) {
    present.erase(name);
    last.clear();
    if (selected != name) return;
    selected.clear();
    for (const std::string& s : slots)
      if (present.count(s) && selected.empty()) selected = s;
  }
  std::wstring Text() const {
    std::string text;
    for (const std::string& s : slots)
      if (present.count(s) && s != last) text += s + (s == selected ? "*" : "") + " ";
    if (!last.empty()) text += last + (last == selected ? "*" : "") + " ";
    return std::wstring(text.begin(), text.end());
  }
};

class RobustnessE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(run.RemoveFromProgram("Dev/kb/VK80")); }

  // Starts the program with every family, five at start and the other two plugged in then;
  // waits for the row of seven.
  void StartWithAllFamilies(const std::map<int, std::string>& extra = {},
                            const std::vector<int>& plug = {std::begin(kPluggedLater), std::end(kPluggedLater)}) {
    run.WriteEmulation(Emulation(extra));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    for (int f : plug) ASSERT_TRUE(run.Plug(Section(f)));
    const size_t shown = kFamilyCount - std::size(kPluggedLater) + plug.size();
    ASSERT_TRUE(WaitUntil([&] { return DeviceIcons(main).size() == shown; }, 3 * kTimeoutMs)) << run.Diagnosis();
  }

  void StartProgram() {
    ASSERT_TRUE(run.Start());
    main = run.WaitForWindow();
    ASSERT_NE(main, nullptr) << run.Diagnosis();
    ASSERT_TRUE(run.WaitForLog("ApplyThread Start"));
  }

  void Click(POINT at) { ASSERT_TRUE(ClickControl(main, at)) << "no enabled control at " << at.x << "," << at.y; }

  void ChooseMode(int mode) { ASSERT_TRUE(e2e::ChooseMode(run, main, mode)); }

  void ChooseColour(int swatch) {
    Click(SwatchCentre(swatch));
    // The swatch reports its click by a posted message: wait until the window took it.
    ASSERT_TRUE(WaitUntil([&] { return SelectionBarUnder(swatch); }));
  }

  bool SelectionBarUnder(int swatch) const { return e2e::SelectionBarUnder(main, swatch); }

  std::vector<uint32_t> Region(POINT centre, int half = 8) const { return Screenshot::Of(main).Region(centre, half); }

  std::wstring ModeText() const {
    HWND dropDown = ChildWindowFromPointEx(main, kModeDropDown, CWP_SKIPINVISIBLE);
    return dropDown && dropDown != main ? WindowText(dropDown) : L"";
  }

  // Presses Apply; the progress dialog, or null.
  HWND PressApply() {
    Click(kApply);
    return run.WaitForWindow(kProgressDialogTitle);
  }

  // Waits for the progress dialog to go and answers the failure message that may follow it, as
  // a user would; the messages seen, or -1 when the dialog stayed.
  int AnswerFailuresUntilProgressCloses() {
    std::set<HWND> seen;
    const auto answer = [&] {
      // Clicked until it goes: a click that comes while the box still sets itself up is lost.
      if (HWND box = FindProcessWindow(run.ProcessId(), kMessageDialogTitle)) {
        seen.insert(box);
        if (HWND ok = FindChildByText(box, L"OK")) ClickChild(ok);
      }
    };
    const bool closed = WaitUntil(
        [&] {
          answer();
          return !FindProcessWindow(run.ProcessId(), kProgressDialogTitle, false);
        },
        3 * kTimeoutMs);
    if (!closed) return -1;
    // The message comes right after the dialog's close.
    WaitUntil(
        [&] {
          answer();
          return false;
        },
        1500);
    WaitUntil([&] { return !FindProcessWindow(run.ProcessId(), kMessageDialogTitle); });
    return static_cast<int>(seen.size());
  }

  // The devices whose line changed since then, by name.
  std::set<std::string> Changed(const std::map<std::string, std::string>& before) const {
    std::set<std::string> changed;
    for (const auto& [name, line] : DeviceLines(run.State()))
      if (!before.count(name) || before.at(name) != line) changed.insert(name);
    return changed;
  }

  bool Responds() const { return e2e::Responds(main); }

  ProgramRun run;
  HWND main = nullptr;
};

// The Sonix keyboard's write fails half-way: the others are still written, and once the progress
// dialog has gone the program's own message names the keyboard and what to do; the next apply
// runs the same way.
TEST_F(RobustnessE2eTest, ADeviceFailingMidApplyIsNamedAndTheOthersAreStillWritten) {
  // The keyboard's wake-up command and the layout command go through, the layout's data does not.
  ASSERT_NO_FATAL_FAILURE(StartWithAllFamilies({{kSonix, "FailAfter=4"}}));
  ASSERT_NO_FATAL_FAILURE(ChooseMode(kStaticColourMode));
  const std::string failing = kFamilies[kSonix].name;
  std::set<std::string> others;
  for (const Family& f : kFamilies)
    if (f.name != failing) others.insert(f.name);
  for (int colour : {kGreen, kBlue}) {
    ASSERT_NO_FATAL_FAILURE(ChooseColour(colour));
    const auto before = DeviceLines(run.State());
    HWND progress = PressApply();
    ASSERT_NE(progress, nullptr);
    HWND box = run.WaitForWindow(kMessageDialogTitle, 3 * kTimeoutMs);
    ASSERT_NE(box, nullptr) << run.Diagnosis();
    EXPECT_FALSE(IsWindow(progress)) << "the message came up over the progress dialog";
    EXPECT_EQ(FindProcessWindow(run.ProcessId(), L"Error"), nullptr) << "a system box besides";
    EXPECT_EQ(GetWindow(box, GW_OWNER), main);
    const std::wstring text = StaticTexts(box);
    EXPECT_NE(text.find(std::wstring(failing.begin(), failing.end())), std::wstring::npos);
    for (const std::string& name : others)
      EXPECT_EQ(text.find(std::wstring(name.begin(), name.end())), std::wstring::npos) << name;
    EXPECT_NE(text.find(L"Debug=2"), std::wstring::npos);
    EXPECT_TRUE(WaitUntil([&] { return Changed(before) == others; })) << run.State();
    if (const char* keep = getenv("VUNDRO_E2E_SCREENSHOTS"); keep && colour == kGreen) {
      // Once it has painted its buttons too: two pictures a moment apart are the same.
      Screenshot shot;
      WaitUntil([&] {
        const Screenshot earlier = Screenshot::Of(box);
        Sleep(200);
        shot = Screenshot::Of(box);
        return shot.DistinctColours() > 20 && shot.pixels == earlier.pixels;
      });
      EXPECT_TRUE(shot.SavePng(fs::path(keep) / "apply-failed.png"));
    }
    if (HWND ok = FindChildByText(box, L"OK")) ClickChild(ok);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
    EXPECT_TRUE(Responds());
  }
  run.Stop();
  EXPECT_NE(run.ExitCode(), 99u) << "had to be ended by force";
}

// A device plugged in and another unplugged while the progress dialog is up: the apply ends, the
// row shows the devices now present, and the next apply writes exactly those.
// Closed while the failure message waits for its answer: the program closes the message itself
// and exits normally with its profiles saved.
TEST_F(RobustnessE2eTest, ClosingWhileAFailureMessageWaitsEndsNormally) {
  ASSERT_NO_FATAL_FAILURE(StartWithAllFamilies({{kSonix, "FailAfter=4"}}));
  ASSERT_NE(PressApply(), nullptr);
  ASSERT_NE(run.WaitForWindow(kMessageDialogTitle, 3 * kTimeoutMs), nullptr) << run.Diagnosis();
  run.Stop();
  EXPECT_NE(run.ExitCode(), 99u) << "had to be ended by force";
  EXPECT_EQ(run.ReadAppData("curid.dct").size(), 4u);
}

TEST_F(RobustnessE2eTest, HotPlugDuringAnApplyLeavesTheRightRowAndTheNextApplyWritesThePresentDevices) {
  ASSERT_NO_FATAL_FAILURE(StartWithAllFamilies({}, {kWismicro}));
  ASSERT_NO_FATAL_FAILURE(ChooseMode(kStaticColourMode));
  ASSERT_NO_FATAL_FAILURE(ChooseColour(kYellow));
  const auto atStart = DeviceLines(run.State());
  HWND progress = PressApply();
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(run.Plug(Section(kHeadset)));
  ASSERT_TRUE(run.Unplug(Section(kFan)));
  EXPECT_TRUE(IsWindow(progress)) << "the apply was over before the devices changed";
  // The fan was handed to the worker with the others: its write fails once it is gone, and the
  // user may be told so.
  const int failures = AnswerFailuresUntilProgressCloses();
  EXPECT_NE(failures, -1) << "the progress dialog stayed\n" << run.Diagnosis();
  EXPECT_LE(failures, 1);
  EXPECT_TRUE(Responds());
  const auto written = Changed(atStart);
  for (int f : {kMs2, kJxWired, kJx24g, kWismicro, kSonix})
    EXPECT_TRUE(written.count(kFamilies[f].name)) << kFamilies[f].name;

  std::wstring row;
  const std::wstring wanted =
      L"QRNM2207 Vundro Glide VM200 Vundro Air VW500 Vundro Strike VK61 Vundro Strike VK100 "
      L"Vundro Echo VH70* ";
  EXPECT_TRUE(WaitUntil([&] { return (row = RowText(main)) == wanted; })) << row;
  ASSERT_TRUE(run.WaitForState(std::string(kFamilies[kFan].name) + " [VID_3A2D&PID_5014] unplugged"));

  ASSERT_NO_FATAL_FAILURE(ChooseColour(kCyan));
  const auto before = DeviceLines(run.State());
  ASSERT_NE(PressApply(), nullptr);
  EXPECT_EQ(AnswerFailuresUntilProgressCloses(), 0) << run.Diagnosis();
  std::set<std::string> present;
  for (int f = 0; f < kFamilyCount; ++f)
    if (f != kFan) present.insert(kFamilies[f].name);
  EXPECT_TRUE(WaitUntil([&] { return Changed(before) == present; })) << run.State();
  run.Stop();
  EXPECT_NE(run.ExitCode(), 99u) << "had to be ended by force";
}

// Every family in turn leaves the row and comes back: the gap closes, the returning icon takes
// its old slot, last in the row and selected; the next apply writes every device.
TEST_F(RobustnessE2eTest, EachFamilyUnpluggedAndPluggedInAgainComesBackAndIsWritten) {
  ASSERT_NO_FATAL_FAILURE(StartWithAllFamilies());
  // Slots in the order the pages were made: the five found at start, then the two plugged in.
  RowModel model;
  for (int f = 0; f < kFamilyCount; ++f)
    if (std::find(std::begin(kPluggedLater), std::end(kPluggedLater), f) == std::end(kPluggedLater))
      model.slots.push_back(kFamilies[f].name);
  for (int f : kPluggedLater) model.slots.push_back(kFamilies[f].name);
  model.present.insert(model.slots.begin(), model.slots.end());
  model.Arrived(kFamilies[kPluggedLater[std::size(kPluggedLater) - 1]].name);
  std::wstring row;
  ASSERT_TRUE(WaitUntil([&] { return (row = RowText(main)) == model.Text(); })) << row;
  std::map<std::wstring, HWND> slotWindows;
  for (const DeviceIcon& icon : DeviceIcons(main)) slotWindows[icon.name] = icon.window;

  // The selected one first (the last plugged in), so that both removal rules are met.
  for (int i = 0; i < kFamilyCount; ++i) {
    const int f = (kPluggedLater[std::size(kPluggedLater) - 1] + i) % kFamilyCount;
    const std::string name = kFamilies[f].name;
    SCOPED_TRACE(name);
    ASSERT_TRUE(run.Unplug(Section(f)));
    model.Removed(name);
    EXPECT_TRUE(WaitUntil([&] { return (row = RowText(main)) == model.Text(); })) << row;
    ASSERT_TRUE(run.Plug(Section(f)));
    model.Arrived(name);
    EXPECT_TRUE(WaitUntil([&] { return (row = RowText(main)) == model.Text(); }, 2 * kTimeoutMs)) << row;
    const auto icons = DeviceIcons(main);
    ASSERT_FALSE(icons.empty());
    EXPECT_EQ(icons.back().window, slotWindows[icons.back().name]) << "not its old slot";
  }

  ASSERT_NO_FATAL_FAILURE(ChooseMode(kStaticColourMode));
  ASSERT_NO_FATAL_FAILURE(ChooseColour(kMagenta));
  const auto before = DeviceLines(run.State());
  ASSERT_NE(PressApply(), nullptr);
  EXPECT_EQ(AnswerFailuresUntilProgressCloses(), 0) << run.Diagnosis();
  std::set<std::string> all;
  for (const Family& f : kFamilies) all.insert(f.name);
  EXPECT_TRUE(WaitUntil([&] { return Changed(before) == all; })) << run.State();
  run.Stop();
  EXPECT_NE(run.ExitCode(), 99u) << "had to be ended by force";
}

// The profiles an apply saved are what the next run reads, untouched by its start; that run sits
// in the tray until a second start brings its window up, showing the stored choice.
TEST_F(RobustnessE2eTest, ProfilesSurviveARestartIntoTheTrayAndASecondStartShowsTheStoredChoice) {
  run.WriteEmulation(Emulation({}));
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  const std::wstring modeAtStart = ModeText();
  const auto boxAtStart = Region(BrightnessBox(kHighest));
  ASSERT_NO_FATAL_FAILURE(ChooseMode(kStaticColourMode));
  Click(BrightnessBox(kHighest));
  ASSERT_NO_FATAL_FAILURE(ChooseColour(kOrange));
  const std::wstring modeChosen = ModeText();
  EXPECT_NE(modeChosen, modeAtStart);
  std::vector<uint32_t> boxChosen;
  ASSERT_TRUE(WaitUntil([&] { return (boxChosen = Region(BrightnessBox(kHighest))) != boxAtStart; }))
      << "the highest brightness box does not show checked";
  ASSERT_NE(PressApply(), nullptr);
  EXPECT_EQ(AnswerFailuresUntilProgressCloses(), 0) << run.Diagnosis();
  run.Stop();
  ASSERT_NE(run.ExitCode(), 99u);
  const std::string profiles = run.ReadAppData(kProfileFileName);
  const std::string currentId = run.ReadAppData(kCurrentIdFileName);
  ASSERT_EQ(profiles.size(), kProfileFileSize);
  ASSERT_EQ(currentId.size(), 4u);

  run.SetConfig("TrayIcon", "1");
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(WaitUntil([&] { return (main = run.MainWindow(false)) != nullptr; }));
  ASSERT_TRUE(run.WaitForLog("ApplyThread Start"));
  EXPECT_TRUE(WaitUntil([&] { return HasTrayIcon(main); }));
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_TRUE(run.ReadAppData(kProfileFileName) == profiles) << "pro.dct changed by the start";
  EXPECT_EQ(run.ReadAppData(kCurrentIdFileName), currentId);

  ProgramRun second;
  second.WriteEmulation("[Emulation]\n");
  ASSERT_TRUE(second.Start());
  EXPECT_TRUE(second.WaitForExit());
  EXPECT_NE(second.ExitCode(), 99u);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(main) != FALSE; })) << "the first window stayed hidden";
  EXPECT_EQ(run.WaitForWindow(), main);

  EXPECT_EQ(ModeText(), modeChosen);
  EXPECT_TRUE(WaitUntil([&] { return Region(BrightnessBox(kHighest)) == boxChosen; }));
  for (int k = 0; k < 8; ++k) EXPECT_EQ(SelectionBarUnder(k), k == kOrange) << "selection bar under swatch " << k;
  run.Stop();
  EXPECT_NE(run.ExitCode(), 99u);
  EXPECT_EQ(run.ReadAppData(kCurrentIdFileName), currentId);
}

}  // namespace
}  // namespace vundro::e2e
