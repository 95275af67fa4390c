// The real program with one emulated device of every family at once: each of the four shared
// lighting modes applied in turn, Restore on a selected device, and ApplyNow. What each device
// must end up showing is worked out from its definition file alone (family_expectations).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_harness.h"
#include "e2e/family_expectations.h"

namespace vundro::e2e {
namespace {

using namespace layout;

// The window looks the same in two pictures a moment apart: it has painted.
bool SameShotTwice(HWND window) {
  const Screenshot first = Screenshot::Of(window);
  Sleep(200);
  return Screenshot::Of(window).pixels == first.pixels;
}

// kEveryFamily: six devices at start, the most the window shows then; the Wismicro keyboard is
// plugged in as the seventh, which selects it (the device Restore addresses). The JX keyboard,
// which is always found and is sent nothing, would take a page, so the run's program folder goes
// without its definition.
constexpr const char* kDefinitions[] = {"ms/VM200/VM200.ini", "ms/VW500/VW500.ini",  "ms/QRNM2207/QRNM2207.ini",
                                        "kb/VK61/VK61.ini",   "fan/VF120/VF120.ini", "headset/VH70/VH70.ini",
                                        "kb/VK100/VK100.ini"};
constexpr size_t kPluggedLast = 6;
constexpr DWORD kApplyTimeoutMs = 3 * kTimeoutMs;  // seven devices on a loaded machine

// The window's lighting panel as the user drives it, and the shared choice it leaves in the
// profile: a row or swatch strip that the mode greys out keeps the stored value, and the
// selected swatch stays selected across modes without swatches.
class ChoiceModel {
 public:
  static bool Swatches(int mode) { return mode == 1 || mode == 2; }

  void ChooseMode(int m) {
    mode_ = m;
    if (!Swatches(m)) return;
    selected_ = -1;  // a colour no swatch has marks none
    for (int k = 0; k < 8; ++k)
      if (kSwatchColours[k] == stored_[static_cast<size_t>(m)].colour) {
        selected_ = k;
        break;
      }
  }
  void Speed(int step) { stored_[static_cast<size_t>(mode_)].speed = step; }
  void Brightness(int step) { stored_[static_cast<size_t>(mode_)].brightness = step; }
  void Swatch(int k) {
    selected_ = k;
    stored_[static_cast<size_t>(mode_)].colour = kSwatchColours[k];
  }
  // Apply first stores what the window shows: the selected swatch even where it is greyed.
  SharedChoice Apply() {
    if (selected_ >= 0) stored_[static_cast<size_t>(mode_)].colour = kSwatchColours[selected_];
    return current();
  }
  // Restore goes back to the defaults and applies mode 0 without reading the window.
  SharedChoice Restore() {
    stored_ = Defaults();
    ChooseMode(0);
    return current();
  }
  SharedChoice current() const { return stored_[static_cast<size_t>(mode_)]; }

 private:
  static std::array<SharedChoice, 4> Defaults() { return {{{0}, {1}, {2}, {3}}}; }
  std::array<SharedChoice, 4> stored_ = Defaults();
  int mode_ = 0;
  int selected_ = -1;  // none at start: mode 0 greys the swatches
};

class FamiliesE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(run.RemoveFromProgram("Dev/kb/VK80"));
    run.WriteEmulation(kEveryFamily);
    for (const char* file : kDefinitions) devices.emplace_back(run.Folder() / "Dev" / file);
  }

  // Starts the program with six devices and plugs in the seventh.
  void StartWithEveryFamily() {
    ASSERT_TRUE(run.Start());
    // The sixth page at start comes with the note that no more devices can be shown.
    ASSERT_TRUE(run.AnswerMessage(kMessageDialogTitle, L"OK")) << run.Diagnosis();
    main = run.WaitForWindow();
    ASSERT_NE(main, nullptr) << run.Diagnosis();
    ASSERT_TRUE(run.WaitForLog("ApplyThread Start"));
    ASSERT_TRUE(WaitUntil([&] { return DeviceIcons(main).size() == 6; })) << "icons: " << DeviceIcons(main).size();
    ASSERT_TRUE(run.Plug("Device7"));
    ASSERT_TRUE(WaitUntil([&] { return DeviceIcons(main).size() == 7; }, kApplyTimeoutMs)) << run.State();
  }

  void Click(POINT at) { ASSERT_TRUE(ClickControl(main, at)) << "no enabled control at " << at.x << "," << at.y; }

  // What differs between every device's expectation and the state file, once it stops
  // differing or the time is up.
  std::string WaitForEveryDevice(const SharedChoice& choice, const std::function<void()>& meanwhile = {}) const {
    std::string problems;
    WaitUntil(
        [&] {
          if (meanwhile) meanwhile();
          const std::string state = run.State();
          problems.clear();
          for (const DefinitionFile& d : devices) problems += Mismatch(ExpectedAfterApply(d, choice), state);
          return problems.empty();
        },
        kApplyTimeoutMs);
    return problems;
  }

  // Devices the apply worker has finished so far.
  size_t AppliesOver() const {
    const auto log = run.Log();
    return static_cast<size_t>(std::count(log.begin(), log.end(), std::string("Apply Over")));
  }

  static std::string Describe(const SharedChoice& c) {
    return "mode " + std::to_string(c.mode) + ", speed step " + std::to_string(c.speed) + ", brightness step " +
           std::to_string(c.brightness) + ", colour " + ColourText(c.colour);
  }

  ProgramRun run;
  std::vector<DefinitionFile> devices;
  HWND main = nullptr;
  ChoiceModel window;
};

// The comparison itself: a line that shows something else is named item by item.
TEST(FamilyExpectationsTest, AMismatchNamesTheDeviceTheItemAndBothValues) {
  const DefinitionFile mouse(DistDir() / "Dev" / "ms" / "VM200" / "VM200.ini");
  const Expectation e = ExpectedAfterApply(mouse, {2, 1, 0, 0x00FF00});
  ASSERT_EQ(e.error, "");
  const std::string line =
      "JX wired mouse    Vundro Glide VM200 [VID_258A&PID_0033] plugged in: effect 2, colour "
      "#00FF00, brightness 2, mode 1, sensor code 8, effects by mode 2 2 3, 3 settings blocks "
      "written\n";
  EXPECT_EQ(Mismatch(e, line), "");
  std::string wrong = line;
  wrong.replace(wrong.find("#00FF00"), 7, "#0000FF");
  const std::string problem = Mismatch(e, wrong);
  EXPECT_EQ(problem.substr(0, problem.find('\n')),
            "Vundro Glide VM200 [VID_258A&PID_0033]: colour '#00FF00' expected, shown: '#0000FF'");
  EXPECT_EQ(Mismatch(e, "fan controller    Other [VID_1234&PID_0001] plugged in: effect 2\n"),
            "Vundro Glide VM200 [VID_258A&PID_0033]: no line in the state file\n");
}

TEST_F(FamiliesE2eTest, EveryModeReachesEveryFamilyAndRestoreGivesTheSelectedDeviceItsDefaults) {
  ASSERT_NO_FATAL_FAILURE(StartWithEveryFamily());

  // Each mode with the controls it offers; mode 3 offers none and keeps the selected swatch.
  struct Step {
    int mode, speed, brightness, swatch;  // -1: not touched
  };
  constexpr Step kSteps[] = {{0, 0, -1, -1}, {1, 2, -1, 3}, {2, -1, 0, 4}, {3, -1, -1, -1}};
  SharedChoice mode2;
  for (const Step& step : kSteps) {
    SCOPED_TRACE("mode " + std::to_string(step.mode));
    ASSERT_TRUE(ChooseMode(run, main, step.mode));
    window.ChooseMode(step.mode);
    if (step.speed >= 0) {
      Click(SpeedBox(step.speed));
      window.Speed(step.speed);
    }
    if (step.brightness >= 0) {
      Click(BrightnessBox(step.brightness));
      window.Brightness(step.brightness);
    }
    if (step.swatch >= 0) {
      Click(SwatchCentre(step.swatch));
      ASSERT_TRUE(WaitUntil([&] { return SelectionBarUnder(main, step.swatch); }));
      window.Swatch(step.swatch);
    }
    const SharedChoice choice = window.Apply();
    if (step.mode == 2) mode2 = choice;
    ASSERT_TRUE(PressAndWaitForProgress(run, main, kApply)) << "no progress dialog, or it stayed";
    const std::string problems = WaitForEveryDevice(choice);
    EXPECT_EQ(problems, "") << Describe(choice) << "\n" << run.State();
  }

  // Restore on the Wismicro keyboard, selected since it arrived: its block goes back to its
  // definition, every device gets the reset choice, the other blocks keep what the applies
  // gave them.
  const DefinitionFile& selected = devices[kPluggedLast];
  const std::string name = selected.Name();
  const auto icons = DeviceIcons(main);
  const auto icon = std::find_if(icons.begin(), icons.end(), [](const DeviceIcon& i) { return i.selected; });
  ASSERT_NE(icon, icons.end());
  ASSERT_EQ(icon->name, std::wstring(name.begin(), name.end()));
  Click(kRestore);
  ASSERT_TRUE(AnswerQuestion(run, true));
  HWND progress = run.WaitForWindow(kProgressDialogTitle);
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(progress); }, kApplyTimeoutMs));
  const SharedChoice reset = window.Restore();
  EXPECT_EQ(WaitForEveryDevice(reset), "") << run.State();

  ASSERT_TRUE(Responds(main));  // back in its message loop: the save is done
  const auto stored = StoredProfile::Load(run.AppDataDir());
  ASSERT_TRUE(stored.has_value()) << "pro.dct or curid.dct does not load";
  EXPECT_EQ(stored->syncChoice(), 0);
  for (int m = 0; m < 4; ++m) {
    const SharedChoice s = stored->sync(m);
    EXPECT_EQ(s.speed, 1) << "mode " << m;
    EXPECT_EQ(s.brightness, 2) << "mode " << m;
    EXPECT_EQ(s.colour, 0x0000FFu) << "mode " << m;
  }
  const size_t mode2Position = static_cast<size_t>(selected.syncMode()[2]);
  const auto defaults = DefaultRecord(selected, static_cast<int>(mode2Position));
  ASSERT_TRUE(defaults.has_value());
  EXPECT_TRUE(stored->Record(selected.vid(), selected.pid(), static_cast<int>(mode2Position)) == *defaults)
      << selected.Name() << ": the mode 2 effect was not reset to the definition's";
  EXPECT_EQ(stored->CurrentEffect(selected.vid(), selected.pid()), selected.syncMode()[0]);
  for (const DefinitionFile& d : devices) {
    if (&d == &selected) continue;
    ASSERT_TRUE(stored->HasDevice(d.vid(), d.pid())) << d.Name();
    const LightingRecord kept = stored->Record(d.vid(), d.pid(), d.syncMode()[2]);
    EXPECT_EQ(kept.colours[0], mode2.colour) << d.Name() << ": lost the colour of the mode 2 apply";
  }
  run.Stop();
  EXPECT_NE(run.ExitCode(), 99u) << "had to be ended by force";
}

TEST_F(FamiliesE2eTest, WithApplyNowASwatchClickWritesEveryFamilyWithoutProgressDialog) {
  run.SetConfig("ApplyNow", "1");
  ASSERT_NO_FATAL_FAILURE(StartWithEveryFamily());
  bool progressSeen = false;
  const auto noteProgress = [&] {
    progressSeen = progressSeen || FindProcessWindow(run.ProcessId(), kProgressDialogTitle, false);
  };

  // Mode 1 with the slowest speed and yellow, then mode 2 with the middle brightness and cyan:
  // the swatch click alone writes the devices, the other clicks write nothing.
  struct Step {
    int mode;
    POINT box;
    bool speedBox;
    int step, swatch;
  };
  const Step steps[] = {{1, SpeedBox(0), true, 0, 2}, {2, BrightnessBox(1), false, 1, 6}};
  size_t dispatches = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("mode " + std::to_string(s.mode));
    ASSERT_TRUE(ChooseMode(run, main, s.mode));
    window.ChooseMode(s.mode);
    Click(s.box);
    s.speedBox ? window.Speed(s.step) : window.Brightness(s.step);
    Click(SwatchCentre(s.swatch));
    window.Swatch(s.swatch);
    const SharedChoice choice = window.Apply();
    EXPECT_EQ(WaitForEveryDevice(choice, noteProgress), "") << Describe(choice) << "\n" << run.State();
    // A swatch click while a dispatch runs starts none: the next step waits until this one
    // has handed out its last device.
    ++dispatches;
    ASSERT_TRUE(WaitUntil([&] { return AppliesOver() >= dispatches * devices.size(); })) << AppliesOver();
  }
  EXPECT_FALSE(progressSeen);
  run.Stop();
  EXPECT_NE(run.ExitCode(), 99u) << "had to be ended by force";
}

// A colour of the user's own, typed into the colour chooser, reaches every family; it is kept in
// the profiles and the chooser's colours in options.ini, and after a restart the window shows
// it again (no swatch marked) and Apply gives it to devices that lost their lighting.
TEST_F(FamiliesE2eTest, ACustomColourReachesEveryFamilyAndSurvivesARestart) {
  ASSERT_NO_FATAL_FAILURE(StartWithEveryFamily());
  constexpr uint32_t kOwnColour = 0x563412;  // red 0x12, green 0x34, blue 0x56
  ASSERT_TRUE(ChooseMode(run, main, 1));
  ASSERT_TRUE(ChooseCustomColour(run, main, kOwnColour)) << run.Diagnosis();
  EXPECT_TRUE(WaitUntil([&] { return CustomColourShown(main, kOwnColour); }));
  const SharedChoice choice{1, 1, 2, kOwnColour};
  ASSERT_TRUE(PressAndWaitForProgress(run, main, kApply)) << run.Diagnosis();
  EXPECT_EQ(WaitForEveryDevice(choice), "") << Describe(choice) << "\n" << run.State();
  if (const char* keep = getenv("VUNDRO_E2E_SCREENSHOTS")) {
    // Once the progress dialog has gone and the window has painted what it covered.
    EXPECT_TRUE(WaitUntil([&] { return !FindProcessWindow(run.ProcessId(), kProgressDialogTitle, false); }));
    EXPECT_TRUE(Responds(main));
    EXPECT_TRUE(WaitUntil([&] { return CustomColourShown(main, kOwnColour) && SameShotTwice(main); }));
    EXPECT_TRUE(Screenshot::Of(main).SavePng(fs::path(keep) / "custom-colour.png"));
  }
  run.Stop();
  EXPECT_NE(run.ExitCode(), 99u);
  EXPECT_NE(run.ReadAppData("options.ini").find("Custom1=18,52,86"), std::string::npos)
      << run.ReadAppData("options.ini");

  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.AnswerMessage(kMessageDialogTitle, L"OK")) << run.Diagnosis();
  main = run.WaitForWindow();
  ASSERT_NE(main, nullptr) << run.Diagnosis();
  ASSERT_TRUE(run.WaitForLog("ApplyThread Start"));
  EXPECT_TRUE(WaitUntil([&] { return CustomColourShown(main, kOwnColour); })) << "the window lost the colour";
  for (const char* device : {"Device1", "Device2", "Device3", "Device4", "Device5", "Device6"})
    ASSERT_TRUE(run.Reset(device)) << device;
  ASSERT_TRUE(PressAndWaitForProgress(run, main, kApply)) << run.Diagnosis();
  std::string problems;
  WaitUntil(
      [&] {
        problems.clear();
        for (size_t k = 0; k < kPluggedLast; ++k)
          problems += Mismatch(ExpectedAfterApply(devices[k], choice), run.State());
        return problems.empty();
      },
      kApplyTimeoutMs);
  EXPECT_EQ(problems, "") << run.State();
  run.Stop();
}

}  // namespace
}  // namespace vundro::e2e
