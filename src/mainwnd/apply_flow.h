#pragma once
// Writing the current profile into the present devices: one long-lived worker that applies one
// device at a time, and a short-lived dispatcher that hands it every present device in turn and
// reports the percentage to the progress dialog.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/messages.h"
#include "catalogue/catalogue.h"
#include "devices/hid_dev.h"
#include "platform/ui.h"

namespace vundro {

struct DeviceDefinition;
struct Profile;

inline constexpr const char* kUpdateFailedText = "   Update settings failed!      ";
// For a language file without tc_apply_failed; {devices} stands for the names.
inline constexpr const char* kApplyFailedText =
    "The lighting could not be written to: {devices}. Unplug the device and plug it in again, close any other "
    "program that controls its lighting, then press Apply again. For details add the line Debug=2 under "
    "[Diagnostics] in {options}, start the program again and look in Log.txt on the desktop.";

// A counting semaphore on a mutex and a condition variable: the standard library's atomic waits
// (and the semaphore built on them) lose wake-ups in the Windows build.
class CountingSemaphore {
 public:
  explicit CountingSemaphore(int maximum) : maximum_(maximum) {}
  void Release() {
    {
      std::lock_guard lock(mutex_);
      if (count_ < maximum_) ++count_;
    }
    changed_.notify_one();
  }
  void Acquire() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return count_ > 0; });
    --count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
  int maximum_;
};

// Shared by the dispatcher and the worker. The dispatcher writes the driver, the flags and busy
// before it releases the semaphore; the worker clears busy last.
struct ApplyContext {
  std::string progressTitle = kProgressTitle;
  std::atomic<CHidDev*> pDriver{nullptr};
  CountingSemaphore semaphore{100};
  std::atomic<bool> exit{false};  // ends the worker and cuts a running dispatch short
  std::atomic<uint32_t> nFlags{0};
  unsigned progressMessage = 1067;
  std::atomic<int> bBusy{0};
  // A quiet hand-over shows no box: a failure is only logged and told in lastResult.
  std::atomic<bool> quiet{false};
  std::atomic<int> lastResult{0};  // of the last hand-over: an ApplyResult
  std::mutex busyMutex;            // with busyChanged: the worker wakes the dispatcher when busy clears
  std::condition_variable busyChanged;
  WindowHandle hOwner = 0;
};

// Every write to a profile that the worker may be reading goes under this lock (lighting choice,
// device blocks, the current profile pointer). The worker holds it only while it copies the
// current profile, so the window never waits for a device to be written. Reads on the UI thread
// need no lock: the worker never writes a profile. Never take a driver's m_accessLock while
// holding it.
std::mutex& ProfileMutex();
class ProfileWriteLock {
 public:
  ProfileWriteLock() : lock_(ProfileMutex()) {}

 private:
  std::lock_guard<std::mutex> lock_;
};

// Starts the worker; owner is the main window (owner of the worker's message boxes).
void StartApplyThread(WindowHandle owner);
// The worker loop; runs until the context's exit is set.
void ApplyThread(ApplyContext* context);
// Ends the worker and waits for it and every dispatcher (window destruction). A dispatcher in its
// last pause is waited for; one that still has devices to hand over stops after the current one.
void EndApplyThread();
// Copies the lighting choice into every shown device's block (shown: the definitions of the
// device slots that have a page, in slot order), takes the present devices of the catalogue and
// starts a dispatcher unless one runs or the worker is not started. True when one was started.
bool StartApplyDispatch(const std::vector<DeviceDefinition*>& shown, const CSupportDevList& catalogue = gSupportDevList,
                        uint32_t flags = APPLY_LED);
// A device handed to the worker, with the name a failure is told by.
struct DispatchTarget {
  CHidDev* driver;
  std::string name;
};
// The dispatcher over the drivers of the devices that were present when the dispatch started.
// The devices that failed are kept for TakeApplyFailures and the owner gets WM_APPLY_FAILED
// once the progress dialog is closed.
void ApplyDispatchThread(ApplyContext* context, std::vector<DispatchTarget> targets, uint32_t flags);
// The names of the devices that the dispatches since the last call failed to write, in order.
std::vector<std::string> TakeApplyFailures();
// The message that names them, from tc_apply_failed (or its English default).
std::string ApplyFailedMessage(const std::vector<std::string>& names);
// What a quiet dispatch did, by device name.
struct DispatchOutcome {
  std::vector<std::string> written;
  std::vector<std::string> skipped;  // no open handle: nothing was written
  std::vector<std::string> failed;
};
using DispatchDone = std::function<void(const DispatchOutcome&)>;
// A dispatch without progress dialog, pauses or boxes (an automatic apply, or one a script asked
// for): syncs the shown devices like StartApplyDispatch, then writes those of the targets that
// are present, and calls done on the dispatcher thread when the last one is written. False, and
// done not called, while another dispatch runs or the worker is not started.
bool StartQuietApplyDispatch(const std::vector<DeviceDefinition*>& shown, const std::vector<DeviceDefinition*>& targets,
                             DispatchDone done);
// Waits until every dispatcher has ended, without cutting any short (tests, and a caller that
// must know the last progress message went out).
void JoinApplyDispatchers();
// True while a dispatcher hands devices over.
bool IsApplyDispatchRunning();
// Deletes a driver that the catalogue gives up, or, while a dispatcher lives that may still hand
// it to the worker, when the last dispatcher has ended.
void RetireDriver(CHidDev* driver);
// While a dispatcher lives: the owner window gets WM_APPLY_DISPATCH_DONE when the last one has
// ended, and the result is true. False when none lives.
bool NotifyWhenDispatchEnds();

}  // namespace vundro
