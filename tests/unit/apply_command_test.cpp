// The Apply and Restore buttons: checks before anything starts, the Restore confirmation and
// defaults, the progress dialog's values, the dispatch and the save; and a whole Apply into two
// emulated wired mice.
#include <cstring>

#include "apply_fixture.h"
#include "base/globals.h"
#include "base/texts.h"
#include "catalogue/profile_store.h"
#include "catalogue/sensors.h"
#include "devices/device_blocks.h"
#include "devices/init_hid_dev.h"
#include "emulated_hid_system.h"
#include "emulation_file.h"
#include "jx_mouse_emulator.h"
#include "mainwnd/apply_command.h"
#include "platform/system.h"
#include "sonix_emulator.h"
#include "test_support.h"

namespace vundro {
namespace {

using test::ApplyEngineTest;
using test::FakeLightingView;
using test::kOwnerWindow;
using test::RecordingDriver;

class FakeHost : public ApplyCommandHost {
 public:
  explicit FakeHost(const CSupportDevList& catalogue) : catalogue_(catalogue) {}
  DeviceDefinition* SelectedDefinition() override { return selected; }
  std::vector<DeviceDefinition*> ShownDevices() override { return shown; }
  // Modal: returns when the dispatcher has closed the dialog.
  void RunProgressDialog(const ProgressDialogSetup& setup) override {
    setups.push_back(setup);
    JoinApplyDispatchers();
  }
  WindowHandle Owner() override { return kOwnerWindow; }
  const CSupportDevList& Catalogue() override { return catalogue_; }
  bool Exiting() override { return exiting; }

  DeviceDefinition* selected = nullptr;
  bool exiting = false;
  std::vector<DeviceDefinition*> shown;
  std::vector<ProgressDialogSetup> setups;

 private:
  const CSupportDevList& catalogue_;
};

class ApplyCommandTest : public ApplyEngineTest {
 protected:
  void SetUp() override {
    ApplyEngineTest::SetUp();
    savedAppData = gszAppDataDir;
    savedExeDir = gszExeDir;
    gszAppDataDir = dir.Dir();
    gszExeDir = "prog" + std::string(1, kPathSep);
    tc_msg[0] = "Restore the defaults?";
    tc_msg[1] = "No device";
    tc_msg[11] = "Updating...";
  }
  void TearDown() override {
    gszAppDataDir = savedAppData;
    gszExeDir = savedExeDir;
    DropPendingApplyCommand();
    ApplyEngineTest::TearDown();
  }
  bool Saved() { return FileExists(dir.Path("pro.dct")) || FileExists(dir.Path("curid.dct")); }
  std::vector<RecordingUi::Call> Infos() {
    std::vector<RecordingUi::Call> infos;
    for (const auto& call : ui.Calls())
      if (call.kind == "info") infos.push_back(call);
    return infos;
  }

  test::TempDir dir;
  std::string savedAppData, savedExeDir;
  FakeLightingView view;
  LightingPanel panel{view, ProfileStore, catalogue};
  FakeHost host{catalogue};
};

TEST_F(ApplyCommandTest, NothingStartsWithoutAUsableSelectedDevice) {
  RecordingDriver* device = AddDevice("unplugged", true, 0);
  host.shown = definitions;
  struct Case {
    DeviceDefinition* selected;
    int goWithNoDev;
    const char* message;  // null: the command runs
  };
  DeviceDefinition noDriver;
  for (const Case& c : {Case{nullptr, 0, "Apply: pDev=0"}, Case{&noDriver, 0, "Apply: pDev=0"},
                        Case{definitions[0], 0, "No device"}, Case{definitions[0], 1, nullptr}}) {
    for (ApplyCommand command : {ApplyCommand::kApply, ApplyCommand::kRestore}) {
      ui.Clear();
      host.selected = c.selected;
      gVar.GoWithNoDev = c.goWithNoDev;
      EXPECT_EQ(RunApplyCommand(command, host, panel), c.message == nullptr);
      if (c.message) {
        ASSERT_EQ(Infos().size(), 1u);
        EXPECT_EQ(Infos()[0].text, c.message);
        EXPECT_EQ(Infos()[0].window, kOwnerWindow);
        EXPECT_TRUE(ui.Calls().size() == 1);  // no confirmation asked either
      }
    }
  }
  EXPECT_EQ(host.setups.size(), 2u);
  EXPECT_EQ(device->applies, 2);
}

TEST_F(ApplyCommandTest, CancelledRestoreChangesAndSavesNothing) {
  RecordingDriver* device = AddDevice("dev", true);
  host.selected = definitions[0];
  host.shown = definitions;
  current->nSyncChoice = 2;
  current->sync[2].clrColors[0] = 0x123456;
  auto before = NewProfile();
  *before = *current;
  ui.confirmAnswer = false;

  EXPECT_FALSE(RunApplyCommand(ApplyCommand::kRestore, host, panel));
  const auto calls = ui.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, "confirm");
  EXPECT_EQ(calls[0].text, "Restore the defaults?");
  EXPECT_EQ(std::memcmp(before.get(), current, sizeof(Profile)), 0);
  EXPECT_EQ(device->defaultsLoaded, 0);
  EXPECT_EQ(device->applies, 0);
  EXPECT_TRUE(host.setups.empty());
  EXPECT_FALSE(Saved());
}

TEST_F(ApplyCommandTest, RestoreResetsTheChoiceAndTheSelectedDeviceThenWritesAndSaves) {
  AddDevice("other", true);
  RecordingDriver* selected = AddDevice("selected", true);
  host.selected = definitions[1];
  host.shown = definitions;
  current->nSyncChoice = 2;
  current->sync[0].clrColors[0] = 0x123456;
  view.dropDownId = 2;

  ASSERT_TRUE(RunApplyCommand(ApplyCommand::kRestore, host, panel));
  auto defaults = NewProfile();
  SetSyncDefaults(defaults.get());
  EXPECT_EQ(current->nSyncChoice, 0);
  EXPECT_EQ(std::memcmp(current->sync, defaults->sync, sizeof current->sync), 0);
  EXPECT_EQ(view.dropDownId, 0);  // the window shows the reset choice
  EXPECT_EQ(selected->defaultsLoaded, 1);
  EXPECT_EQ(static_cast<RecordingDriver*>(definitions[0]->pDriver)->defaultsLoaded, 0);
  for (DeviceDefinition* d : definitions) {
    const auto* driver = static_cast<RecordingDriver*>(d->pDriver);
    EXPECT_EQ(driver->applies, 1);
    EXPECT_EQ(driver->lastFlags, APPLY_LED | APPLY_RESET);
  }
  // The reset choice (red) reached every shown device's block.
  EXPECT_EQ(current->devices[0].modes[0].effects[0].clrColors[0], 0x0000FFu);

  ASSERT_EQ(host.setups.size(), 1u);
  const ProgressDialogSetup& s = host.setups[0];
  EXPECT_EQ(s.background, "prog" + std::string(1, kPathSep) + "skins" + kPathSep + "progress_nr.png");
  EXPECT_EQ(s.fill, "prog" + std::string(1, kPathSep) + "skins" + kPathSep + "progress_ov.png");
  EXPECT_EQ(s.bar, (Rect32{50, 97, 482, 106}));
  EXPECT_EQ(s.text, "Updating...");
  EXPECT_EQ(s.textRect, (Rect32{15, 12, 455, 32}));
  EXPECT_EQ(s.minimum, 0);
  EXPECT_EQ(s.maximum, 100);
  EXPECT_EQ(s.trace, 0);

  // Both files hold the profile as it is now.
  CProList loaded;
  ASSERT_EQ(LoadProfiles(loaded, dir.Dir()), 1);
  EXPECT_EQ(std::memcmp(loaded.GetAt(0), current, sizeof(Profile)), 0);
  EXPECT_EQ(LoadCurrentId(dir.Dir()), current->dwId);
}

TEST_F(ApplyCommandTest, ApplyStoresTheWindowChoiceWritesEveryDeviceAndSaves) {
  RecordingDriver* device = AddDevice("dev", true);
  host.selected = definitions[0];
  host.shown = definitions;
  current->nSyncChoice = 1;
  view.checked[kSpeedRow][2] = true;
  view.selected[3] = true;

  ASSERT_TRUE(RunApplyCommand(ApplyCommand::kApply, host, panel));
  EXPECT_EQ(current->sync[1].nSpeed, 2);
  EXPECT_EQ(current->sync[1].clrColors[0], view.colors[3]);
  EXPECT_EQ(device->applies, 1);
  EXPECT_EQ(device->lastFlags, APPLY_LED);
  EXPECT_EQ(device->defaultsLoaded, 0);
  EXPECT_EQ(Progress(), (std::vector<int>{100, 100, -1}));
  CProList loaded;
  ASSERT_EQ(LoadProfiles(loaded, dir.Dir()), 1);
  EXPECT_EQ(loaded.GetAt(0)->sync[1].clrColors[0], view.colors[3]);
}

// A click that reaches the button while an apply runs (an ApplyNow write, or an apply whose dialog
// was closed early) is done when that apply has ended: once, as the last click asked.
TEST_F(ApplyCommandTest, CommandsWhileAnApplyRunsAreDoneOnceWhenItEnds) {
  RecordingDriver* device = AddDevice("dev", true);
  host.selected = definitions[0];
  host.shown = definitions;
  ASSERT_NO_FATAL_FAILURE(StartHeldDispatch(device));
  view.selected[3] = true;
  const uint32_t before = current->sync[current->nSyncChoice].clrColors[0];
  for (ApplyCommand command : {ApplyCommand::kApply, ApplyCommand::kRestore, ApplyCommand::kApply})
    EXPECT_FALSE(RunApplyCommand(command, host, panel));
  // Meanwhile nothing is asked, changed, shown or saved.
  EXPECT_TRUE(ui.Calls().size() == Posts().size()) << "a question or message was shown";
  EXPECT_EQ(current->sync[current->nSyncChoice].clrColors[0], before);
  FinishHeldDispatch(device);
  EXPECT_TRUE(host.setups.empty());
  EXPECT_FALSE(Saved());
  int done = 0;
  for (const auto& post : Posts()) done += post.window == kOwnerWindow && post.message == WM_APPLY_DISPATCH_DONE;
  EXPECT_EQ(done, 1);

  ASSERT_TRUE(RunPendingApplyCommand(host, panel));
  EXPECT_FALSE(RunPendingApplyCommand(host, panel));
  EXPECT_EQ(host.setups.size(), 1u);
  EXPECT_EQ(device->applies, 2);
  EXPECT_EQ(device->defaultsLoaded, 0);  // the last click was Apply
  EXPECT_EQ(current->sync[current->nSyncChoice].clrColors[0], view.colors[3]);
  EXPECT_TRUE(Saved());
}

// Restore's question runs a message loop: whatever happens meanwhile, Restore either does
// everything (reset, write, save) or nothing, and never uses what the loop took away.
TEST_F(ApplyCommandTest, RestoreChecksAgainAfterItsQuestion) {
  RecordingDriver* device = AddDevice("dev", true);
  host.selected = definitions[0];
  host.shown = definitions;
  current->nSyncChoice = 2;

  // An automatic apply starts while the question is up: the Restore waits for it, not asked again.
  ui.whileBoxShows = [&](const std::string&) { StartHeldDispatch(device); };
  EXPECT_FALSE(RunApplyCommand(ApplyCommand::kRestore, host, panel));
  ui.whileBoxShows = nullptr;
  EXPECT_EQ(current->nSyncChoice, 2);  // nothing reset before it can be written
  FinishHeldDispatch(device);
  ASSERT_TRUE(RunPendingApplyCommand(host, panel));
  EXPECT_EQ(current->nSyncChoice, 0);
  EXPECT_EQ(device->defaultsLoaded, 1);
  EXPECT_EQ(device->lastFlags, APPLY_LED | APPLY_RESET);
  EXPECT_TRUE(Saved());
  int questions = 0;
  for (const auto& call : ui.Calls()) questions += call.kind == "confirm";
  EXPECT_EQ(questions, 1);

  // The device is unplugged (its driver deleted), or the program ends, while the question is up.
  for (const bool exit : {false, true}) {
    ui.Clear();
    current->nSyncChoice = 2;
    ui.whileBoxShows = [&](const std::string&) {
      if (exit) {
        host.exiting = true;
        return;
      }
      host.selected = nullptr;
      delete definitions[0]->pDriver;
      definitions[0]->pDriver = nullptr;
    };
    EXPECT_FALSE(RunApplyCommand(ApplyCommand::kRestore, host, panel));
    ui.whileBoxShows = nullptr;
    EXPECT_EQ(current->nSyncChoice, 2);
    EXPECT_EQ(Infos().size(), exit ? 0u : 1u);
    host.selected = definitions[0];
    if (!definitions[0]->pDriver) definitions[0]->pDriver = new RecordingDriver(0x10, 1);
  }
}

// Two shipped wired mice attached through the emulator, switched to their second and third
// hardware modes: static colour, green, highest brightness reach the mode each mouse shows.
TEST_F(ApplyCommandTest, ApplyWritesTwoEmulatedWiredMiceInTheirCurrentModes) {
  BuildSensorTables();
  const std::string programDir = test::ProgramDir();
  emu::EmulatedHidSystem hid;
  ScopedHidSystem useHid(hid);
  const std::string file = dir.Write("demo.ini",
                                     "[Device1]\nDefinition=Dev/ms/VM200/VM200.ini\nMode=2\n"
                                     "[Device2]\nDefinition=Dev/ms/VM300/VM300.ini\nMode=3\n");
  ASSERT_TRUE(emu::LoadEmulationFile(hid, file, programDir).empty());
  CSupportDevList shipped;
  ScanDefinitions(programDir, shipped);
  FakeHost jxHost(shipped);
  std::vector<std::shared_ptr<emu::JxMouseEmulator>> mice;
  for (DeviceDefinition* d : shipped.Items()) {
    auto mouse = std::dynamic_pointer_cast<emu::JxMouseEmulator>(hid.Find(d->Name));
    if (!mouse) continue;
    ASSERT_NE(InitHidDev(d), nullptr);
    ASSERT_EQ(d->pDriver->FindDev(), 1) << d->Name;
    d->bPresent = 1;
    EnsureDeviceProfile(d, ProfileStore);
    jxHost.shown.push_back(d);
    mice.push_back(mouse);
  }
  ASSERT_EQ(mice.size(), 2u);
  jxHost.selected = jxHost.shown[0];
  view.dropDownId = 2;
  panel.OnDropDownCommand();
  panel.OnCheckBoxCommand(kBrightnessRow, 2);
  panel.OnColorSelect(3);  // green

  ASSERT_TRUE(RunApplyCommand(ApplyCommand::kApply, jxHost, panel));
  EXPECT_TRUE(ui.Boxes().empty());
  for (size_t i = 0; i < mice.size(); ++i) {
    const DeviceDefinition* d = jxHost.shown[i];
    SCOPED_TRACE(d->Name);
    // SyncMode entry 2 of both models is effect position 2, whose effect code is 2.
    EXPECT_EQ(d->nCurMode, static_cast<int>(i) + 1);
    const DeviceProfile* block = FindDeviceProfile(d, current);
    ASSERT_NE(block, nullptr);
    const ModeSettings& mode = block->modes[d->nCurMode];
    EXPECT_EQ(mode.nCurEffect, 2);
    EXPECT_EQ(mode.effects[2].clrColors[0], 0x00FF00u);
    EXPECT_EQ(mode.effects[2].nLight, d->pCaps->header.SyncLight[2]);
    // What the mouse shows now, in the mode it is in.
    const std::string state = mice[i]->DescribeState();
    EXPECT_EQ(state.rfind("effect 2, colour #00FF00,", 0), 0u) << state;
    EXPECT_NE(state.find(Format("mode %d,", d->nCurMode + 1)), std::string::npos) << state;
  }
  CProList loaded;
  ASSERT_EQ(LoadProfiles(loaded, dir.Dir()), 1);
  EXPECT_EQ(loaded.GetAt(0)->nSyncChoice, 2);
  EXPECT_EQ(loaded.GetAt(0)->sync[2].clrColors[0], 0x00FF00u);
  EXPECT_EQ(loaded.GetAt(0)->sync[2].nLight, 2);
  for (DeviceDefinition* d : jxHost.shown) d->pDriver->StopDev();
}

// The keyboard that writes the shared choice reads it from the copy the worker hands over, so
// a choice the window changes meanwhile is never read half changed.
TEST_F(ApplyCommandTest, SharedChoiceKeyboardWritesTheHandedOverCopy) {
  emu::EmulatedHidSystem hid;
  ScopedHidSystem useHid(hid);
  const std::string programDir = test::ProgramDir();
  ASSERT_TRUE(
      emu::LoadEmulationFile(hid, dir.Write("kb.ini", "[Device1]\nDefinition=Dev/kb/VK61/VK61.ini\n"), programDir)
          .empty());
  ASSERT_EQ(
      ReadKeyboardIni(programDir + "Dev" + kPathSep + "kb" + kPathSep + "VK61" + kPathSep + "VK61.ini", catalogue), 1);
  DeviceDefinition* def = catalogue.GetTail();
  CHidDev* driver = InitHidDev(def);
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(driver->FindDev(), 1);
  auto keyboard = std::dynamic_pointer_cast<emu::SonixEmulator>(hid.Find(def->Name));
  ASSERT_NE(keyboard, nullptr);

  auto copy = NewProfile();
  *copy = *current;
  copy->nSyncChoice = 2;
  copy->sync[2].clrColors[0] = 0x00FF00;
  ASSERT_EQ(driver->ApplySetting(copy.get(), 0, WM_PROGRESS_SETPOS, APPLY_LED), 1);
  const auto fromCopy = keyboard->records();
  *current = *copy;
  ASSERT_EQ(driver->ApplySetting(current, 0, WM_PROGRESS_SETPOS, APPLY_LED), 1);
  EXPECT_EQ(keyboard->records(), fromCopy);
  current->nSyncChoice = 0;
  ASSERT_EQ(driver->ApplySetting(current, 0, WM_PROGRESS_SETPOS, APPLY_LED), 1);
  EXPECT_NE(keyboard->records(), fromCopy);
}

}  // namespace
}  // namespace vundro
