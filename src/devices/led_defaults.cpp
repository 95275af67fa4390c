/*
 * Fills mode 0 of a cleared device block from a definition's effect table, replacing each
 * highest-level default with the family's rule value. LevelAt gives bounded reads of definition
 * level tables.
 */
#include "devices/led_defaults.h"

#include <algorithm>

#include "catalogue/definition.h"
#include "catalogue/profile.h"
#include "devices/apply_steps.h"

namespace vundro {

namespace {

// For example, kLevelHighest with rule.speed 12 gives 12, while a definition value of 5 stays 5.
int32_t Read80(int32_t value, int32_t replacement) {
  return value == static_cast<int32_t>(kLevelHighest) ? replacement : value;
}

}  // namespace

void LoadLedDefaults(DeviceProfile* block, int32_t defEffect, int32_t effectNum, const LedEffectDef* effects,
                     const LedDefaultRule& rule) {
  if (!block) return;
  ClearModeSettings(block);
  ModeSettings& mode = block->modes[0];
  mode.nCurEffect = defEffect;
  // A negative count fills no effect, and a count above kLedEffectCount stops at it, so effects is
  // read only up to the clamped count.
  const int count = std::clamp(effectNum, 0, kLedEffectCount);
  for (int i = 0; i < count; ++i) {
    const LedEffectDef& def = effects[i];
    LedEffect& effect = mode.effects[i];
    effect.nSpeed = Read80(def.defSpeed, rule.speed);
    effect.nLight = Read80(def.defLight, rule.light);
    effect.nOptionA = Read80(def.optionA, rule.optionA);
    effect.nOptionB = Read80(def.optionB, rule.optionB);
    effect.nColorNum = def.colorCount;
    // A count beyond the ten colours a record holds sets no bit past them.
    const int used = std::clamp(def.colorCount, 0, kLedColorCount);
    // Three colours give mask 0b111 and zero colours give 0, while nColorNum keeps the unclamped
    // count.
    effect.dwColorMask = (1u << used) - 1u;
    std::copy(def.colors, def.colors + kLedColorCount, effect.clrColors);
  }
}

uint8_t LevelAt(const uint8_t* table, int size, int32_t index) { return index >= 0 && index < size ? table[index] : 0; }

}  // namespace vundro
