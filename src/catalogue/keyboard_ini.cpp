// Keyboard definitions (files below Dev/kb).
#include <algorithm>
#include <cstring>

#include "base/config.h"
#include "base/log.h"
#include "catalogue/definition_reader.h"
#include "catalogue/keyboard.h"
#include "platform/text.h"

namespace vundro {
namespace {

using namespace reader;

constexpr int kHi = static_cast<int>(kLevelHighest);
constexpr int kMaxFnKeys = 64;
constexpr int kFnSlotUnset = 255;

// Default effect table of JX family keyboards: value 2, speed, brightness, option A, option B,
// colour count; the effect code is the position.
constexpr int kKeyboardDefaults[13][6] = {
    {5, 3, 4, kHi, 1, 1},   {7, 3, kHi, kHi, kHi, 0},  {17, 3, 4, kHi, 1, 1},    {12, 3, 4, kHi, 1, 1},
    {1, kHi, 4, kHi, 1, 1}, {3, 3, kHi, kHi, 1, 1},    {2, 3, kHi, kHi, kHi, 0}, {19, 3, 4, kHi, 1, 1},
    {15, 3, 4, kHi, 1, 1},  {13, 3, kHi, kHi, kHi, 0}, {20, 3, 4, kHi, 1, 1},    {16, 3, 4, kHi, kHi, 0},
    {18, 3, 4, kHi, 1, 1},
};

// A modifier key as first key: its modifier bit and the key's own virtual-key code; bit 0: none.
struct Modifier {
  uint8_t bit;
  uint8_t ownKey;
};
// Both the generic and the left-hand codes of Ctrl, Shift and Alt map to the left bit, with the
// generic code as the own key; the right-hand codes keep their own code.
Modifier ModifierOf(uint8_t vk) {
  switch (vk) {
    case 17:
    case 162: return {0x01, 17};
    case 16:
    case 160: return {0x02, 16};
    case 18:
    case 164: return {0x04, 18};
    case 91: return {0x08, 91};
    case 163: return {0x10, 163};
    case 161: return {0x20, 161};
    case 165: return {0x40, 165};
    case 92: return {0x80, 92};
    default: return {0, 0};
  }
}

// A modifier key given as the key: it becomes its modifier bit, and the key byte is cleared.
void TakeModifierKey(uint8_t& key, uint8_t& modifiers, uint8_t& ownKey) {
  // The modifier bit replaces the modifiers rather than adding to them. For example, key 160 with
  // modifiers 0x01 gives key 0, modifiers 0x02 and own key 16.
  if (const Modifier m = ModifierOf(key); m.bit) {
    key = 0;
    modifiers = m.bit;
    ownKey = m.ownKey;
  }
}

// Converts the comma-separated values of a key, each in its own base, into values[], up to
// bases.size(). A value with characters left over shows the parse error and ends the
// conversion; the values before it count. Returns the number converted.
int ConvertKeyValues(const std::string& text, std::initializer_list<int> bases, int32_t* values) {
  int count = 0;
  size_t pos = 0;
  const int max = static_cast<int>(bases.size());
  while (count < max && pos < text.size()) {
    while (pos < text.size() && text[pos] == ',') ++pos;
    if (pos >= text.size()) break;
    size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    int32_t v = 0;
    if (ParseIntList(bases.begin()[count], std::string_view(text).substr(pos, end - pos), &v, 1) != 1) {
      ShowError("Data parse error!");
      break;
    }
    // Entries past the returned count are not written; ReadKeyTable relies on this to carry values
    // over from the key before.
    values[count++] = v;
    pos = end;
  }
  return count;
}

void ReadKeyTable(DefinitionFile& file, KeyboardCaps& kb) {
  // Values a key does not give keep what the key before gave (value 9 excepted).
  int32_t v[9] = {};
  int slot = 0;
  // The keys K1, K2 and so on are read up to the first missing one, and reading ends once 132 keys
  // have been accepted.
  for (int n = 1; slot < kKeyboardKeys; ++n) {
    const std::string text = file.ini.GetString("KBKEY", Format("K%d", n), "", kStringChars);
    if (text.empty()) break;
    v[8] = 0;
    // The rectangle fields are decimal, the type, code and parameter are hexadecimal, and the
    // matrix indices are decimal. The rectangle is stored as given, as left, top, right and
    // bottom.
    ConvertKeyValues(text, {10, 10, 10, 10, 16, 16, 16, 10, 10}, v);
    kb.keyRects[slot] = {v[0], v[1], v[2], v[3]};
    KeyAssign& k = kb.keys[slot];
    k = KeyAssign{};  // a slot taken again after a dropped key starts clean
    k.fnSlot = -1;
    const uint32_t type = static_cast<uint32_t>(v[4]);
    const uint32_t code = static_cast<uint32_t>(v[5]);
    if (type == 2) {
      // For example, type 2 with code A2 (162) becomes key1 0, modifiers 0x01 and own key 17
      // through TakeModifierKey.
      k.function = 0x02000000;
      k.key1 = static_cast<uint8_t>(code & 0xFF);
      k.key2 = static_cast<uint8_t>((code >> 8) & 0xFF);
      k.modifiers = static_cast<uint8_t>(v[6] & 0xFF);
      TakeModifierKey(k.key1, k.modifiers, k.ownModifierKey);
    } else {
      // The type goes into the top byte and the code into the low 24 bits: type 5 with code 3
      // gives 0x05000003. The parameter is kept only for type 9.
      k.function = (type << 24) + (code & 0xFFFFFF);
      if (type == 9) k.parameter = static_cast<uint32_t>(v[6]);
    }
    // Only the low byte is kept, so an index of -1 becomes 255 and fails the check below; values
    // from 132 to 255 are rejected.
    k.matrixIndex = v[7] & 0xFF;
    k.matrixIndex2 = v[8] & 0xFF;
    if (k.matrixIndex >= kKeyboardKeys || k.matrixIndex2 >= kKeyboardKeys) {
      ShowWarning("Wrong matrix index value!");
      k = KeyAssign{};
      kb.keyRects[slot] = {};
      continue;  // the next key takes this slot
    }
    // keyCount counts accepted keys on top of the block's starting zero, so it equals the number
    // of filled slots.
    ++kb.keyCount;
    ++slot;
  }
}

void ReadUnRectKey(DefinitionFile& file, KeyboardCaps& kb) {
  int32_t v[50] = {};
  const int n = ReadIntList(file, "UnRectKey", 10, v, 50);
  // At least 9 values are needed. v[0] is stored as UnRectKey, and x,y pairs follow until an x of
  // 0 appears or the outline is full.
  if (n < 9) return;
  kb.UnRectKey = v[0];
  int points = 0;
  // The outline holds 22 points; a longer one is cut there.
  for (int i = 1; i < n && points < kUnRectPoints; i += 2) {
    if (v[i] == 0) break;
    kb.UnRectOutline[points++] = {v[i], i + 1 < n ? v[i + 1] : 0};
  }
  if (points > 0) {
    const CapsPoint& first = kb.UnRectOutline[0];
    const CapsPoint& last = kb.UnRectOutline[points - 1];
    // The outline must close on its first point; when it does not, the error is shown but the
    // points stay.
    if (first.x != last.x || first.y != last.y) ShowError("EnterPt[0]!=EnterPt[Last] ");
  }
}

void ReadGaoshou(DefinitionFile& file, KeyboardCaps& kb) {
  // A missing GaoshouIndex reads as -1 and is stored as 255, meaning not set.
  kb.GaoshouIndex = static_cast<uint8_t>(file.Int("GaoshouIndex", -1));
  // The block holds ten groups; a larger number is cut there.
  kb.GaoshouGroupNum = static_cast<uint8_t>(std::clamp(file.Int("GaoshouGroupNum", 5), 0, kGaoshouGroups));
  kb.clrGaoshou = ReadColorKey(file, "clrGaoshou", 0xFFFFFF);
  for (int g = 1; g <= kb.GaoshouGroupNum; ++g)
    ReadByteList(file, Format("GaoshouKey%d", g), 16, kb.GaoshouKeys[g - 1], kKeyboardKeys);
}

// Unlike the main layer, a type 2 Fn key takes no modifiers from the file. Every other type keeps
// only 8 bits of its code and always stores the parameter.
void SetFnFunction(KeyAssign& k, uint32_t type, uint32_t code, uint32_t param) {
  if (type == 2) {
    k.fnFunction = 0x02000000;
    k.fnKey = static_cast<uint8_t>(code & 0xFF);
    k.fnModifiers = 0;
    TakeModifierKey(k.fnKey, k.fnModifiers, k.fnOwnModifierKey);
  } else {
    k.fnFunction = (type << 24) + (code & 0xFF);
    k.fnParameter = param;
  }
}

}  // namespace

void CheckMatrixDuplicates(int keyCount, const KeyAssign* keys) {
  const int count = std::clamp(keyCount, 0, kKeyboardKeys);
  for (int i = 0; i < count; ++i) {
    if (keys[i].function == 0) continue;
    for (int j = 0; j < count; ++j) {
      // Keys without a function are ignored. Each key that has a twin warns once, so a pair gives
      // two warnings, (i,j) and (j,i), both with 0-based positions.
      if (j == i || keys[j].function == 0 || keys[j].matrixIndex != keys[i].matrixIndex) continue;
      ShowWarning(Format("Key%d and Key%d has the same matrix index", i, j));
      break;
    }
  }
}

int NextFreeFnSlot(const DeviceDefinition& def) {
  if (!def.pCaps) return -1;
  const KeyAssign* keys = def.pCaps->keyboard.keys;
  for (int slot = 0; slot < kMaxFnKeys; ++slot) {
    // The slots are scanned from 0, so the result is the smallest slot held by none of the 132
    // records; that costs up to 64 × 132 comparisons.
    if (std::none_of(keys, keys + kKeyboardKeys, [&](const KeyAssign& k) { return k.fnSlot == slot; })) return slot;
  }
  return -1;
}

namespace {

// FN key K<n> fills record n-1 directly, whereas the KBKEY table packs accepted keys, so the two
// numberings match only when no key was dropped.
void ReadFnKeys(const IniFile& ini, DeviceDefinition& def) {
  KeyAssign* keys = def.pCaps->keyboard.keys;
  for (int i = 0; i < kKeyboardKeys; ++i) keys[i].fnSlot = -1;
  int read = 0;
  for (int n = 1; n <= kKeyboardKeys; ++n) {
    // After 64 keys have been read, each later index warns, even one without a key in the file.
    if (read >= kMaxFnKeys) {
      ShowWarning("k>=64");
      continue;
    }
    const std::string text = ini.GetString("FN", Format("K%d", n), "", kStringChars);
    if (text.empty()) continue;
    int32_t v[4] = {0, 0, 0, kFnSlotUnset};
    ConvertKeyValues(text, {16, 16, 16, 10}, v);
    ++read;
    uint32_t slot = static_cast<uint32_t>(v[3]);
    // A fourth value of 255, or none given, means a slot is chosen later. Any other value above 47
    // is cut to 47, so two keys may share 47.
    if (slot != kFnSlotUnset && slot > 47) slot = 47;
    KeyAssign& k = keys[n - 1];
    k.fnSlot = static_cast<int32_t>(slot);
    SetFnFunction(k, static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]), static_cast<uint32_t>(v[2]));
  }
  // Free slots are given out only after every explicit slot is in place, in key order, so a chosen
  // slot never takes one that the file assigned.
  for (int i = 0; i < kKeyboardKeys; ++i) {
    if (keys[i].fnSlot != kFnSlotUnset) continue;
    keys[i].fnSlot = NextFreeFnSlot(def);
    // NextFreeFnSlot returns -1 once all 64 slots are held, and the key keeps -1.
    if (keys[i].fnSlot < 0) pfnLog("ERROR: Get wrong index for g_defKEY[%d]", i);
  }
}

}  // namespace

void ReadFnSection(const std::string& path, DeviceDefinition& def) {
  if (!def.pCaps) return;
  // The file is loaded again here, because the caller's definition holds no parsed INI file.
  ReadFnKeys(IniFile::Load(path), def);
}

int ReadKeyboardIni(const std::string& path, CSupportDevList& list) {
  DefinitionFile file;
  if (const Begin b = BeginDefinition(path, kDevTypeKeyboard, file); b != Begin::kRead) return SkipResult(b);
  KeyboardCaps& kb = file.caps->keyboard;
  // A JX family device has any of DevFlag bits 0 to 11 set. It gets four default speed levels,
  // built-in effects and the Fn layer.
  const bool jx = file.def.IsJxFamily();

  ReadMacroLimits(file);
  ReadSyncKeys(file);
  kb.clrKeyOv = ReadColorKey(file, "clrKeyOv", 0xFFFFFF);
  kb.clrKeyDn = ReadColorKey(file, "clrKeyDn", 0xFFFFFF);
  kb.clrKeyHasFunc = ReadColorKey(file, "clrKeyHasFunc", 0x1D45E8);

  kb.DefEffect = file.Int("DefEffect", 0);
  const LightingGroup group = GroupOf(kb, 20, 32, 8);
  ReadSpeedAndLight(file, group, jx, 4);

  static constexpr int32_t kNavi[8] = {322, 14, 130, 140, 100, 150, 0, 0};
  // When Navi is present, values it does not give stay 0 and do not take the defaults.
  if (file.String("Navi").empty())
    std::copy(std::begin(kNavi), std::end(kNavi), kb.Navi);
  else
    ReadIntList(file, "Navi", 10, kb.Navi, 8);
  Rect32 rc;
  // rc's right and bottom are added to left and top, so they act as width and height: rc
  // {10,20,100,50} gives {10,20,110,70}.
  if (ReadRectKey(file.ini, rc, "rcKB"))
    kb.rcKB = {rc.left, rc.top, rc.left + rc.right, rc.top + rc.bottom};
  else
    kb.rcKB = {330, 70, 975, 422};

  ReadUnRectKey(file, kb);
  kb.SyncKB = file.Int("SyncKB", 1);
  kb.ShowEffect = file.Int("ShowEffect", 65535);
  ReadGaoshou(file, kb);

  // The key table is read only after the settings keys; CheckMatrixDuplicates then checks the keys
  // that were accepted.
  ReadKeyTable(file, kb);
  CheckMatrixDuplicates(kb.keyCount, kb.keys);

  kb.EffectNum = file.Int("EffectNum", 0);
  if (jx) {
    // These 13 built-in effects, whose code is their position, are set before ReadLedOpts so that
    // the file's LedOpt keys override them.
    for (int pos = 0; pos < 13; ++pos) {
      const int* r = kKeyboardDefaults[pos];
      SetDefaultEffect(kb.effects[pos], pos, r[0], r[1], r[2], r[3], r[4], r[5]);
    }
  }
  ReadLedOpts(file, group);

  if (jx) {
    // ReadFnKeys finds the key records through def.pCaps. The pointer is lent only for this call
    // and then cleared, so the block is handed over only by AppendDefinition.
    file.def.pCaps = file.caps.get();
    ReadFnKeys(file.ini, file.def);
    file.def.pCaps = nullptr;
  }
  AppendDefinition(file, list);
  return 1;
}

}  // namespace vundro
