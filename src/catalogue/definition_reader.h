#pragma once
// Steps that every definition reader shares: identity, name filter, sync keys, lighting keys.
#include <cstdint>
#include <memory>
#include <string>

#include "base/ini_file.h"
#include "catalogue/catalogue.h"

namespace vundro::reader {

constexpr const char* kOpt = "OPT";
constexpr size_t kStringChars = 260;  // buffer of a string key: at most 259 characters

struct CapsDeleter {
  void operator()(DeviceCaps* caps) const { delete caps; }
};

// One definition file while it is read.
struct DefinitionFile {
  std::string path;
  IniFile ini;
  DeviceDefinition def;
  std::unique_ptr<DeviceCaps, CapsDeleter> caps;

  DeviceCapsHeader& Header() { return caps->header; }
  std::string String(std::string_view key, size_t chars = kStringChars) const {
    return ini.GetString(kOpt, key, "", chars);
  }
  int Int(std::string_view key, int fallback) const { return ini.GetInt(kOpt, key, fallback); }
};

enum class Begin { kRead, kSkipped, kNoMemory };

// Steps 1 to 7: capability block, type, folder, DevNo, DevFlag, Name, the OnlyShow filter and the
// missing-identity warning.
Begin BeginDefinition(const std::string& path, uint16_t devType, DefinitionFile& file);
// A reader's result for a file that BeginDefinition did not let through.
inline int SkipResult(Begin b) { return b == Begin::kNoMemory ? 0 : 1; }
// Moves the definition (with its block) to the tail of the list; dropped when memory runs out.
void AppendDefinition(DefinitionFile& file, CSupportDevList& list);

void ReadMacroLimits(DefinitionFile& file);
void ReadSyncKeys(DefinitionFile& file);

// A list key into a zeroed array; returns the count parsed.
int ReadByteList(const DefinitionFile& file, std::string_view key, int base, uint8_t* out, int max);
int ReadIntList(const DefinitionFile& file, std::string_view key, int base, int32_t* out, int max);
// Three decimal bytes red, green, blue; def when the key is missing.
uint32_t ReadColorKey(const DefinitionFile& file, std::string_view key, uint32_t def);

// SpeedNum/LightNum with their UI and HW lists. arrayLen is the capacity of each list,
// maxValues the number read; jxLevels (0: none) the default speed levels of a JX family device.
struct LevelLists {
  int32_t* num;
  uint8_t* ui;
  uint8_t* hw;
};
void ReadLevels(DefinitionFile& file, const char* numKey, const char* uiKey, const char* hwKey, LevelLists lists,
                int arrayLen, int maxValues);
void SetDefaultLevels(LevelLists lists, int count, const uint8_t* shown, const uint8_t* sent);

// The lighting group shared by mice, keyboards and fans.
struct LightingGroup {
  int32_t* EffectNum;
  int32_t* DefEffect;
  LedEffectDef* effects;
  LevelLists speed;
  LevelLists light;
  int arrayLen;  // capacity of each level list
  int maxLevelValues;
  int maxOptValues;  // values read from a LedOpt key
  int colors;        // colours taken from a LedOpt key
};
template <typename Caps>
LightingGroup GroupOf(Caps& c, int maxLevelValues, int maxOptValues, int colors) {
  return {&c.EffectNum,
          &c.DefEffect,
          c.effects,
          {&c.SpeedNum, c.SpeedUI, c.SpeedHW},
          {&c.LightNum, c.LightUI, c.LightHW},
          static_cast<int>(sizeof c.SpeedUI),
          maxLevelValues,
          maxOptValues,
          colors};
}

// SpeedNum/LightNum and their lists; with jx set, missing levels get the JX defaults
// (jxSpeedLevels speed levels, four brightness levels).
void ReadSpeedAndLight(DefinitionFile& file, const LightingGroup& group, bool jx, int jxSpeedLevels);
// The LedOpt1 to LedOpt30 keys over the default table already in place, then the EffectNum count.
void ReadLedOpts(DefinitionFile& file, const LightingGroup& group);

// The ten default colours of built-in effect tables.
extern const uint32_t kDefaultEffectColors[10];
void SetDefaultEffect(LedEffectDef& e, int code, int value2, int speed, int light, int optionA, int optionB,
                      int colorCount);

void ShowWarning(const std::string& text);
void ShowError(const std::string& text);

}  // namespace vundro::reader
