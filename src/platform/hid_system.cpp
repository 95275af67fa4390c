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

}  // namespace vundro
