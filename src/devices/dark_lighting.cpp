#include "devices/dark_lighting.h"

#include <algorithm>
#include <optional>

#include "devices/init_hid_dev.h"

namespace vundro {
namespace {

// The shared choice that both the Sonix keyboard and the headset show as lights off.
constexpr int kSharedChoiceOff = 3;

// Effect codes as the devices take them.
constexpr int32_t kJxEffectOff = 0;  // variant 2 also writes the definition's LedOffVal for it
constexpr int32_t kJxEffectStatic = 2;
constexpr int32_t kWismicroEffectOff = 0;
constexpr int32_t kWismicroEffectStatic = 2;
constexpr int32_t kFanEffectOff = 9;  // the driver sends the enable parameter 0 for it
constexpr int32_t kFanEffectStatic = 0;
// The MS2 mouse's effects are positions, whatever codes the table gives: position 7 writes
// every zone dark.
constexpr int32_t kMS2PositionOff = 7;

struct EffectTable {
  const LedEffectDef* effects;
  int count;
};

EffectTable TableOf(const DeviceDefinition& definition, DriverClass driverClass) {
  const DeviceCaps& caps = *definition.pCaps;
  switch (driverClass) {
    case DriverClass::kJXMS_8948:
    case DriverClass::kMS2: return {caps.mouse.effects, caps.mouse.EffectNum};
    case DriverClass::kWismicroKB: return {caps.keyboard.effects, caps.keyboard.EffectNum};
    case DriverClass::kFan: return {caps.fan.effects, caps.fan.EffectNum};
    default: return {nullptr, 0};
  }
}

// The first effect of the table the device shows with this code.
std::optional<int> FindCode(const EffectTable& table, int32_t code) {
  const int count = std::clamp(table.count, 0, std::min(kEffectSlots, kLedEffectCount));
  for (int i = 0; i < count; ++i)
    if (table.effects[i].present == 1 && table.effects[i].effectCode == code) return i;
  return std::nullopt;
}

struct Dark {
  int position = 0;
  bool staticBlack = false;  // the effect shows its colour: lowest brightness, colour black
};

std::optional<Dark> FindDark(const DeviceDefinition& definition, DriverClass driverClass) {
  const EffectTable table = TableOf(definition, driverClass);
  int32_t off = 0, still = 0;
  switch (driverClass) {
    case DriverClass::kMS2: return Dark{kMS2PositionOff, false};
    case DriverClass::kJXMS_8948:
      // Variant 4 has no lighting encoder: its block goes back to the mouse as it came.
      if (definition.JxVariant() != 2 && definition.JxVariant() != 3 && definition.JxVariant() != 5)
        return std::nullopt;
      off = kJxEffectOff;
      still = kJxEffectStatic;
      break;
    case DriverClass::kWismicroKB:
      off = kWismicroEffectOff;
      still = kWismicroEffectStatic;
      break;
    case DriverClass::kFan:
      off = kFanEffectOff;
      still = kFanEffectStatic;
      break;
    default: return std::nullopt;
  }
  if (const std::optional<int> at = FindCode(table, off)) return Dark{*at, false};
  const std::optional<int> at = FindCode(table, still);
  if (!at) return std::nullopt;
  // The fan is sent a colour only for an effect that uses one.
  if (driverClass == DriverClass::kFan && table.effects[*at].colorCount == 0) return std::nullopt;
  return Dark{*at, true};
}

}  // namespace

bool SetDarkLighting(const DeviceDefinition& definition, Profile* profile) {
  if (!profile || !definition.pCaps) return false;
  const DriverClass driverClass = ChooseDriverClass(definition);
  if (driverClass == DriverClass::kSonixKB || driverClass == DriverClass::kHeadset) {
    // Both write the profile's shared choice, not the block. Steps 0 keep the choice inside
    // the tables their drivers check.
    profile->nSyncChoice = kSharedChoiceOff;
    profile->sync[kSharedChoiceOff].nSpeed = 0;
    profile->sync[kSharedChoiceOff].nLight = 0;
    return true;
  }
  const std::optional<Dark> dark = FindDark(definition, driverClass);
  DeviceProfile* block = FindDeviceProfile(&definition, profile);
  if (!dark || !block) return false;
  // Every mode: which one a driver writes depends on the device (the wired JX mouse writes the
  // mode it reports, the 2.4 GHz one always the first).
  for (ModeSettings& mode : block->modes) {
    mode.nCurEffect = dark->position;
    if (!dark->staticBlack) continue;
    LedEffect& effect = mode.effects[dark->position];
    effect.nLight = 0;
    std::fill(std::begin(effect.clrColors), std::end(effect.clrColors), 0u);
  }
  return true;
}

}  // namespace vundro
