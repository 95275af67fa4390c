#include "mainwnd/dark_writer.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "devices/dark_lighting.h"
#include "devices/hid_dev.h"
#include "platform/clock.h"

namespace vundro {
namespace {

// Every dark write still running, so that a driver is not let go under one.
std::mutex gRunningMutex;
std::condition_variable gRunningChanged;
int gRunning = 0;

// Shared by the writer and its threads: a thread that outlives the deadline still finds it.
struct Write {
  std::mutex mutex;
  Profile snapshot;
  DarkWriteOutcome outcome;
  size_t remaining = 0;
  StopSignal allDone;
};

void WriteOne(const std::shared_ptr<Write>& write, DeviceDefinition* definition) {
  bool ok = false;
  {
    CHidDev& driver = *definition->pDriver;
    std::lock_guard access(driver.m_accessLock);
    ok = driver.GetDevHandle() && driver.ApplySetting(&write->snapshot, 0, 0, APPLY_LED);
  }
  pfnLog("Lights: %s %s", definition->Name.c_str(), ok ? "written" : "not written");
  bool last = false;
  {
    std::lock_guard lock(write->mutex);
    (ok ? write->outcome.written : write->outcome.failed).push_back(definition);
    last = --write->remaining == 0;
  }
  if (last) write->allDone.Stop();
  // Told under the lock: once the count is 0 a waiter may end the process, and with it the
  // condition variable.
  std::lock_guard lock(gRunningMutex);
  --gRunning;
  gRunningChanged.notify_all();
}

DarkWriteOutcome WriteSideBySide(const std::vector<DeviceDefinition*>& devices, const Profile& current,
                                 uint32_t deadlineMs, bool dark) {
  auto write = std::make_shared<Write>();
  write->snapshot = current;
  std::vector<DeviceDefinition*> targets;
  for (DeviceDefinition* d : devices) {
    // Every device's dark goes into the one copy: they all are written from it.
    if (d && d->pDriver && (!dark || SetDarkLighting(*d, &write->snapshot))) {
      targets.push_back(d);
    } else if (d) {
      write->outcome.skipped.push_back(d);
    }
  }
  write->remaining = targets.size();
  if (targets.empty()) return write->outcome;
  {
    std::lock_guard lock(gRunningMutex);
    gRunning += static_cast<int>(targets.size());
  }
  for (DeviceDefinition* d : targets) std::thread(WriteOne, write, d).detach();
  if (deadlineMs) {
    GetClock().SleepUnlessStopped(deadlineMs, write->allDone);
  } else {
    while (!write->allDone.Stopped()) GetClock().SleepUnlessStopped(60000, write->allDone);
  }
  std::lock_guard lock(write->mutex);
  DarkWriteOutcome outcome = write->outcome;
  for (DeviceDefinition* d : targets) {
    const auto done = [&](const std::vector<DeviceDefinition*>& list) {
      return std::find(list.begin(), list.end(), d) != list.end();
    };
    if (!done(outcome.written) && !done(outcome.failed)) outcome.late.push_back(d);
  }
  return outcome;
}

}  // namespace

DarkWriteOutcome WriteDarkSideBySide(const std::vector<DeviceDefinition*>& devices, const Profile& current,
                                     uint32_t deadlineMs) {
  return WriteSideBySide(devices, current, deadlineMs, true);
}

DarkWriteOutcome WriteLightingSideBySide(const std::vector<DeviceDefinition*>& devices, const Profile& current) {
  return WriteSideBySide(devices, current, 0, false);
}

void AwaitDarkWrites() {
  std::unique_lock lock(gRunningMutex);
  gRunningChanged.wait(lock, [] { return gRunning == 0; });
}

}  // namespace vundro
