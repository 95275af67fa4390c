// Mouse definitions (files below Dev/ms).
#include <algorithm>
#include <cstring>

#include "base/config.h"
#include "catalogue/definition_reader.h"
#include "catalogue/sensors.h"
#include "platform/text.h"

namespace vundro {
namespace {

using namespace reader;

constexpr int kHi = static_cast<int>(kLevelHighest);
constexpr int kNone = -1;  // position not filled by this table

// Built-in effect tables 1 to 4, by position: code, speed, brightness, option A and colour
// count per table (kNone: the table leaves the position empty). Option B is always 0x80.
struct DefaultRow {
  int code[4];
  int speed[4];
  int light;
  int optionA;
  int colors[4];
};
// Row index is the effect position (0 to 11); column index is the table number minus 1. Example:
// table 3 fills rows 0 to 8, 10 and 11 but not row 9, so effects[9] keeps what it held before.
constexpr DefaultRow kMouseDefaults[12] = {
    {{0, 0, 0, 0}, {2, 2, 2, 2}, kHi, 2, {1, 0, 0, 0}},
    {{1, 1, 1, 1}, {kHi, kHi, kHi, kHi}, 4, kHi, {1, 1, 0, 1}},
    {{2, 2, 2, 2}, {2, 2, 2, 2}, kHi, kHi, {1, 7, 7, 7}},
    {{3, 3, 3, 3}, {2, 2, 2, 2}, kHi, kHi, {1, 0, 0, 0}},
    {{4, 4, 4, 4}, {2, 2, 2, 2}, kHi, kHi, {1, 0, 0, 0}},
    {{5, 5, 5, 5}, {kHi, kHi, kHi, kHi}, kHi, kHi, {1, 0, 8, 8}},
    {{6, 6, 6, 6}, {kHi, kHi, kHi, kHi}, kHi, kHi, {1, 2, 2, 2}},
    {{7, 7, 7, 7}, {2, 2, 2, 2}, kHi, kHi, {1, 0, 0, 0}},
    {{8, 8, 8, 8}, {2, 2, 2, 2}, kHi, kHi, {1, 0, 0, 0}},
    {{0, 9, kNone, 0}, {kHi, 2, kNone, kHi}, kHi, kHi, {0, 0, kNone, 0}},
    {{kNone, 10, 10, kNone}, {kNone, kHi, 2, kNone}, kHi, kHi, {kNone, 0, 0, kNone}},
    {{kNone, kNone, 11, kNone}, {kNone, kNone, kHi, kNone}, kHi, kHi, {kNone, kNone, 0, kNone}},
};

// Which built-in table (1 to 4) a mouse starts from; 0: none.
int DefaultTableOf(int devFlag) {
  // The low twelve bits alone decide table 1, and the low four bits choose among the rest.
  // Examples: 0x1000 gives 1; 0x42 gives 2 but 0x142 gives 0 (above 0xFF); 0x1F3 gives 3; 0x25
  // gives 4.
  const int v = devFlag & 0xF;
  if ((devFlag & 0xFFF) == 0) return 1;
  if ((v == 2 || v == 4) && devFlag <= 0xFF) return 2;
  if (v == 3) return 3;
  if (v == 5) return 4;
  return 0;
}

// With table 0 the effects are left as they are; otherwise each position the table fills is
// overwritten through SetDefaultEffect. ReadMouseIni calls this before ReadLedOpts.
void BuildDefaultEffects(int devFlag, LedEffectDef* effects) {
  const int table = DefaultTableOf(devFlag);
  if (table == 0) return;
  const int t = table - 1;
  for (int pos = 0; pos < 12; ++pos) {
    const DefaultRow& r = kMouseDefaults[pos];
    if (r.code[t] == kNone) continue;
    SetDefaultEffect(effects[pos], r.code[t], 0, r.speed[t], r.light, r.optionA, kHi, r.colors[t]);
  }
}

// Reads Mark1, Mark2 and so on, stopping at the first key that yields no value, and turns x, y,
// width, height into left, top, right, bottom. Example: Mark1=10,20,30,5 gives {10, 20, 40, 25}.
void ReadMarks(DefinitionFile& file, MouseCaps& m) {
  for (int n = 1; n <= kMouseMarks; ++n) {
    uint8_t v[40] = {};
    if (ReadByteList(file, Format("Mark%d", n), 10, v, 40) < 1) break;
    m.Mark[n - 1] = {v[0], v[1], v[0] + v[2], v[1] + v[3]};
  }
}

// Keys are K<button>_<layer>, read as hexadecimal; a missing key is skipped rather than ending the
// walk. Records go layer by layer, so layer 2, button 1 lands at index kMouseButtons.
void ReadKeyTable(DefinitionFile& file, MouseCaps& m) {
  for (int layer = 1; layer <= kMouseLayers; ++layer) {
    for (int button = 1; button <= kMouseButtons; ++button) {
      int32_t v[4] = {};
      if (ReadIntList(file, Format("K%d_%d", button, layer), 16, v, 4) < 1) continue;
      const uint32_t type = static_cast<uint32_t>(v[0]) & 0xFF;
      const uint32_t code = static_cast<uint32_t>(v[1]);
      const uint32_t param = static_cast<uint32_t>(v[2]);
      KeyAssign& k = m.keys[(layer - 1) * kMouseButtons + (button - 1)];
      // By default the top byte holds the type and the low byte the code's low byte. Example:
      // K1_1=1,F0,0,3 gives function 0x010000F0 and matrixIndex 3.
      k.function = (type << 24) + (code & 0xFF);
      k.matrixIndex = v[3] & 0xFF;
      // Type 2 drops the code from function and splits its two low bytes into key1 and key2; only
      // the low four bits of the third value become modifiers. Example: code 0x0504 gives key1 4
      // and key2 5.
      if (type == 2) {
        k.function = 0x02000000;
        k.key1 = static_cast<uint8_t>(code & 0xFF);
        k.key2 = static_cast<uint8_t>((code >> 8) & 0xFF);
        k.modifiers = static_cast<uint8_t>(param & 0x0F);
      } else if ((type == 8 && ((code & 0xFF) == 0xA6 || (code & 0xFF) == 0xA4)) || type == 9) {
        // Types 8 (codes 0xA6 and 0xA4 only) and 9 keep function as packed above and store the
        // third value whole.
        k.parameter = param;
      } else if (type == 5 || type == 12) {
        // Types 5 and 12 keep only the type in function and take the third value as the macro ID.
        k.function = type << 24;
        k.macroId = static_cast<int32_t>(param);
      }
    }
  }
}

// Both values are cut to 16 bits: a DPI of 70000 is stored as 4464.
void StoreDpi(DpiTable& t, int i, int64_t dpi, int64_t code) {
  t.dpi[i] = static_cast<uint16_t>(dpi);
  t.code[i] = static_cast<uint16_t>(code);
}

// DPIRANGE min,max,step,first code. The minimum is always stored; a step that is not positive,
// too few values or a range longer than the table give the warning and a table cut to size.
void FillDpiRange(DpiTable& t, const int32_t* r, int given) {
  // Example: 100,1000,100,1 stores DPIs 100, 200 up to 1000 with codes 1 to 10. The only caller
  // zero-fills the array, so with fewer than four values the step is 0: just the minimum is
  // stored, with code 0, and the warning shows.
  bool wrong = given < 4 || r[2] <= 0;
  const int64_t step = r[2];
  int64_t dpi = r[0];
  t.count = 0;
  for (;;) {
    StoreDpi(t, t.count, dpi, static_cast<int64_t>(r[3]) + t.count);
    ++t.count;
    // A maximum below the minimum keeps the single minimum entry without warning; this test runs
    // before the size test, so a range that ends at exactly kDpiTableMax entries does not warn.
    if (step <= 0 || dpi + step > r[1]) break;
    if (t.count >= kDpiTableMax) {
      wrong = true;
      break;
    }
    dpi += step;
  }
  if (wrong) ShowWarning("Wrong DPIRANGE");
}

// The DPI table comes from DPIRANGE, else DPISET (with DPIHW codes or codes 1 to n), else the
// built-in table for the sensor on JX-family devices. The default DPI list is then checked against
// that table, and DC colours are read.
void ReadSensor(DefinitionFile& file, MouseCaps& m, SensorCfg& s, const std::string& section) {
  const IniFile& ini = file.ini;
  const auto str = [&](const char* key, size_t chars) { return ini.GetString(section, key, "", chars); };
  s.DM = ini.GetInt(section, "DM", 6);
  s.DEFLEVEL = ini.GetInt(section, "DEFLEVEL", 0);
  s.FixLine = ini.GetInt(section, "FixLine", 0);
  s.DPIH = ini.GetInt(section, "DPIH", 0);
  s.LOD = ini.GetInt(section, "LOD", 0);
  if (s.LOD > 0) {
    ParseByteList(10, str("LODUI", kStringChars), s.LODUI, 16);
    ParseByteList(10, str("LODHW", kStringChars), s.LODHW, 16);
  }
  DpiTable& t = s.dpiTable;
  t.sensorId = s.Sensor;

  int32_t range[5] = {};
  const int rangeCount = ParseIntList(10, str("DPIRANGE", kStringChars), range, 5);
  if (rangeCount > 0) {
    FillDpiRange(t, range, rangeCount);
  } else {
    int32_t values[kDpiTableMax];
    const std::string dpiSet = str("DPISET", 1040);
    if (!dpiSet.empty()) {
      const int n = ParseIntList(10, dpiSet, values, kDpiTableMax);
      // Cleared first so entries past the parsed values are 0; count becomes exactly the number
      // parsed.
      std::memset(t.dpi, 0, sizeof t.dpi);
      t.count = n;
      for (int i = 0; i < n; ++i) t.dpi[i] = static_cast<uint16_t>(values[i]);
    } else if (s.Sensor != 0 && file.def.IsJxFamily()) {
      if (const DpiTable* builtin = FindBuiltinDpiTable(s.Sensor)) t = *builtin;
    }
    if (t.count <= 0)
      ShowWarning(
          Format("Unassigned %x value for dev: %s", static_cast<unsigned>(s.Sensor), DeviceIdText(file.def).c_str()));
    // DPIHW replaces the codes of any source but DPIRANGE; each value keeps only its low byte, and
    // a count that differs from the DPI count warns but leaves count as it is.
    const std::string dpiHw = str("DPIHW", 780);
    if (!dpiHw.empty()) {
      const int n = ParseIntList(10, dpiHw, values, kDpiTableMax);
      std::memset(t.code, 0, sizeof t.code);
      for (int i = 0; i < n; ++i) t.code[i] = static_cast<uint8_t>(values[i]);
      if (n != t.count) ShowWarning("DPISET Num != DPIHW Num");
    } else if (!dpiSet.empty()) {
      for (int i = 0; i < t.count; ++i) t.code[i] = static_cast<uint16_t>(i + 1);
    }
  }

  s.DM = ini.GetInt(section, "DM", 6);
  int32_t dpi[8] = {};
  const int n = ParseIntList(10, str("DPI", kStringChars), dpi, 8);
  // Default levels are taken only when exactly DM values are given; otherwise DPI is untouched and
  // nothing is checked. Example: DM 6 with five values is ignored.
  if (n == s.DM && n > 0) {
    std::copy(dpi, dpi + n, s.DPI);
    // The first section with this sensor ID holds the table (this one at the latest).
    const DpiTable* table = &s.dpiTable;
    for (SensorCfg& other : m.sensors)
      if (other.Sensor == s.Sensor) {
        table = &other.dpiTable;
        break;
      }
    const int count = std::clamp(table->count, 0, kDpiTableMax);
    for (int i = 0; i < n; ++i)
      if (std::find(table->dpi, table->dpi + count, dpi[i]) == table->dpi + count)
        ShowWarning(Format("Wrong default dpi value: %d", dpi[i]));
  }

  uint8_t dc[30] = {};
  const int bytes = ParseByteList(10, str("DC", kStringChars), dc, 30);
  // Bytes are taken three at a time into one Rgb value; one or two left over are ignored, so seven
  // bytes give two colours.
  for (int k = 0; k < bytes / 3; ++k) s.DC[k] = Rgb(dc[3 * k], dc[3 * k + 1], dc[3 * k + 2]);
}

// Reads SENSOR_1, SENSOR_2 ... until the first section whose Sensor is 0 or missing; that slot
// keeps Sensor 0 and later sections are never looked at.
void ReadSensors(DefinitionFile& file, MouseCaps& m) {
  for (int n = 1; n <= kMouseSensors; ++n) {
    const std::string section = Format("SENSOR_%d", n);
    SensorCfg& s = m.sensors[n - 1];
    s.Sensor = file.ini.GetInt(section, "Sensor", 0);
    if (s.Sensor == 0) break;
    ReadSensor(file, m, s, section);
  }
}

CapsPoint ReadPoint(const DefinitionFile& file, int x, int y, const char* key) {
  Point32 p;
  ReadPointKey(file.ini, x, p, y, key);
  return {p.x, p.y};
}

}  // namespace

// Returns SkipResult's value when the file is not read, else 1 after appending the definition to
// the list.
int ReadMouseIni(const std::string& path, CSupportDevList& list) {
  DefinitionFile file;
  if (const Begin b = BeginDefinition(path, kDevTypeMouse, file); b != Begin::kRead) return SkipResult(b);
  MouseCaps& m = file.caps->mouse;
  const bool jx = file.def.IsJxFamily();

  file.def.USBString = file.String("USBString", 30);
  ReadMacroLimits(file);
  ReadSyncKeys(file);

  m.Sensor = file.Int("Sensor", 0);
  m.ShowLED = file.Int("ShowLED", 1);
  m.ShowDpiColor = file.Int("ShowDpiColor", 1);
  m.ShowDpiCheck = file.Int("ShowDpiCheck", 1);
  m.ShowEffect = file.Int("ShowEffect", 0);
  m.ShowXY = file.Int("ShowXY", 1);
  m.ShowUsbRate = file.Int("ShowUsbRate", 1);
  m.DpiUILevels = file.Int("DpiUILevels", 0);
  m.Enhance = file.Int("Enhance", 1);
  m.ptKeyMsDlg = ReadPoint(file, 500, 40, "ptKeyMsDlg");
  m.ptMsMarkDlg = ReadPoint(file, 190, 40, "ptMsMarkDlg");
  m.LedMask = file.Int("LedMask", 0);
  m.DefEffect = file.Int("DefEffect", 0);
  m.ApplyMode = static_cast<uint8_t>(file.Int("ApplyMode", -1));
  m.ApplyAllLed = static_cast<uint8_t>(file.Int("ApplyAllLed", 0));
  m.LedOffVal = static_cast<uint8_t>(file.Int("LedOffVal", 0));
  m.DpiRGB = file.Int("DpiRGB", 1);
  m.ColorGridSize = file.Int("ColorGridSize", 4382);
  static constexpr int32_t kNavi[8] = {322, 14, 130, 140, 100, 150, 0, 0};
  if (file.String("Navi").empty())
    std::copy(std::begin(kNavi), std::end(kNavi), m.Navi);
  else
    ReadIntList(file, "Navi", 10, m.Navi, 8);
  static constexpr uint8_t kRgbOrder[3] = {0, 1, 2};
  // Each array decays to a pointer in the pair, so the loop writes straight into m; without the
  // key the order is 0, 1, 2.
  for (auto [key, field] : {std::pair{"RGBIndex", m.RGBIndex}, std::pair{"DPIRGBIndex", m.DPIRGBIndex}}) {
    if (file.String(key).empty())
      std::copy(std::begin(kRgbOrder), std::end(kRgbOrder), field);
    else
      ReadByteList(file, key, 10, field, 3);
  }

  const LightingGroup group = GroupOf(m, 12, 40, 10);
  ReadSpeedAndLight(file, group, jx, 3);

  m.Debounce = file.Int("Debounce", 0);
  if (m.Debounce > 0) {
    ReadByteList(file, "DebounceUI", 10, m.DebounceUI, 16);
    ReadByteList(file, "DebounceHW", 10, m.DebounceHW, 16);
  }

  m.EffectNum = file.Int("EffectNum", 0);
  BuildDefaultEffects(file.def.DevFlag, m.effects);
  ReadLedOpts(file, group);

  ReadMarks(file, m);

  m.MDNUM = file.Int("MDNUM", 0);
  m.KeyMask = file.Int("KeyMask", 1);
  m.KM = file.Int("KM", 0);
  m.DR = file.Int("DR", 0x500);
  m.DR_2 = file.Int("DR_2", 0x500);
  // RATE is hexadecimal; when it yields no value the four default rates are used.
  if (ReadIntList(file, "RATE", 16, m.RATE, 4) == 0) {
    static constexpr int32_t kRates[4] = {0x125, 0x250, 0x500, 0x1000};
    std::copy(std::begin(kRates), std::end(kRates), m.RATE);
  }

  ReadKeyTable(file, m);
  ReadSensors(file, m);

  file.def.nCurSensor = m.Sensor;
  AppendDefinition(file, list);
  return 1;
}

}  // namespace vundro
