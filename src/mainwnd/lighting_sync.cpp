#include "mainwnd/lighting_sync.h"

#include "base/log.h"
#include "catalogue/definition.h"
#include "catalogue/profile.h"
#include "devices/hid_dev.h"

namespace vundro {

int SyncLED(const std::vector<DeviceDefinition*>& shown, Profile* profile) {
  const SyncEffect* choice = CurrentSyncEffect(profile);
  if (!choice) return 0;
  if (choice->nSpeed < 0 || choice->nSpeed >= kSyncStepCount || choice->nLight < 0 || choice->nLight >= kSyncStepCount)
    return 0;
  pfnLog("----------");
  int synced = 0;
  for (DeviceDefinition* def : shown) {
    if (!def) continue;
    DeviceProfile* block = FindDeviceProfile(def, profile);
    if (!block) return synced;
    if (!def->pCaps) continue;
    const DeviceCapsHeader& header = def->pCaps->header;
    const uint8_t position = header.SyncMode[profile->nSyncChoice];
    const uint8_t light = header.SyncLight[choice->nLight];
    const uint8_t speed = header.SyncSpeed[choice->nSpeed];
    // The mode the device's apply writes: a wired JX mouse writes the hardware mode it reports,
    // which need not be the block's current one.
    const int modeIndex = def->pDriver ? def->pDriver->LightingModeIndex(*block) : block->nCurMode;
    ModeSettings* mode = modeIndex >= 0 && modeIndex < kModeCount ? &block->modes[modeIndex] : nullptr;
    // A definition byte can name a position past the effect records; writing there would
    // overwrite the rest of the block.
    if (!mode || position >= kLedEffectCount) {
      pfnLog("SyncLED %s: no effect %d", def->Name.c_str(), position);
      continue;
    }
    LedEffect& effect = mode->effects[position];
    effect.nSpeed = speed;
    effect.nLight = light;
    effect.nOptionB = choice->nOption;
    for (uint32_t& colour : effect.clrColors) colour = choice->clrColors[0];
    mode->nCurEffect = position;
    pfnLog("SyncLED %s: nMode=%d, nLight=%d, nSpeed=%d", def->Name.c_str(), position, light, speed);
    ++synced;
  }
  return synced;
}

}  // namespace vundro
