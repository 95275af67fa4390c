// Fan and headset definitions (files below Dev/fan and Dev/headset).
#include "catalogue/definition_reader.h"

namespace vundro {
namespace {

using namespace reader;

constexpr int kHi = static_cast<int>(kLevelHighest);

}  // namespace

int ReadFanIni(const std::string& path, CSupportDevList& list) {
  DefinitionFile file;
  if (const Begin b = BeginDefinition(path, kDevTypeFan, file); b != Begin::kRead) return SkipResult(b);
  FanCaps& fan = file.caps->fan;
  ReadSyncKeys(file);
  fan.LedMask = file.Int("LedMask", 0);
  fan.DefEffect = file.Int("DefEffect", 0);
  // The speed and brightness lists hold 20 bytes each, of which up to 12 values are read; each
  // LedOpt key is read up to 32 values, with 8 colours.
  const LightingGroup group = GroupOf(fan, 12, 32, 8);
  // Fans get no JX level defaults: missing SpeedNum or LightNum keys leave the lists empty.
  ReadSpeedAndLight(file, group, false, 0);
  fan.EffectNum = file.Int("EffectNum", 0);
  const int family = file.def.Family();
  // Families 14 and 15 start from a built-in table that the LedOpt keys then override: effects 0
  // to 8 use speed 5 and brightness 9, and effect 9 takes the highest levels.
  if (family == 14 || family == 15) {
    for (int pos = 0; pos < 9; ++pos) SetDefaultEffect(fan.effects[pos], pos, 0, 5, 9, kHi, kHi, 0);
    SetDefaultEffect(fan.effects[9], 9, 0, kHi, kHi, kHi, kHi, 0);
  }
  ReadLedOpts(file, group);
  AppendDefinition(file, list);
  return 1;
}

// A headset block carries only the sync keys of the header.
int ReadHeadsetIni(const std::string& path, CSupportDevList& list) {
  DefinitionFile file;
  if (const Begin b = BeginDefinition(path, kDevTypeHeadset, file); b != Begin::kRead) return SkipResult(b);
  ReadSyncKeys(file);
  AppendDefinition(file, list);
  return 1;
}

}  // namespace vundro
