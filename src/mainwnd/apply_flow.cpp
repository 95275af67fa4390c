#include "mainwnd/apply_flow.h"

#include <functional>
#include <memory>
#include <thread>

#include "base/config.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/messages.h"
#include "base/texts.h"
#include "base/user_options.h"
#include "catalogue/profile.h"
#include "devices/apply_steps.h"
#include "devices/device_blocks.h"
#include "mainwnd/lighting_sync.h"
#include "platform/clock.h"

namespace vundro {
namespace {

struct Dispatcher {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

// Everything below is touched on the UI thread only; the threads get the context pointer.
struct ApplyEngine {
  std::unique_ptr<ApplyContext> context;
  std::thread worker;
  std::vector<Dispatcher> dispatchers;
};
ApplyEngine& Engine() {
  static ApplyEngine engine;
  return engine;
}

// 1 from the start request until the dispatcher has handed over the last device.
std::atomic<int> gDispatchRunning{0};

// What must wait until no dispatcher lives any more: drivers that a dispatcher may still hand to
// the worker, and the owner's wish to hear when the dispatchers have ended.
struct DispatchLifetimes {
  std::mutex mutex;
  int live = 0;
  std::vector<CHidDev*> retired;
  bool notifyOwner = false;
};
DispatchLifetimes& Lifetimes() {
  static DispatchLifetimes lifetimes;
  return lifetimes;
}

void DeleteDrivers(std::vector<CHidDev*>& drivers) {
  for (CHidDev* driver : drivers) delete driver;
  drivers.clear();
}

// The end of a dispatcher thread. The last one frees the retired drivers (unless the program
// ends: the worker may still be writing one, and EndApplyThread frees them after joining it) and
// tells the owner when it asked.
void EndOfDispatch(ApplyContext& context) {
  std::vector<CHidDev*> retired;
  bool notify = false;
  {
    DispatchLifetimes& l = Lifetimes();
    std::lock_guard lock(l.mutex);
    if (--l.live > 0) return;
    if (!context.exit) retired.swap(l.retired);
    notify = l.notifyOwner;
    l.notifyOwner = false;
  }
  DeleteDrivers(retired);
  if (notify && !context.exit) GetUi().PostWindowMessage(context.hOwner, WM_APPLY_DISPATCH_DONE, 0, 0);
}

// Joins the dispatchers that have ended (all of them when wait is set).
void ReapDispatchers(bool wait) {
  auto& list = Engine().dispatchers;
  for (auto it = list.begin(); it != list.end();) {
    if (wait || it->done->load()) {
      it->thread.join();
      it = list.erase(it);
    } else {
      ++it;
    }
  }
}

enum class ApplyResult : int { kSkipped, kWritten, kFailed };

// Failed devices of the dispatches with a progress dialog, until the window takes them.
struct FailedDevices {
  std::mutex mutex;
  std::vector<std::string> names;
};
FailedDevices& Failures() {
  static FailedDevices failures;
  return failures;
}

// Writes one device. The driver's access lock keeps a removal check on the UI thread from
// closing the handle between GetDevHandle and the last report.
ApplyResult ApplyOne(ApplyContext& context, CHidDev& driver, Profile& snapshot) {
  std::lock_guard access(driver.m_accessLock);
  const HidHandle handle = driver.GetDevHandle();
  const uint32_t flags = context.nFlags.load();
  pfnLog("Start Apply: hDevice=0x%x, nFlag=0x%x, hWnd=0x%x, bGoNoDev=%x", static_cast<unsigned>(handle), flags, 0u,
         static_cast<unsigned>(gVar.GoWithNoDev));
  if (!handle && !gVar.GoWithNoDev) return ApplyResult::kSkipped;
  // The window may change the choice meanwhile (ApplyNow): the driver reads a copy taken whole.
  Profile* profile = nullptr;
  {
    std::lock_guard lock(ProfileMutex());
    if (const Profile* current = ProfileStore.GetCurrent()) {
      snapshot = *current;
      profile = &snapshot;
    }
  }
  return driver.ApplySetting(profile, 0, context.progressMessage, flags) ? ApplyResult::kWritten : ApplyResult::kFailed;
}

void ClearBusy(ApplyContext& context) {
  {
    std::lock_guard lock(context.busyMutex);
    context.bBusy = 0;
  }
  context.busyChanged.notify_all();
}

}  // namespace

std::mutex& ProfileMutex() {
  static std::mutex mutex;
  return mutex;
}

void ApplyThread(ApplyContext* context) {
  pfnLog("ApplyThread Start");
  // Profiles are about 634 KiB: one copy for the life of the worker.
  std::unique_ptr<Profile> snapshot = NewProfile();
  for (;;) {
    context->semaphore.Acquire();
    if (context->exit) {
      pfnLog("thread exit");
      return;
    }
    CHidDev* driver = context->pDriver.load();
    if (!driver) {
      context->lastResult = static_cast<int>(ApplyResult::kSkipped);
      ClearBusy(*context);
      continue;
    }
    const bool quiet = context->quiet;
    // A box the driver raises waits until its access lock is released.
    DeferredApplyMessages driverMessages;
    const ApplyResult result = snapshot ? ApplyOne(*context, *driver, *snapshot) : ApplyResult::kFailed;
    if (!context->exit && !quiet) driverMessages.ShowNow();
    if (result != ApplyResult::kSkipped) {
      // The dispatcher tells the window, which names the device once the dialog has gone.
      if (result == ApplyResult::kFailed) pfnLog("Update settings failed");
      pfnLog("Apply Over");
    }
    context->lastResult = static_cast<int>(result);
    ClearBusy(*context);
  }
}

void StartApplyThread(WindowHandle owner) {
  ApplyEngine& engine = Engine();
  if (engine.context) return;
  engine.context = std::make_unique<ApplyContext>();
  engine.context->progressMessage = WM_PROGRESS_SETPOS;
  engine.context->hOwner = owner;
  engine.worker = std::thread(ApplyThread, engine.context.get());
}

void EndApplyThread() {
  ApplyEngine& engine = Engine();
  if (!engine.context) return;
  ApplyContext& context = *engine.context;
  context.exit = true;
  context.semaphore.Release();
  engine.worker.join();
  // A dispatcher may be waiting for a hand-over the worker will never take.
  ClearBusy(context);
  ReapDispatchers(true);
  gDispatchRunning = 0;
  {
    DispatchLifetimes& l = Lifetimes();
    std::lock_guard lock(l.mutex);
    DeleteDrivers(l.retired);
    l.notifyOwner = false;
  }
  engine.context.reset();
}

std::vector<std::string> TakeApplyFailures() {
  std::lock_guard lock(Failures().mutex);
  std::vector<std::string> names;
  names.swap(Failures().names);
  return names;
}

std::string ApplyFailedMessage(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  std::string text = tc_apply_failed.empty() ? kApplyFailedText : tc_apply_failed;
  // Where a standard user can ask for the log: options.ini in the user's own data folder.
  static constexpr std::string_view kOptions = "{options}";
  if (const size_t at = text.find(kOptions); at != std::string::npos)
    text.replace(at, kOptions.size(), gszAppDataDir + kOptionsFileName);
  static constexpr std::string_view kToken = "{devices}";
  const size_t at = text.find(kToken);
  if (at == std::string::npos) return text + " " + list;  // a translation that lost the token still names them
  return text.replace(at, kToken.size(), list);
}

void ApplyDispatchThread(ApplyContext* context, std::vector<DispatchTarget> targets, uint32_t flags) {
  Clock& clock = GetClock();
  Ui& ui = GetUi();
  auto pause = [&](uint32_t ms) {
    if (!context->exit) clock.Sleep(ms);
  };

  WindowHandle progress = 0;
  for (int i = 0; i < 20 && !progress && !context->exit; ++i) {
    clock.Sleep(50);
    progress = ui.FindWindowByTitle(context->progressTitle);
  }
  // A dialog that took longer to come up (a busy machine) is still found for the next post:
  // otherwise it would wait for a close that never comes.
  auto post = [&](unsigned message, uintptr_t wParam) {
    if (!progress && !context->exit) progress = ui.FindWindowByTitle(context->progressTitle);
    if (progress) ui.PostWindowMessage(progress, message, wParam, 0);
  };

  // All devices may have gone before the dispatch started: then there is nothing to hand over
  // and the dialog simply goes to 100 and closes.
  const int count = static_cast<int>(targets.size());
  const int step = count > 0 ? 100 / count : 100;
  int position = step;
  std::vector<std::string> failed;
  for (const DispatchTarget& target : targets) {
    if (context->exit) break;
    pause(50);
    CHidDev* driver = target.driver;
    context->pDriver = driver;
    context->nFlags = flags;
    context->bBusy = 1;
    context->semaphore.Release();
    pfnLog("pHidDev=%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(driver)));
    // The worker clears busy (and wakes us) when the device is done.
    {
      std::unique_lock lock(context->busyMutex);
      context->busyChanged.wait(lock, [context] { return context->bBusy == 0 || context->exit; });
    }
    if (!context->exit && context->lastResult == static_cast<int>(ApplyResult::kFailed)) failed.push_back(target.name);
    post(WM_PROGRESS_SETPOS, static_cast<uintptr_t>(position));
    position += step;
  }

  gDispatchRunning = 0;
  post(WM_PROGRESS_SETPOS, 100);
  pause(1800);
  post(kWmClose, 0);
  // After the close, so the message comes up over the window, not over the progress dialog.
  if (!failed.empty() && !context->exit) {
    {
      std::lock_guard lock(Failures().mutex);
      Failures().names.insert(Failures().names.end(), failed.begin(), failed.end());
    }
    ui.PostWindowMessage(context->hOwner, WM_APPLY_FAILED, 0, 0);
  }
}

namespace {

struct QuietTarget {
  CHidDev* driver;
  std::string name;
};

// The quiet dispatcher: no dialog to look for, nothing to post, no closing pause.
DispatchOutcome QuietDispatch(ApplyContext* context, const std::vector<QuietTarget>& targets) {
  DispatchOutcome outcome;
  for (const QuietTarget& target : targets) {
    if (context->exit) break;
    context->pDriver = target.driver;
    context->nFlags = APPLY_LED;
    context->quiet = true;
    context->bBusy = 1;
    context->semaphore.Release();
    pfnLog("pHidDev=%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(target.driver)));
    {
      std::unique_lock lock(context->busyMutex);
      context->busyChanged.wait(lock, [context] { return context->bBusy == 0 || context->exit; });
    }
    context->quiet = false;
    switch (
        static_cast<ApplyResult>(context->exit ? static_cast<int>(ApplyResult::kFailed) : context->lastResult.load())) {
      case ApplyResult::kWritten: outcome.written.push_back(target.name); break;
      case ApplyResult::kSkipped: outcome.skipped.push_back(target.name); break;
      case ApplyResult::kFailed: outcome.failed.push_back(target.name); break;
    }
  }
  gDispatchRunning = 0;
  return outcome;
}

}  // namespace

namespace {

// Claims the one dispatch slot, gives every device to be written a block (one whose block went
// to another device would fail otherwise) and syncs the choice into the shown devices' blocks;
// false when the engine is not up or a dispatch runs.
bool BeginDispatch(const std::vector<DeviceDefinition*>& shown, const std::vector<DeviceDefinition*>& written) {
  if (!Engine().context) return false;
  int idle = 0;
  if (!gDispatchRunning.compare_exchange_strong(idle, 1)) return false;
  ReapDispatchers(false);
  ProfileWriteLock lock;
  std::vector<DeviceDefinition*> devices = written;
  devices.insert(devices.end(), shown.begin(), shown.end());
  EnsurePresentBlocks(devices, ProfileStore);
  SyncLED(shown, ProfileStore.GetCurrent());
  return true;
}

// Counts the dispatcher as live, so retired drivers outlive it, and starts it.
void LaunchDispatcher(std::function<void()> body) {
  {
    std::lock_guard lock(Lifetimes().mutex);
    ++Lifetimes().live;
  }
  auto finished = std::make_shared<std::atomic<bool>>(false);
  Engine().dispatchers.push_back({std::thread([body = std::move(body), finished] {
                                    body();
                                    *finished = true;
                                  }),
                                  finished});
}

}  // namespace

bool StartApplyDispatch(const std::vector<DeviceDefinition*>& shown, const CSupportDevList& catalogue, uint32_t flags) {
  std::vector<DeviceDefinition*> present;
  for (DeviceDefinition* def : catalogue.Items())
    if (def->bPresent == 1 && def->pDriver) present.push_back(def);
  if (!BeginDispatch(shown, present)) return false;
  // Taken here, on the thread that follows arrivals and removals, so the dispatcher never reads
  // the catalogue while the window changes it. A device unplugged later has no handle when its
  // turn comes and is skipped.
  std::vector<DispatchTarget> targets;
  for (DeviceDefinition* def : present) targets.push_back({def->pDriver, def->Name});

  ApplyContext* context = Engine().context.get();
  LaunchDispatcher([context, targets = std::move(targets), flags] {
    ApplyDispatchThread(context, targets, flags);
    EndOfDispatch(*context);
  });
  return true;
}

bool StartQuietApplyDispatch(const std::vector<DeviceDefinition*>& shown, const std::vector<DeviceDefinition*>& targets,
                             DispatchDone done) {
  if (!BeginDispatch(shown, targets)) return false;
  std::vector<QuietTarget> drivers;
  for (DeviceDefinition* def : targets)
    if (def && def->bPresent == 1 && def->pDriver) drivers.push_back({def->pDriver, def->Name});

  ApplyContext* context = Engine().context.get();
  LaunchDispatcher([context, drivers = std::move(drivers), done = std::move(done)] {
    const DispatchOutcome outcome = QuietDispatch(context, drivers);
    if (done && !context->exit) done(outcome);
    EndOfDispatch(*context);
  });
  return true;
}

void JoinApplyDispatchers() { ReapDispatchers(true); }

void RetireDriver(CHidDev* driver) {
  if (!driver) return;
  {
    DispatchLifetimes& l = Lifetimes();
    std::lock_guard lock(l.mutex);
    if (l.live > 0) {
      l.retired.push_back(driver);
      return;
    }
  }
  delete driver;
}

bool NotifyWhenDispatchEnds() {
  DispatchLifetimes& l = Lifetimes();
  std::lock_guard lock(l.mutex);
  if (l.live == 0) return false;
  l.notifyOwner = true;
  return true;
}

bool IsApplyDispatchRunning() { return gDispatchRunning.load() != 0; }

}  // namespace vundro
