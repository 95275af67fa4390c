// Apply, Restore and ApplyNow in the real program, with two emulated wired mice: what the mice
// end up holding, what pro.dct keeps and what the window shows after a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <regex>
#include <sstream>

#include "app/config.h"
#include "catalogue/ini_file.h"
#include "catalogue/profile.h"
#include "catalogue/profile_store.h"
#include "e2e/e2e_harness.h"

namespace vundro::e2e {
namespace {

constexpr const char* kTwoMice =
    "[Device1]\nDefinition=Dev\\ms\\VM200\\VM200.ini\n"
    "[Device2]\nDefinition=Dev\\ms\\VM300\\VM300.ini\n";
constexpr const char* kMice[] = {"VM200", "VM300"};
constexpr const char* kMouseNames[] = {"Vundro Glide VM200", "Vundro Glide VM300"};

// Controls of the normal layout (client coordinates of the main window).
constexpr POINT kModeDropDown{411, 176};
constexpr POINT kApply{395, 501};
constexpr POINT kRestore{543, 501};
constexpr POINT kProgressExit{494, 13};
POINT BrightnessBox(int k) { return {349 + 99 * k, 359}; }
POINT SwatchCentre(int k) { return {354 + 38 * k, 282}; }
constexpr int kSwatchHalf = 12;
constexpr int kGreenSwatch = 3;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kRed = 0x0000FF;
constexpr int kHighest = 2;
constexpr int kMenuItemHeight = 22;
// The static-colour effect of the JX mice: brightness and one colour.
constexpr int kStaticEffectId = 2;

std::vector<int> IntList(const IniFile& ini, const char* key, const char* def = "") {
  int32_t values[32] = {};
  const int n = ParseIntList(10, ini.GetString("OPT", key, def, 512), values, 32);
  return std::vector<int>(values, values + std::max(n, 0));
}

// What a mouse's definition says the shared choice becomes on the device.
struct MouseModel {
  std::vector<int> syncMode, syncLight, lightHw, rgbIndex;
  std::vector<int> effectIds;  // of LedOpt1.. in order

  static MouseModel Load(const fs::path& dist, const std::string& model) {
    const IniFile ini = IniFile::Load((dist / "Dev" / "ms" / model / (model + ".ini")).string());
    MouseModel m;
    m.syncMode = IntList(ini, "SyncMode");
    m.syncLight = IntList(ini, "SyncLight");
    m.lightHw = IntList(ini, "LightHW");
    m.rgbIndex = IntList(ini, "RGBIndex", "0,1,2");
    const int effects = ini.GetInt("OPT", "EffectNum", 0);
    for (int i = 1; i <= effects; ++i) {
      const std::string opt = ini.GetString("OPT", "LedOpt" + std::to_string(i), "", 512);
      m.effectIds.push_back(static_cast<int>(std::strtol(opt.c_str(), nullptr, 16)));
    }
    return m;
  }
  int EffectOfMode(int mode) const { return effectIds.at(static_cast<size_t>(syncMode.at(static_cast<size_t>(mode)))); }
  // The drop-down entry that lands on the static-colour effect.
  int StaticMode() const {
    for (int mode = 0; mode < 4; ++mode)
      if (EffectOfMode(mode) == kStaticEffectId) return mode;
    return -1;
  }
  // The lighting bytes the state file shows for the static effect: effect ID, then (two bytes
  // of effect 1 skipped) brightness in the high four bits and the three colour bytes.
  bool HoldsStatic(const std::vector<int>& bytes, int brightnessStep, uint32_t colour) const {
    if (bytes.size() != 7) return false;
    const int level = lightHw.at(static_cast<size_t>(syncLight.at(static_cast<size_t>(brightnessStep))));
    int rgb[3] = {};
    for (int c = 0; c < 3; ++c) rgb[rgbIndex.at(static_cast<size_t>(c))] = static_cast<int>((colour >> (8 * c)) & 0xFF);
    return bytes[0] == kStaticEffectId && (bytes[3] >> 4) == level && bytes[4] == rgb[0] && bytes[5] == rgb[1] &&
           bytes[6] == rgb[2];
  }
};

// The lighting bytes of a device's line in the state text; empty when not there.
std::vector<int> LightingOf(const std::string& state, const std::string& name) {
  std::istringstream in(state);
  std::string line;
  static const std::regex lighting("lighting((?: [0-9A-F]{2})+)");
  while (std::getline(in, line)) {
    if (line.find(name + " [") == std::string::npos) continue;
    std::smatch m;
    if (!std::regex_search(line, m, lighting)) return {};
    std::vector<int> bytes;
    std::istringstream hex(m[1].str());
    std::string b;
    while (hex >> b) bytes.push_back(std::stoi(b, nullptr, 16));
    return bytes;
  }
  return {};
}

// The current profile as pro.dct and curid.dct hold it; null when they do not load.
std::unique_ptr<Profile> StoredCurrentProfile(const fs::path& dir) {
  const std::string file = ReadShared(dir / kProfileFileName);
  const std::string id = ReadShared(dir / kCurrentIdFileName);
  if (file.size() != kProfileFileSize || id.size() != 4) return nullptr;
  uint32_t current = 0;
  for (size_t i = 0; i < 4; ++i) current |= static_cast<uint32_t>(static_cast<uint8_t>(id[i])) << (8 * i);
  for (int k = 0; k < kProfileFileSlots; ++k) {
    const auto* slot = reinterpret_cast<const uint8_t*>(file.data()) + sizeof(Profile) * static_cast<size_t>(k);
    if (!IsProfileSlot(slot)) continue;
    auto p = CopyProfileSlot(slot);
    if (p && p->dwId == current) return p;
  }
  return nullptr;
}

// A screen capture of a part of the main window, to compare states of controls.
std::vector<uint32_t> Region(HWND window, POINT centre, int half) {
  const Screenshot shot = Screenshot::Of(window);
  std::vector<uint32_t> pixels;
  for (int y = centre.y - half; y <= centre.y + half; ++y)
    for (int x = centre.x - half; x <= centre.x + half; ++x)
      if (x >= 0 && y >= 0 && x < shot.width && y < shot.height) pixels.push_back(shot.At(x, y));
  return pixels;
}

// A visible top-level window of the process other than these.
struct WindowSearch {
  DWORD pid;
  std::vector<HWND> known;
  HWND found = nullptr;
};

BOOL CALLBACK CheckWindow(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<WindowSearch*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != s->pid || !IsWindowVisible(w)) return TRUE;
  for (HWND k : s->known)
    if (k == w) return TRUE;
  s->found = w;
  return FALSE;
}

HWND OtherProcessWindow(DWORD processId, std::vector<HWND> known) {
  WindowSearch search{processId, std::move(known)};
  EnumWindows(CheckWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

class ApplyE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The keyboard definition without hardware would always be present and selected first.
    fs::remove_all(run.Folder() / "Dev" / "kb" / "VK80");
    run.WriteEmulation(kTwoMice);
    for (int i = 0; i < 2; ++i) models[i] = MouseModel::Load(run.Folder(), kMice[i]);
    staticMode = models[0].StaticMode();
    ASSERT_GE(staticMode, 0);
    ASSERT_EQ(models[1].StaticMode(), staticMode);
  }

  void StartProgram() {
    ASSERT_TRUE(run.Start());
    main = run.WaitForWindow();
    ASSERT_NE(main, nullptr);
    for (const char* name : kMouseNames) ASSERT_TRUE(run.WaitForState(std::string(name) + " [VID_"));
    ASSERT_TRUE(run.WaitForLog("ApplyThread Start"));
  }

  // Clicks the control at the point once it is there and enabled: a click on the window body
  // would start dragging the window instead.
  void Click(POINT at) {
    ASSERT_TRUE(WaitUntil([&] {
      HWND child = ChildWindowFromPointEx(main, at, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED | CWP_SKIPTRANSPARENT);
      return child && child != main;
    })) << "no enabled control at " << at.x << "," << at.y;
    ASSERT_TRUE(ClickAt(main, at.x, at.y));
  }

  void ChooseMode(int mode) {
    Click(kModeDropDown);
    HWND menu = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (menu = OtherProcessWindow(run.ProcessId(), {main})) != nullptr; }));
    RECT r{};
    GetClientRect(menu, &r);
    ASSERT_TRUE(ClickAt(menu, r.right / 2, 2 + kMenuItemHeight * mode + kMenuItemHeight / 2));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(menu) || !IsWindowVisible(menu); }));
  }

  // Static colour, green, highest brightness, as a user picks them.
  void ChooseStaticGreenHighest() {
    ASSERT_NO_FATAL_FAILURE(ChooseMode(staticMode));
    Click(BrightnessBox(kHighest));
    Click(SwatchCentre(kGreenSwatch));
    // The swatch reports its click by a posted message: wait until the window took it.
    ASSERT_TRUE(WaitUntil([&] { return SelectionBarUnder(kGreenSwatch); }));
  }

  // The log, the progress dialog and the device states, for a failure message.
  std::string WhatTheProgramShows() const {
    std::string text = "log:\n";
    for (const std::string& line : run.Log()) text += "  " + line + "\n";
    if (HWND progress = FindProcessWindow(run.ProcessId(), kProgressDialogTitle, false)) {
      const std::wstring statics = StaticTexts(progress);
      text += "progress dialog (visible " + std::to_string(IsWindowVisible(progress) != 0) + "): " +
              std::string(statics.begin(), statics.end()) + "\n";
    }
    return text + "state:\n" + run.State();
  }

  bool SelectionBarUnder(int swatch) const {
    const POINT c = SwatchCentre(swatch);
    return Screenshot::Of(main).At(c.x, c.y + kSwatchHalf + 4) == 0xFFFFFF;
  }

  // Presses a command button and waits for its progress dialog to come and go.
  void PressAndWaitForProgress(POINT button) {
    Click(button);
    HWND progress = run.WaitForWindow(kProgressDialogTitle);
    ASSERT_NE(progress, nullptr) << "no progress dialog";
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(progress); })) << "progress dialog stayed";
  }

  // The skinned question: its buttons carry their captions themselves, OK left of Cancel
  // along the bottom.
  bool AnswerQuestion(bool ok) {
    HWND box = run.WaitForWindow(kMessageDialogTitle);
    if (!box) return false;
    std::vector<HWND> buttons;
    WaitUntil([&] {
      buttons.clear();
      RECT client{};
      GetClientRect(box, &client);
      for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(c, &r);
        POINT top{r.left, r.top};
        ScreenToClient(box, &top);
        if (IsWindowVisible(c) && top.y > client.bottom / 2) buttons.push_back(c);
      }
      return buttons.size() == 2;
    });
    if (buttons.size() != 2) return false;
    std::sort(buttons.begin(), buttons.end(), [](HWND a, HWND b) {
      RECT ra{}, rb{};
      GetWindowRect(a, &ra);
      GetWindowRect(b, &rb);
      return ra.left < rb.left;
    });
    return ClickChild(buttons[ok ? 0 : 1]) && WaitUntil([&] { return !IsWindow(box); });
  }

  bool BothMiceHoldStatic(int brightnessStep, uint32_t colour) const {
    const std::string state = run.State();
    for (int i = 0; i < 2; ++i)
      if (!models[i].HoldsStatic(LightingOf(state, kMouseNames[i]), brightnessStep, colour)) return false;
    return true;
  }

  // The stored current profile, read once the window is back in its message loop: after a
  // command's progress dialog has gone, that is after its save. Never read while the program
  // may save: a reader holding pro.dct makes the replacement fail.
  std::unique_ptr<Profile> StoredAfterCommand() const {
    if (!Responds()) return nullptr;
    return StoredCurrentProfile(run.AppDataDir());
  }

  bool Responds() const {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
  }

  ProgramRun run;
  MouseModel models[2];
  int staticMode = -1;
  HWND main = nullptr;
};

TEST_F(ApplyE2eTest, ApplyWritesBothMiceKeepsTheChoiceAndShowsItAfterRestart) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  const POINT box = BrightnessBox(kHighest);
  const auto boxBefore = Region(main, box, 8);
  ASSERT_FALSE(BothMiceHoldStatic(kHighest, kGreen));

  ASSERT_NO_FATAL_FAILURE(ChooseStaticGreenHighest());
  const auto boxChosen = Region(main, box, 8);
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
  EXPECT_TRUE(WaitUntil([&] { return Region(main, box, 8) == boxChosen; }));
  for (int k = 0; k < 8; ++k) EXPECT_EQ(SelectionBarUnder(k), k == kGreenSwatch) << "selection bar under swatch " << k;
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
  // The reset choice is mode 0: every mouse gets its own entry for it.
  EXPECT_TRUE(WaitUntil([&] {
    const std::string now = run.State();
    for (int i = 0; i < 2; ++i) {
      const auto bytes = LightingOf(now, kMouseNames[i]);
      if (bytes.empty() || bytes[0] != models[i].EffectOfMode(0)) return false;
    }
    return true;
  })) << run.State();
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
  EXPECT_TRUE(WaitUntil([&] {
    if (HWND box = FindProcessWindow(run.ProcessId(), L"Error")) {
      if (HWND ok = FindChildByText(box, L"OK")) ClickChild(ok);
    }
    return !FindProcessWindow(run.ProcessId(), kProgressDialogTitle, false);
  }, 3 * kTimeoutMs)) << WhatTheProgramShows();  // the cut write, the removal check and the closing pause, on a loaded machine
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
