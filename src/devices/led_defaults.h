#pragma once
// Filling a device block's lighting from the definition's effect table.
#include <cstdint>

namespace vundro {

struct DeviceProfile;
struct LedEffectDef;

// What a definition default of 0x80 ("highest level" or "not offered") becomes in the block;
// each family reads it its own way.
struct LedDefaultRule {
  int32_t speed = 0;
  int32_t light = 0;
  int32_t optionA = 0;
  int32_t optionB = 0;
};

// Clears the block's five modes and fills the lighting of mode 0: the current effect and one
// LedEffect per effect of the table (at most the 30 a block holds). The current mode is kept.
void LoadLedDefaults(DeviceProfile* block, int32_t defEffect, int32_t effectNum, const LedEffectDef* effects,
                     const LedDefaultRule& rule);

// Entry index of a definition level table, or 0 when the index lies outside it.
uint8_t LevelAt(const uint8_t* table, int size, int32_t index);

}  // namespace vundro
