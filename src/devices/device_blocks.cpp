#include "devices/device_blocks.h"

#include "base/log.h"
#include "catalogue/definition.h"
#include "devices/hid_dev.h"

namespace vundro {

namespace {

// Gives the definition a block in every profile that has none; the blocks of present are kept.
void FillMissingBlocks(const DeviceDefinition* definition, CProList& store,
                       const std::vector<const DeviceDefinition*>& present) {
  const auto keep = [&present](const DeviceProfile& block) {
    for (const DeviceDefinition* d : present)
      if (SameDevice(*d, block)) return true;
    return false;
  };
  for (Profile* profile : store) {
    // A profile that already holds the device keeps its block: a second one could never be
    // found and would push out another device's settings.
    if (FindDeviceProfile(definition, profile)) continue;
    const int slot = PickDeviceBlock(profile, keep);
    if (slot < 0) {
      pfnLog("No free block for %s", definition->Name.c_str());
      continue;
    }
    DeviceProfile& block = profile->devices[slot];
    definition->pDriver->LoadDefault(&block);
    WriteIdentity(*definition, block);
  }
}

}  // namespace

void EnsureDeviceProfile(const DeviceDefinition* definition, CProList& store, const CSupportDevList& catalogue) {
  if (!definition || !definition->pDriver || !store.GetCurrent()) return;
  if (FindDeviceProfile(definition, store.GetCurrent())) {
    CountDeviceUse(definition, store);
    return;
  }
  std::vector<const DeviceDefinition*> present;
  for (const DeviceDefinition* d : catalogue.Items())
    if (d->bPresent == 1 && d != definition) present.push_back(d);
  FillMissingBlocks(definition, store, present);
}

void EnsurePresentBlocks(const std::vector<DeviceDefinition*>& devices, CProList& store) {
  std::vector<const DeviceDefinition*> present;
  for (const DeviceDefinition* d : devices)
    if (d && d->bPresent == 1 && d->pDriver) present.push_back(d);
  for (const DeviceDefinition* d : present) FillMissingBlocks(d, store, present);
}

}  // namespace vundro
