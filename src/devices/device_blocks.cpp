#include "devices/device_blocks.h"

#include "catalogue/definition.h"
#include "devices/hid_dev.h"

namespace vundro {

void EnsureDeviceProfile(const DeviceDefinition* definition, CProList& store) {
  if (!definition || !definition->pDriver || !store.GetCurrent()) return;
  if (FindDeviceProfile(definition, store.GetCurrent())) {
    CountDeviceUse(definition, store);
    return;
  }
  for (Profile* profile : store) {
    // A profile that already holds the device keeps its block: a second one could never be
    // found and would push out another device's settings.
    if (FindDeviceProfile(definition, profile)) continue;
    DeviceProfile& block = profile->devices[PickDeviceBlock(profile)];
    definition->pDriver->LoadDefault(&block);
    WriteIdentity(*definition, block);
  }
}

}  // namespace vundro
