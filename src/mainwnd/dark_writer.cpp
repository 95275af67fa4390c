#include "mainwnd/dark_writer.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "devices/apply_steps.h"
#include "devices/dark_lighting.h"
#include "devices/hid_dev.h"
#include "devices/init_hid_dev.h"
#include "platform/clock.h"

namespace vundro {
namespace {

// Every dark write still running, so that a driver is not let go under one.
std::mutex gRunningMutex;
int gRunning = 0;
// Waiters of AwaitDarkWrites, stopped when the count comes to 0.
std::vector<StopSignal*> gIdleWaiters;

void CountRunning(int n) {
  std::lock_guard lock(gRunningMutex);
  gRunning += n;
  // Told under the lock: once the count is 0 a waiter may end the process, and with it its signal.
  if (gRunning == 0)
    for (StopSignal* waiter : gIdleWaiters) waiter->Stop();
}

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
  // Nobody is at the PC: a driver's box (a 2.4 GHz mouse asleep says it is offline) would wait
  // for a click under the device's lock, and the lights, arrivals and Exit with it. Logged only.
  std::vector<DeferredApplyMessages::Box> boxes;
  {
    DeferredApplyMessages quiet;
    CHidDev& driver = *definition->pDriver;
    std::lock_guard access(driver.m_accessLock);
    ok = driver.GetDevHandle() && driver.ApplySetting(&write->snapshot, 0, 0, APPLY_LED);
    boxes = quiet.Take();
  }
  for (const DeferredApplyMessages::Box& box : boxes)
    pfnLog("Lights: %s said: %s", definition->Name.c_str(), box.text.c_str());
  pfnLog("Lights: %s %s", definition->Name.c_str(), ok ? "written" : "not written");
  bool last = false;
  {
    std::lock_guard lock(write->mutex);
    (ok ? write->outcome.written : write->outcome.failed).push_back(definition);
    last = --write->remaining == 0;
  }
  if (last) write->allDone.Stop();
  CountRunning(-1);
}

DarkWriteOutcome WriteSideBySide(const std::vector<DeviceDefinition*>& devices, const Profile& current,
                                 uint32_t deadlineMs, bool dark) {
  auto write = std::make_shared<Write>();
  write->snapshot = current;
  std::vector<DeviceDefinition*> targets;
  for (DeviceDefinition* d : devices) {
    // Every device's dark goes into the one copy: they all are written from it. A device without
    // lighting (the JX keyboard sends nothing) is neither written nor a failure, lit or dark.
    if (d && d->pDriver && WritesLighting(*d) && (!dark || SetDarkLighting(*d, &write->snapshot))) {
      targets.push_back(d);
    } else if (d) {
      write->outcome.skipped.push_back(d);
    }
  }
  write->remaining = targets.size();
  if (targets.empty()) return write->outcome;
  CountRunning(static_cast<int>(targets.size()));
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

bool AwaitDarkWrites(uint32_t timeoutMs) {
  StopSignal idle;
  {
    std::lock_guard lock(gRunningMutex);
    if (gRunning == 0) return true;
    gIdleWaiters.push_back(&idle);
  }
  if (timeoutMs == 0) {
    while (!idle.Stopped()) GetClock().SleepUnlessStopped(60000, idle);
  } else {
    GetClock().SleepUnlessStopped(timeoutMs, idle);
  }
  std::lock_guard lock(gRunningMutex);
  std::erase(gIdleWaiters, &idle);
  return gRunning == 0;
}

DarkWriteHold::DarkWriteHold() { CountRunning(1); }
DarkWriteHold::~DarkWriteHold() { CountRunning(-1); }

}  // namespace vundro
