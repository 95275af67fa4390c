/*
 * Holds the installable HID system behind an atomic pointer, and keeps the record of report calls
 * that timed out, per handle.
 */
#include "platform/hid_system.h"

#include <atomic>

namespace vundro {
namespace {
std::atomic<HidSystem*> gHidSystem{nullptr};
}

HidSystem& GetHidSystem() {
  HidSystem* system = gHidSystem.load();
  return system ? *system : PlatformHidSystem();
}

void SetHidSystem(HidSystem* system) { gHidSystem.store(system); }

bool StuckCalls::Free(HidHandle handle) const {
  std::lock_guard lock(mutex_);
  return stuck_.count(handle) == 0;
}

uint64_t StuckCalls::TimedOut(HidHandle handle) {
  std::lock_guard lock(mutex_);
  const uint64_t token = nextToken_++;
  stuck_[handle] = token;
  return token;
}

// The token check keeps the late end of an older call from clearing a newer time-out: after tokens
// 1 and 2 on one handle, Ended with 1 leaves the handle stuck.
void StuckCalls::Ended(HidHandle handle, uint64_t token) {
  std::lock_guard lock(mutex_);
  const auto it = stuck_.find(handle);
  if (it != stuck_.end() && it->second == token) stuck_.erase(it);
}

void StuckCalls::Closed(HidHandle handle) {
  std::lock_guard lock(mutex_);
  stuck_.erase(handle);
}

}  // namespace vundro
