/*
 * Holds the steps that every definition reader runs on one DefinitionFile. BeginDefinition
 * allocates the capability block, loads the INI file and reads the identity and the name. A type
 * reader then fills the block through helpers such as ReadSyncKeys, ReadSpeedAndLight and
 * ReadLedOpts. AppendDefinition finally hands the definition and its block to the list. Until
 * AppendDefinition succeeds, the block is owned by the file's unique_ptr, so an early return or a
 * failed record allocation frees it. Lists read from the file are parsed into fixed arrays with a
 * cap on the count, and counts read from the file are cut to the array sizes.
 */
#include "catalogue/definition_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/config.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/ui.h"

namespace vundro::reader {

const uint32_t kDefaultEffectColors[10] = {0x0000FF, 0xFF0000, 0x00FF00, 0xFF0080, 0x03C6FA,
                                           0x6A03FA, 0xFA00FA, 0xFFFFFF, 0xFAFA00, 0xFA8000};

void ShowWarning(const std::string& text) { GetUi().ShowMessageBox(text, "Warning", kMbOk); }
void ShowError(const std::string& text) { GetUi().ShowMessageBox(text, "Error", kMbOk); }

Begin BeginDefinition(const std::string& path, uint16_t devType, DefinitionFile& file) {
  // The block is allocated before the file is opened, so running out of memory returns kNoMemory
  // without reading anything.
  file.caps.reset(AllocDeviceCaps());
  if (!file.caps) return Begin::kNoMemory;
  file.path = path;
  file.ini = IniFile::Load(path);
  DeviceDefinition& def = file.def;
  def.DevType = devType;
  const size_t cut = path.rfind(kPathSep);
  // Folder is the text before the last separator, cut to 259 UTF-16 units; a path with no
  // separator gives an empty folder.
  def.Folder = TruncateUtf16Units(cut == std::string::npos ? std::string() : path.substr(0, cut), 259);

  int32_t devNo[12] = {};
  // DevNo is hexadecimal, and values it does not give stay 0. For example, DevNo=1234,ABCD,5 gives
  // VID 0x1234, PID 0xABCD, DevCode {5,0,0,0} and DevCodeExt {0,0}, so DevCodeValue() is 5.
  if (ReadIntList(file, "DevNo", 16, devNo, 12) > 0) {
    def.VID = static_cast<uint16_t>(devNo[0]);
    def.PID = static_cast<uint16_t>(devNo[1]);
    for (int i = 0; i < 4; ++i) def.DevCode[i] = static_cast<uint8_t>(devNo[2 + i]);
    for (int i = 0; i < 2; ++i) def.DevCodeExt[i] = static_cast<uint8_t>(devNo[6 + i]);
  }
  def.DevFlag = file.Int("DevFlag", 0);
  def.Name = file.String("Name", 30);

  // With OnlyShow set, only a definition whose Name matches it, ignoring case over the first 30
  // units, goes on; the others free their block here and come back as kSkipped, which SkipResult
  // turns into 1.
  if (!gVar.OnlyShow.empty() &&
      !EqualsNoCase(TruncateUtf16Units(def.Name, 30), TruncateUtf16Units(gVar.OnlyShow, 30))) {
    file.caps.reset();
    return Begin::kSkipped;
  }
  // A missing VID or PID only warns; the definition is still read and listed.
  if (def.VID == 0 || def.PID == 0) ShowWarning(Format("Unassigned VID or PID for ini: %s", path.c_str()));
  return Begin::kRead;
}

// pCaps points at the block only while the record is copied and is cleared afterwards. The
// unique_ptr gives the block up only after the record exists, so a null record leaves the block
// with the file, which frees it.
void AppendDefinition(DefinitionFile& file, CSupportDevList& list) {
  // The parsed file goes first, so that the record's long-lived memory takes its place instead
  // of pinning holes between the next files' temporaries (first-fit heaps slow down on them).
  file.ini = IniFile();
  file.def.pCaps = file.caps.get();
  DeviceDefinition* record = NewDefinitionRecord(file.def);
  file.def.pCaps = nullptr;
  if (!record) return;                     // out of memory: the definition is dropped with its block
  static_cast<void>(file.caps.release());  // the record owns the block now
  list.Add(record);
}

void ReadMacroLimits(DefinitionFile& file) {
  DeviceCapsHeader& h = file.Header();
  h.MacroBufferSize = file.Int("MacroBufferSize", 512);
  h.MaxLoopCnt = file.Int("MaxLoopCnt", 255);
  h.MaxDelay = file.Int("MaxDelay", 65535);
  h.MaxAction = file.Int("MaxAction", 70);
}

void ReadSyncKeys(DefinitionFile& file) {
  DeviceCapsHeader& h = file.Header();
  // SyncMode has no default: a missing key leaves the zeros of the new block.
  ReadByteList(file, "SyncMode", 10, h.SyncMode, 4);
  static constexpr uint8_t kLevels[3] = {0, 1, 2};
  // A missing SyncSpeed or SyncLight key gives level indices 0, 1 and 2.
  if (ReadByteList(file, "SyncSpeed", 10, h.SyncSpeed, 3) == 0) std::memcpy(h.SyncSpeed, kLevels, 3);
  if (ReadByteList(file, "SyncLight", 10, h.SyncLight, 3) == 0) std::memcpy(h.SyncLight, kLevels, 3);
}

int ReadByteList(const DefinitionFile& file, std::string_view key, int base, uint8_t* out, int max) {
  const std::string v = file.String(key);
  // An empty value parses nothing and leaves out[] as it was, so the zeros of the block or a
  // default the caller set beforehand stay.
  return v.empty() ? 0 : ParseByteList(base, v, out, max);
}

int ReadIntList(const DefinitionFile& file, std::string_view key, int base, int32_t* out, int max) {
  const std::string v = file.String(key);
  return v.empty() ? 0 : ParseIntList(base, v, out, max);
}

uint32_t ReadColorKey(const DefinitionFile& file, std::string_view key, uint32_t def) {
  const std::string v = file.String(key);
  if (v.empty()) return def;
  uint8_t rgb[3] = {};
  // Components the key does not give stay 0: "255,128" gives Rgb(255,128,0).
  ParseByteList(10, v, rgb, 3);
  return Rgb(rgb[0], rgb[1], rgb[2]);
}

void ReadLevels(DefinitionFile& file, const char* numKey, const char* uiKey, const char* hwKey, LevelLists lists,
                int arrayLen, int maxValues) {
  *lists.num = file.Int(numKey, 0);
  // A count of zero or less is stored as read and leaves both lists untouched.
  if (*lists.num <= 0) return;
  // Drivers index the lists with levels below the count: keep the count inside the lists.
  *lists.num = std::min(*lists.num, arrayLen);
  ReadByteList(file, uiKey, 10, lists.ui, maxValues);
  ReadByteList(file, hwKey, 10, lists.hw, maxValues);
}

void SetDefaultLevels(LevelLists lists, int count, const uint8_t* shown, const uint8_t* sent) {
  *lists.num = count;
  // count bytes are copied from each source, so count must not exceed the sources;
  // ReadSpeedAndLight passes four-entry tables.
  std::memcpy(lists.ui, shown, static_cast<size_t>(count));
  std::memcpy(lists.hw, sent, static_cast<size_t>(count));
}

void ReadSpeedAndLight(DefinitionFile& file, const LightingGroup& g, bool jx, int jxSpeedLevels) {
  static constexpr uint8_t kSpeedLevels[4] = {1, 2, 3, 4};
  static constexpr uint8_t kLightShown[4] = {25, 50, 75, 100};
  ReadLevels(file, "SpeedNum", "SpeedUI", "SpeedHW", g.speed, g.arrayLen, g.maxLevelValues);
  // JX defaults apply only when the file gives no positive count. Speed levels 1 to jxSpeedLevels
  // are both shown and sent; brightness shows 25, 50, 75 and 100 and sends 1 to 4.
  if (*g.speed.num < 1 && jx) SetDefaultLevels(g.speed, jxSpeedLevels, kSpeedLevels, kSpeedLevels);
  ReadLevels(file, "LightNum", "LightUI", "LightHW", g.light, g.arrayLen, g.maxLevelValues);
  if (*g.light.num < 1 && jx) SetDefaultLevels(g.light, 4, kLightShown, kSpeedLevels);
}

void SetDefaultEffect(LedEffectDef& e, int code, int value2, int speed, int light, int optionA, int optionB,
                      int colorCount) {
  e.present = 1;
  e.value2 = value2;
  e.effectCode = code;
  e.defSpeed = speed;
  e.defLight = light;
  e.optionA = optionA;
  e.optionB = optionB;
  e.colorCount = colorCount;
  std::copy(std::begin(kDefaultEffectColors), std::end(kDefaultEffectColors), e.colors);
}

void ReadLedOpts(DefinitionFile& file, const LightingGroup& g) {
  // One work buffer for the whole file: a short key takes the missing values from the keys before.
  uint8_t work[40] = {};
  const int maxValues = std::min(g.maxOptValues, static_cast<int>(sizeof work));
  for (int n = 1; n <= kEffectSlots; ++n) {
    const std::string v = file.String(Format("LedOpt%d", n));
    if (v.empty()) continue;
    // Values are hexadecimal. For example, LedOpt1=3,0,2,4,80,80,80 gives effectCode 3, defSpeed
    // 2, defLight 4, optionA and optionB 0x80, and colorCount 0.
    const int count = ParseByteList(16, v, work, maxValues);
    // Slots whose key is missing or empty keep what the table held before, such as a built-in
    // default.
    if (count < 1) continue;
    LedEffectDef& e = g.effects[n - 1];
    e.present = 1;
    e.effectCode = work[0];
    e.value2 = work[1];
    e.defSpeed = work[2];
    e.defLight = work[3];
    e.optionA = work[4];
    e.optionB = work[5];
    e.colorCount = work[6] == kLevelHighest ? 0 : work[6];
    // Colours are taken only when more than seven values were given; each takes three bytes from
    // position 7 on, so 8 colours use bytes 7 to 30.
    if (count > 7)
      for (int i = 0; i < g.colors; ++i) e.colors[i] = Rgb(work[7 + 3 * i], work[8 + 3 * i], work[9 + 3 * i]);
  }
  // Drivers walk the table up to EffectNum: keep it inside the table.
  *g.EffectNum = std::min(*g.EffectNum, kEffectSlots);
  // With no positive EffectNum, the count becomes the number of present entries anywhere in the
  // table, defaults included; for example, ten built-in entries and no LedOpt keys give 10.
  if (*g.EffectNum < 1) {
    int present = 0;
    for (int i = 0; i < kEffectSlots; ++i) present += g.effects[i].present == 1 ? 1 : 0;
    *g.EffectNum = present;
  }
}

}  // namespace vundro::reader
