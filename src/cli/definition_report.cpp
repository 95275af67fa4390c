/*
 * Builds the JSON definition report. ReadDefinitions' scan runs with a recording UI, and before
 * each file is read a mark records how many definitions and message boxes already existed. A
 * Report then uses those marks to give each definition and each message the file it came from.
 * Definitions carry their identifiers, sync settings, lighting effects and mouse, keyboard or fan
 * data. The global OnlyShow filter is replaced by the folder's own during the work and restored
 * after.
 */
#include "cli/definition_report.h"

#include <algorithm>
#include <vector>

#include "base/config.h"
#include "base/ini_file.h"
#include "catalogue/catalogue.h"
#include "catalogue/sensors.h"
#include "cli/json_writer.h"
#include "devices/init_hid_dev.h"
#include "platform/system.h"
#include "platform/ui.h"

namespace vundro {
namespace {

struct FileMark {
  std::string path;
  int firstDefinition;  // list count before the file was read
  size_t firstMessage;  // boxes shown before the file was read
};

class Report {
 public:
  Report(std::string exeDir, std::vector<FileMark> files) : exeDir_(std::move(exeDir)), files_(std::move(files)) {}

  // Strips the program folder when the path starts with it and turns native separators into "/"; a
  // path outside the folder keeps its full form, with its separators converted.
  std::string Relative(const std::string& path) const {
    std::string rel = path.compare(0, exeDir_.size(), exeDir_) == 0 ? path.substr(exeDir_.size()) : path;
    std::replace(rel.begin(), rel.end(), kPathSep, '/');
    return rel;
  }

  // The file whose reading produced item `index` of the sequence that `member` counts.
  template <typename Index>
  const FileMark* FileOf(Index index, Index FileMark::*member) const {
    // Marks are in reading order with growing counts, so the last mark at or below the index names
    // the producing file. Example: marks at 0, 3 and 7 put index 5 in the second file; an index
    // below every mark gives null.
    const FileMark* found = nullptr;
    for (const FileMark& f : files_)
      if (f.*member <= index) found = &f;
    return found;
  }

  void Definition(JsonWriter& w, const DeviceDefinition& d, int index) const {
    static const char* const kTypes[] = {"mouse", "keyboard", "fan", "", "headset"};
    const FileMark* file = FileOf(index, &FileMark::firstDefinition);
    w.BeginObject();
    w.Field("file", file ? Relative(file->path) : std::string());
    w.Field("type", d.DevType < 5 ? kTypes[d.DevType] : "");
    w.Key("vid").Hex(d.VID, 4);
    w.Key("pid").Hex(d.PID, 4);
    w.Key("devCode").Hex(d.DevCodeValue(), 8);
    w.Key("devCodeExt").Ints(d.DevCodeExt, 2);
    w.Field("devType", d.DevType);
    w.Key("devFlag").Hex(static_cast<uint32_t>(d.DevFlag), 8);
    w.Field("driver", DriverClassName(ChooseDriverClass(d)));
    w.Field("name", d.Name);
    w.Field("usbString", d.USBString);
    w.Field("folder", Relative(d.Folder));
    const DeviceCaps& c = *d.pCaps;
    w.Key("sync").BeginObject();
    w.Key("mode").Ints(c.header.SyncMode, 4);
    w.Key("speed").Ints(c.header.SyncSpeed, 3);
    w.Key("light").Ints(c.header.SyncLight, 3);
    w.EndObject();
    // Only mouse, keyboard and fan definitions get lighting data; mice write 10 colours per
    // effect, keyboards and fans 8.
    if (d.DevType == kDevTypeMouse) {
      Lighting(w, c.mouse, 10);
      Mouse(w, c.mouse);
    } else if (d.DevType == kDevTypeKeyboard) {
      Lighting(w, c.keyboard, 8);
      Keyboard(w, c.keyboard, d.IsJxFamily());
    } else if (d.DevType == kDevTypeFan) {
      w.Field("ledMask", c.fan.LedMask);
      Lighting(w, c.fan, 8);
    }
    w.EndObject();
  }

  template <typename Caps>
  static void Lighting(JsonWriter& w, const Caps& c, int colors) {
    w.Field("effectNum", c.EffectNum);
    w.Field("defEffect", c.DefEffect);
    w.Key("effects").BeginArray();
    for (int i = 0; i < kEffectSlots; ++i) {
      const LedEffectDef& e = c.effects[i];
      // Only slots whose present flag is exactly 1 are written, each with its slot position, so
      // gaps in the slot table stay visible.
      if (e.present != 1) continue;
      w.BeginObject(true);
      w.Field("position", i);
      w.Field("code", e.effectCode);
      w.Field("value2", e.value2);
      w.Field("speed", e.defSpeed);
      w.Field("light", e.defLight);
      w.Field("optionA", e.optionA);
      w.Field("optionB", e.optionB);
      w.Field("colorCount", e.colorCount);
      w.Key("colors").BeginArray(true);
      for (int k = 0; k < colors; ++k) {
        const uint32_t rgb = e.colors[k];
        // Colours keep red in the low byte: 0x00FF8040 prints as #4080ff.
        w.String(Format("#%02x%02x%02x", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
      }
      w.EndArray();
      w.EndObject();
    }
    w.EndArray();
    Levels(w, "speedLevels", c.SpeedNum, c.SpeedUI, c.SpeedHW);
    Levels(w, "lightLevels", c.LightNum, c.LightUI, c.LightHW);
  }

  static void Levels(JsonWriter& w, const char* key, int num, const uint8_t* ui, const uint8_t* hw) {
    // A negative level count writes empty ui and hw arrays, while num still shows the stored
    // value.
    const int shown = std::max(num, 0);
    w.Key(key).BeginObject();
    w.Field("num", num);
    w.Key("ui").Ints(ui, shown);
    w.Key("hw").Ints(hw, shown);
    w.EndObject();
  }

  static void Mouse(JsonWriter& w, const MouseCaps& m) {
    w.Key("sensor").Hex(static_cast<uint32_t>(m.Sensor), 4);
    w.Key("sensors").BeginArray();
    for (const SensorCfg& s : m.sensors) {
      // The sensor table ends at the first entry whose Sensor is 0; entries after it are not
      // written.
      if (s.Sensor == 0) break;
      w.BeginObject(true);
      w.Key("sensor").Hex(static_cast<uint32_t>(s.Sensor), 4);
      w.Field("DM", s.DM);
      w.Key("DPI").Ints(s.DPI, 8);
      w.Field("dpiTableCount", s.dpiTable.count);
      w.EndObject();
    }
    w.EndArray();
    w.Field("MDNUM", m.MDNUM);
    w.Key("DR").Hex(static_cast<uint32_t>(m.DR), 1);
    w.Key("DR_2").Hex(static_cast<uint32_t>(m.DR_2), 1);
    w.Field("Debounce", m.Debounce);
  }

  static void Keyboard(JsonWriter& w, const KeyboardCaps& kb, bool withFn) {
    w.Field("keyCount", kb.keyCount);
    // The Fn layer is written only when IsJxFamily holds; a key with a negative fnSlot has no Fn
    // entry and is skipped.
    if (!withFn) return;
    // The Fn layer: record index and slot of every key that has one.
    w.Key("fnSlots").BeginArray(true);
    for (int i = 0; i < kKeyboardKeys; ++i) {
      if (kb.keys[i].fnSlot < 0) continue;
      w.BeginArray(true).Int(i).Int(kb.keys[i].fnSlot).EndArray();
    }
    w.EndArray();
  }

  void Message(JsonWriter& w, const RecordingUi::Call& call, size_t index) const {
    const FileMark* file = FileOf(index, &FileMark::firstMessage);
    std::string text = call.text;
    // When the text contains the file's full path, its first occurrence is replaced by the
    // relative form, so the text agrees with the file field.
    if (file) {
      // A message that names the file names it the way the report does.
      const size_t at = text.find(file->path);
      if (at != std::string::npos) text.replace(at, file->path.size(), Relative(file->path));
    }
    w.BeginObject(true);
    w.Field("file", file ? Relative(file->path) : std::string());
    w.Field("caption", call.caption);
    w.Field("text", text);
    w.EndObject();
  }

 private:
  std::string exeDir_;
  std::vector<FileMark> files_;
};

}  // namespace

int ReportDefinitions(const std::string& programFolder, std::string& json) {
  std::string exeDir = programFolder;
#if defined(_WIN32)
  std::replace(exeDir.begin(), exeDir.end(), '/', kPathSep);
#endif
  // An empty folder means the current directory; the trailing separator is added so that exeDir +
  // "cfg.ini" and Relative both work.
  if (exeDir.empty()) exeDir = std::string(".") + kPathSep;
  if (exeDir.back() != kPathSep) exeDir += kPathSep;
  // A folder that cannot be listed returns 1 before OnlyShow or any other global is changed.
  if (!ListDirectory(exeDir)) return 1;

  BuildSensorTables();
  // The OnlyShow filter of the folder's own configuration applies, as in the program.
  const std::string savedOnlyShow = gVar.OnlyShow;
  gVar.OnlyShow = IniFile::Load(exeDir + "cfg.ini").GetString("OPT", "OnlyShow", "", 30);

  RecordingUi ui;
  CSupportDevList list;
  std::vector<FileMark> files;
  {
    ScopedUi collect(ui);
    ScanDefinitions(exeDir, list, [&](const std::string& path) {
      files.push_back({path, list.GetCount(), ui.Calls().size()});
    });
  }
  const Report report(exeDir, std::move(files));

  JsonWriter w;
  w.BeginObject();
  w.Field("onlyShow", gVar.OnlyShow);
  w.Key("definitions").BeginArray();
  int index = 0;
  for (const DeviceDefinition* d : list.Items()) report.Definition(w, *d, index++);
  w.EndArray();
  w.Key("messages").BeginArray();
  const auto calls = ui.Calls();
  for (size_t i = 0; i < calls.size(); ++i) report.Message(w, calls[i], i);
  w.EndArray();
  w.EndObject();
  json = w.Take();
  gVar.OnlyShow = savedOnlyShow;
  return 0;
}

}  // namespace vundro
