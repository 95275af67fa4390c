// The apply worker and dispatcher: hand-over of every present device, percentages posted to the
// progress dialog, skipping, failures, one dispatch at a time, and the window changing the
// lighting choice while a device is written.
#include <algorithm>
#include <future>
#include <thread>

#include "apply_fixture.h"
#include "base/globals.h"
#include "base/texts.h"
#include "devices/apply_steps.h"
#include "mainwnd/device_row.h"

namespace vundro {
namespace {

using test::ApplyEngineTest;
using test::kOwnerWindow;
using test::kProgressWindow;
using test::RecordingDriver;

TEST_F(ApplyEngineTest, PresentDevicesAreWrittenInOrderWithTheirPercentages) {
  struct Case {
    int present;
    std::vector<int> progress;  // -1: WM_CLOSE
  };
  for (const Case& c : {Case{3, {33, 66, 99, 100, -1}}, Case{1, {100, 100, -1}}}) {
    SCOPED_TRACE(c.present);
    catalogue.RemoveAll();
    definitions.clear();
    ui.Clear();
    log.Clear();
    std::vector<RecordingDriver*> drivers;
    for (int i = 0; i < c.present; ++i) {
      drivers.push_back(AddDevice("dev" + std::to_string(i), true));
      AddDevice("absent" + std::to_string(i), false);
    }
    clock.ClearPauses();
    Dispatch();

    EXPECT_EQ(Progress(), c.progress);
    for (RecordingDriver* d : drivers) {
      EXPECT_EQ(d->applies, 1);
      EXPECT_EQ(d->lastFlags, APPLY_LED);
      EXPECT_EQ(d->lastProgress, 0u);  // the worker gives the driver no progress window
      EXPECT_EQ(d->lastMessage, WM_PROGRESS_SETPOS);
      EXPECT_TRUE(d->hadProfile);
    }
    for (DeviceDefinition* d : definitions) {
      if (!d->bPresent) {
        EXPECT_EQ(static_cast<RecordingDriver*>(d->pDriver)->applies, 0) << d->Name;
      }
    }
    // Dialog found at the first look, one pause before each hand-over, the close 1.8 s after 100.
    std::vector<uint32_t> pauses(static_cast<size_t>(c.present) + 1, 50);
    pauses.push_back(1800);
    EXPECT_EQ(clock.Pauses(), pauses);
    EXPECT_TRUE(log.Contains("Start Apply: hDevice=0x10, nFlag=0x2, hWnd=0x0, bGoNoDev=0"));
    EXPECT_TRUE(log.Contains("Apply Over"));
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_FALSE(IsApplyDispatchRunning());
  }
}

TEST_F(ApplyEngineTest, NoPresentDeviceStillFinishesTheDialog) {
  AddDevice("gone", false);
  Dispatch();
  EXPECT_EQ(Progress(), (std::vector<int>{100, -1}));
  EXPECT_EQ(static_cast<RecordingDriver*>(definitions[0]->pDriver)->applies, 0);
}

TEST_F(ApplyEngineTest, DeviceWithoutHandleIsSkippedUnlessGoWithNoDev) {
  for (int go : {0, 1}) {
    SCOPED_TRACE(go);
    catalogue.RemoveAll();
    definitions.clear();
    ui.Clear();
    log.Clear();
    gVar.GoWithNoDev = go;
    RecordingDriver* unplugged = AddDevice("unplugged", true, 0);
    RecordingDriver* plugged = AddDevice("plugged", true);
    Dispatch();
    EXPECT_EQ(unplugged->applies, go);
    EXPECT_EQ(plugged->applies, 1);
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Apply Over"), 1 + go);  // a skip is only logged
    EXPECT_EQ(Progress(), (std::vector<int>{50, 100, 100, -1}));
  }
  EXPECT_TRUE(log.Contains("Start Apply: hDevice=0x0, nFlag=0x2, hWnd=0x0, bGoNoDev=1"));
}

// Failures show no box on the worker (it would sit unskinned over the progress dialog): the
// window is told after the dialog's close, and the message names every device not written.
TEST_F(ApplyEngineTest, FailedDevicesAreNamedToTheWindowAfterTheDialogCloses) {
  RecordingDriver* mouse = AddDevice("Mouse A", true, 0x10, 0);
  RecordingDriver* written = AddDevice("Keyboard B", true);
  RecordingDriver* fan = AddDevice("Fan C", true, 0x10, 0);
  Dispatch();
  EXPECT_EQ(mouse->applies, 1);
  EXPECT_EQ(written->applies, 1);
  EXPECT_EQ(fan->applies, 1);
  EXPECT_TRUE(ui.Boxes().empty());
  EXPECT_EQ(Progress(), (std::vector<int>{33, 66, 99, 100, -1}));
  const auto posts = Posts();
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(posts.back().window, kOwnerWindow);
  EXPECT_EQ(posts.back().message, WM_APPLY_FAILED);
  EXPECT_EQ(posts[posts.size() - 2].message, kWmClose);  // the dialog went first
  EXPECT_EQ(clock.Pauses().back(), 1800u);               // on the virtual clock
  EXPECT_EQ(TakeApplyFailures(), (std::vector<std::string>{"Mouse A", "Fan C"}));
  EXPECT_TRUE(TakeApplyFailures().empty());  // told once

  // Everything written: the window hears nothing.
  ui.Clear();
  catalogue.RemoveAll();
  definitions.clear();
  AddDevice("Keyboard B", true);
  Dispatch();
  for (const auto& post : Posts()) EXPECT_NE(post.message, WM_APPLY_FAILED);
  EXPECT_TRUE(TakeApplyFailures().empty());
}

TEST(ApplyFailedMessageTest, NamesTheDevicesWhereTheTextSaysAndWithoutTheToken) {
  const std::string saved = tc_apply_failed, savedDir = gszAppDataDir;
  gszAppDataDir = "C:\\Users\\u\\AppData\\Local\\VundroSync\\";
  struct Case {
    std::string text;
    std::string expected;
  };
  for (const Case& c :
       {Case{"", ""}, Case{"Not written: {devices}. Replug.", "Not written: Mouse A, Fan C. Replug."},
        Case{"Lost the token.", "Lost the token. Mouse A, Fan C"}, Case{"{devices} %s %n", "Mouse A, Fan C %s %n"},
        Case{"Log: {options}.", "Log: C:\\Users\\u\\AppData\\Local\\VundroSync\\options.ini. Mouse A, Fan C"}}) {
    tc_apply_failed = c.text;
    const std::string message = ApplyFailedMessage({"Mouse A", "Fan C"});
    if (c.text.empty()) {
      // The English default names them and says what to do.
      EXPECT_NE(message.find("Mouse A, Fan C"), std::string::npos) << message;
      EXPECT_NE(message.find("Debug=2 under [Diagnostics] in " + gszAppDataDir + "options.ini"), std::string::npos)
          << message;
      EXPECT_NE(message.find("plug it in again"), std::string::npos) << message;
    } else {
      EXPECT_EQ(message, c.expected);
    }
  }
  tc_apply_failed = saved;
  gszAppDataDir = savedDir;
}

TEST_F(ApplyEngineTest, NoProgressDialogMeansNoPostsAfterTwentyLooks) {
  ui.foundWindow = 0;
  RecordingDriver* device = AddDevice("dev", true);
  Dispatch();
  EXPECT_EQ(device->applies, 1);
  EXPECT_TRUE(Posts().empty());
  const auto pauses = clock.Pauses();
  EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 50u), 21);  // 20 looks, one hand-over
}

// A dialog that comes up only after the twenty looks (a busy machine) still gets its
// percentages from then on and its close: otherwise it would stay up for good.
TEST_F(ApplyEngineTest, ProgressDialogThatComesUpLateIsStillClosed) {
  ui.foundWindow = 0;
  RecordingDriver* first = AddDevice("first", true);
  AddDevice("second", true);
  first->onApply = [this](Profile*) { ui.foundWindow = kProgressWindow; };
  Dispatch();
  EXPECT_EQ(Progress(), (std::vector<int>{50, 100, 100, -1}));
}

TEST_F(ApplyEngineTest, SecondRequestWhileOneRunsStartsNothingAndTheDeviceStaysLocked) {
  RecordingDriver* device = AddDevice("dev", true);
  ASSERT_NO_FATAL_FAILURE(StartHeldDispatch(device));
  EXPECT_TRUE(IsApplyDispatchRunning());
  // A removal check on the window's thread waits until the device is written.
  EXPECT_FALSE(device->m_accessLock.try_lock());
  // The second request would sync again: change the choice and see that it is not synced.
  current->sync[0].clrColors[0] = 0x123456;
  EXPECT_FALSE(StartApplyDispatch(definitions, catalogue));
  FinishHeldDispatch(device);
  EXPECT_EQ(device->applies, 1);
  EXPECT_NE(current->devices[0].modes[0].effects[0].clrColors[0], 0x123456u);
  EXPECT_EQ(Progress(), (std::vector<int>{100, 100, -1}));

  EXPECT_TRUE(StartApplyDispatch(definitions, catalogue));
  JoinApplyDispatchers();
  EXPECT_EQ(device->applies, 2);
}

TEST_F(ApplyEngineTest, EndingTheWorkerDuringADispatchStopsCleanly) {
  RecordingDriver* first = AddDevice("first", true);
  RecordingDriver* second = AddDevice("second", true);
  std::promise<void> entered;
  first->onApply = [&entered](Profile*) { entered.set_value(); };
  ASSERT_TRUE(StartApplyDispatch(definitions, catalogue));
  entered.get_future().wait();
  EndApplyThread();
  EXPECT_EQ(first->applies, 1);
  EXPECT_LE(second->applies, 1);
  EXPECT_FALSE(IsApplyDispatchRunning());
  EXPECT_TRUE(log.Contains("thread exit"));
  // Nothing runs any more: a new request starts nothing until the worker is started again.
  EXPECT_FALSE(StartApplyDispatch(definitions, catalogue));
}

// A device unplugged during an apply, plugged in again and not answering: its arrival gives the
// driver up while the running dispatch still has it to hand over.
TEST_F(ApplyEngineTest, ADriverGivenUpWhileADispatchHoldsItLivesUntilTheDispatchEnds) {
  class NoView : public DeviceRowView {
   public:
    bool PlaceIcon(int, const Rect32&, const std::string&, const std::string&) override { return true; }
    void HideIcon(int) override {}
    bool IsIconSelected(int) override { return false; }
    void SetIconSelected(int, bool) override {}
    void RunExitCommand() override {}
    WindowHandle OwnerWindow() override { return kOwnerWindow; }
  } view;
  DeviceRow row(view, catalogue, ProfileStore);
  RecordingDriver* first = AddDevice("first", true);
  RecordingDriver* replugged = AddDevice("replugged", true);
  std::atomic<bool> destroyed{false};
  std::atomic<int> writes{0};
  replugged->destroyed = &destroyed;
  replugged->onApply = [&writes](Profile*) { ++writes; };
  ASSERT_NO_FATAL_FAILURE(StartHeldDispatch(first));

  definitions[1]->bPresent = 0;
  replugged->findResult = 0;
  row.OnDeviceIN(definitions[1]->VID, definitions[1]->PID);
  EXPECT_EQ(definitions[1]->pDriver, nullptr);
  EXPECT_FALSE(destroyed);

  FinishHeldDispatch(first);
  EXPECT_EQ(writes, 1);
  EXPECT_TRUE(destroyed);
  // Without a dispatch a driver given up goes at once.
  RecordingDriver* third = AddDevice("third", false);
  std::atomic<bool> thirdDestroyed{false};
  third->destroyed = &thirdDestroyed;
  third->findResult = 0;
  row.OnDeviceIN(definitions[2]->VID, definitions[2]->PID);
  EXPECT_TRUE(thirdDestroyed);
}

// A driver's message box during its write (the 2.4 GHz mouse is offline) comes up only when the
// device's access lock is free again: a removal check of the window must not wait for the user.
TEST_F(ApplyEngineTest, ADriversMessageBoxWaitsUntilTheDeviceIsUnlocked) {
  RecordingDriver* device = AddDevice("offline", true, 0x10, 0);
  device->onApply = [](Profile*) { ShowApplyMessage("offline", "", kMbOk | kMbIconWarning); };
  std::vector<std::pair<std::string, bool>> seen;  // text, lock free while it showed
  ui.whileBoxShows = [&](const std::string& text) {
    // As the window's thread would try it.
    bool free = std::async(std::launch::async, [device] {
                  if (!device->m_accessLock.try_lock()) return false;
                  device->m_accessLock.unlock();
                  return true;
                }).get();
    seen.emplace_back(text, free);
  };
  Dispatch();
  using Seen = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(seen, (Seen{{"offline", true}}));
  ui.whileBoxShows = nullptr;
  // Outside an apply the box shows at once.
  ShowApplyMessage("now", "", kMbOk);
  EXPECT_EQ(ui.Boxes().back(), "now");
}

// With ApplyNow the user keeps clicking swatches while the devices are written: every device
// must see a choice whose speed, brightness and colour belong together.
TEST_F(ApplyEngineTest, ChoiceChangedDuringAnApplyIsNeverReadHalfChanged) {
  gVar.ApplyNow = 1;
  test::FakeLightingView view;
  LightingPanel panel(view, ProfileStore, catalogue);
  current->nSyncChoice = 1;
  std::atomic<int> torn{0};
  for (int i = 0; i < 3; ++i) {
    RecordingDriver* d = AddDevice("dev" + std::to_string(i), true);
    d->onApply = [&torn](Profile* p) {
      for (int pass = 0; pass < 200; ++pass) {
        const SyncEffect& e = p->sync[1];
        // Swatch k goes with speed and brightness box k mod 3.
        const int k = static_cast<int>(e.clrColors[0] & 0xFF);
        if (e.nSpeed != k % 3 || e.nLight != k % 3) ++torn;
      }
    };
  }
  view.shown = definitions;
  for (int k = 0; k < kSwatchCount; ++k) view.colors[k] = 0x10000u + static_cast<uint32_t>(k);
  current->sync[1] = {0, 0, 0, 0, {}, {0x10000u}, {}};

  for (int click = 0; click < 300; ++click) {
    const int k = click % kSwatchCount;
    for (int box = 0; box < kRowBoxes; ++box) {
      view.checked[kSpeedRow][box] = box == k % 3;
      view.checked[kBrightnessRow][box] = box == k % 3;
    }
    EXPECT_EQ(panel.OnColorSelect(k), 1);
  }
  JoinApplyDispatchers();
  EXPECT_EQ(torn, 0);
  int applies = 0;
  for (DeviceDefinition* d : definitions) applies += static_cast<RecordingDriver*>(d->pDriver)->applies;
  EXPECT_GE(applies, 3);
}

TEST_F(ApplyEngineTest, AQuietDispatchWritesTheTargetsAndTellsTheOutcomeWithoutDialogOrBox) {
  RecordingDriver* written = AddDevice("written", true);
  RecordingDriver* failing = AddDevice("failing", true, 0x10, 0);
  RecordingDriver* unreachable = AddDevice("unreachable", true, 0);
  RecordingDriver* other = AddDevice("not a target", true);
  RecordingDriver* absent = AddDevice("absent", false);
  clock.ClearPauses();
  std::promise<DispatchOutcome> told;
  const std::vector<DeviceDefinition*> targets{definitions[0], definitions[1], definitions[2], definitions[4]};
  ASSERT_TRUE(StartQuietApplyDispatch(definitions, targets, [&told](const DispatchOutcome& o) { told.set_value(o); }));
  const DispatchOutcome outcome = told.get_future().get();
  JoinApplyDispatchers();
  EXPECT_EQ(outcome.written, std::vector<std::string>{"written"});
  EXPECT_EQ(outcome.failed, std::vector<std::string>{"failing"});
  EXPECT_EQ(outcome.skipped, std::vector<std::string>{"unreachable"});
  EXPECT_EQ(written->applies, 1);
  EXPECT_EQ(failing->applies, 1);
  EXPECT_EQ(unreachable->applies, 0);
  EXPECT_EQ(other->applies, 0);
  EXPECT_EQ(absent->applies, 0);
  EXPECT_TRUE(ui.Boxes().empty()) << "a quiet apply asks nobody";
  EXPECT_TRUE(Posts().empty());
  EXPECT_TRUE(clock.Pauses().empty()) << "no dialog to look for, no closing pause";
  EXPECT_TRUE(log.Contains("Update settings failed"));
  EXPECT_TRUE(TakeApplyFailures().empty()) << "a quiet apply tells only its caller";
  // The next normal apply tells the window of its failure again.
  Dispatch();
  EXPECT_TRUE(ui.Boxes().empty());
  EXPECT_EQ(TakeApplyFailures(), std::vector<std::string>{"failing"});
}

TEST_F(ApplyEngineTest, AQuietDispatchWaitsItsTurn) {
  RecordingDriver* device = AddDevice("device", true);
  StartHeldDispatch(device);
  bool called = false;
  EXPECT_FALSE(StartQuietApplyDispatch(definitions, definitions, [&called](const DispatchOutcome&) { called = true; }));
  FinishHeldDispatch(device);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace vundro
