/*
 * Reads an INI emulation file into an EmulationConfig, builds one emulator per configured device
 * and adds the devices to an EmulatedHidSystem. ReadEmulationFile resolves the state and control
 * file paths, parses [Events], and has ReadDevice fill each [DeviceN] section from an optional
 * definition file plus the section's own keys. CreateDeviceEmulator turns a config into a generic
 * interface device or a family emulator. AttachDevices copies state and faults onto each emulator
 * and adds it. Problems are gathered as one line per fault; a device with a problem is skipped and
 * reading goes on.
 */
#include "emulation_file.h"

#include <algorithm>

#include <charconv>
#include <climits>
#include <optional>

#include "base/config.h"
#include "base/ini_file.h"
#include "fan_emulator.h"
#include "headset_emulator.h"
#include "jx24g_emulator.h"
#include "jx_keyboard_emulator.h"
#include "jx_mouse_emulator.h"
#include "ms2_emulator.h"
#include "platform/system.h"
#include "platform/text.h"
#include "sonix_emulator.h"
#include "wismicro_emulator.h"

namespace vundro::emu {
namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

// Both separators are accepted in the file; paths are formed with this build's own.
std::string NativeSeparators(std::string path) {
  for (char& c : path)
    if (IsSep(c)) c = kPathSep;
  return path;
}

// A leading separator, or a colon as the second character, counts as absolute: "/x", "\\share\\x",
// "C:\\x" and "C:x" all do.
bool IsAbsolute(const std::string& path) {
  return (!path.empty() && IsSep(path[0])) || (path.size() > 1 && path[1] == ':');
}

// Keeps the trailing separator, so "a\\b\\c.ini" gives "a\\b\\" and "c.ini" gives "". Callers can
// then append a file name directly.
std::string FolderOf(const std::string& path) {
  size_t i = path.size();
  while (i > 0 && !IsSep(path[i - 1])) --i;
  return path.substr(0, i);
}

std::string FileNameOf(const std::string& path) { return path.substr(FolderOf(path).size()); }

// Empty parts from leading, trailing or doubled separators are dropped: "/a//b/" gives {"a", "b"}.
std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (IsSep(c)) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// The file that given names below folder (relative to it, or a full path inside it); nothing
// when it leads out of the folder or names no file.
std::optional<std::string> BelowFolder(const std::string& folder, const std::string& given) {
  std::string rest = given;
  if (IsAbsolute(given)) {
    const std::string full = NativeSeparators(given);
    const std::string base = NativeSeparators(folder);
    // The path and the folder are compared without regard to case, once both use native
    // separators. A full path no longer than the folder names nothing below it.
    if (base.empty() || full.size() <= base.size() || !EqualsNoCase(full.substr(0, base.size()), base))
      return std::nullopt;
    rest = full.substr(base.size());
  }
  // ".." removes the last kept part and may not climb above the folder. Under "D:\\emu\\",
  // "sub/./a/../x.txt" keeps {sub, x.txt}, but "../x.txt" fails at once.
  std::vector<std::string> kept;
  for (const std::string& part : PathParts(rest)) {
    if (part.find(':') != std::string::npos) return std::nullopt;  // a drive or a stream
    if (part == ".") continue;
    if (part == "..") {
      if (kept.empty()) return std::nullopt;
      kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  if (kept.empty()) return std::nullopt;
  // The folder comes from FolderOf and already ends with a separator, so only the parts between
  // them need one: "D:\\emu\\sub\\x.txt".
  std::string path = folder;
  for (size_t i = 0; i < kept.size(); ++i) path += (i ? std::string(1, kPathSep) : std::string()) + kept[i];
  return path;
}

std::optional<uint16_t> TypeFromName(std::string_view name) {
  if (EqualsNoCase(name, "ms") || EqualsNoCase(name, "mouse")) return kEmuTypeMouse;
  if (EqualsNoCase(name, "kb") || EqualsNoCase(name, "keyboard")) return kEmuTypeKeyboard;
  if (EqualsNoCase(name, "fan")) return kEmuTypeFan;
  if (EqualsNoCase(name, "headset")) return kEmuTypeHeadset;
  return std::nullopt;
}

// The type a definition's folder gives it: the folder below "Dev", else the nearest type folder.
std::optional<uint16_t> TypeFromPath(const std::string& path) {
  // "Dev" must be followed by at least two more parts, a folder and a file. For
  // "defs/Dev/Mouse/m.ini" the type comes from "Mouse". If the part after "Dev" is no type name,
  // the result is empty and the second loop is not tried.
  const std::vector<std::string> parts = PathParts(path);
  for (size_t i = 0; i + 2 < parts.size(); ++i)
    if (EqualsNoCase(parts[i], "Dev")) return TypeFromName(parts[i + 1]);
  // Walks from the file's own folder up toward the root, skipping the last part, the file name.
  // The first part that is a type name wins.
  for (size_t i = parts.size(); i-- > 1;)
    if (auto type = TypeFromName(parts[i - 1])) return type;
  return std::nullopt;
}

// A whole number in the base, with an optional 0x before hexadecimal digits.
std::optional<long> ParseNumber(std::string_view text, int base) {
  text = TrimSpaces(text);
  // With base 16, "0x1F" and "1F" both give 31. "0x" alone is too short to strip, so it fails to
  // parse.
  if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  long value = 0;
  // A leading minus is accepted, since value is signed. Any text left after the digits, as in
  // "12ab", makes the end check fail.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Reads typed values from one section of the emulation file and reports the first bad value as
// text in problem.
class DeviceReader {
 public:
  DeviceReader(const IniFile& ini, std::string section) : ini_(ini), section_(std::move(section)) {}

  std::string String(std::string_view key, size_t bufferChars = 260) const {
    return ini_.GetString(section_, key, "", bufferChars);
  }

  // Leaves the value alone when the key is absent; a value that is not a whole number from
  // min to max is a problem.
  template <typename T>
  bool Number(std::string_view key, long min, long max, T* value, std::string* problem) const {
    if (!ini_.HasValue(section_, key)) return true;
    const std::string text = String(key);
    const std::optional<long> n = ParseNumber(text, 10);
    if (!n || *n < min || *n > max) {
      *problem = Format("%s=%s is not a number from %ld to %ld", std::string(key).c_str(), text.c_str(), min, max);
      return false;
    }
    *value = static_cast<T>(*n);
    return true;
  }

  bool Flag(std::string_view key, bool* value, std::string* problem) const {
    // Seeds n with the current value, so an absent key keeps the caller's default. Only 0 and 1
    // are accepted.
    int n = *value ? 1 : 0;
    if (!Number(key, 0, 1, &n, problem)) return false;
    *value = n != 0;
    return true;
  }

 private:
  const IniFile& ini_;
  std::string section_;
};

// The code a JX mouse's settings block gives for its sensor (block byte 1, bits 0-5), by the
// sensor's ID as definitions name it.
int SensorCodeOf(int sensorId) {
  static constexpr struct {
    int code;
    int sensorId;
  } kCodes[] = {
      {1, 0x5050}, {2, 0x3050},  {3, 0x9800},  {4, 0x3320},  {5, 0x3330},  {6, 0x3360},  {7, 0x3610},  {8, 0x3212},
      {9, 0x3310}, {11, 0x3325}, {12, 0x7350}, {14, 0x3327}, {15, 0x3389}, {16, 0x6400}, {17, 0x3335},
  };
  // Linear search; an ID not in the table gives code 0.
  for (const auto& c : kCodes)
    if (c.sensorId == sensorId) return c.code;
  return 0;
}

// DevNo as the definition readers take it: VID, PID, then the device code bytes.
void ReadDevNo(const std::string& text, DeviceIdentity* identity) {
  // The array is zeroed, so fields the text leaves out become 0. With no numbers at all, the
  // identity is left untouched. Entries 2 to 5 go to DevCode, 6 and 7 to DevCodeExt; later entries
  // are not used.
  int32_t values[12] = {};
  const int count = ParseIntList(16, text, values, 12);
  if (count < 1) return;
  identity->VID = static_cast<uint16_t>(values[0]);
  identity->PID = static_cast<uint16_t>(values[1]);
  for (int i = 0; i < 4; ++i) identity->DevCode[i] = static_cast<uint8_t>(values[2 + i]);
  for (int i = 0; i < 2; ++i) identity->DevCodeExt[i] = static_cast<uint8_t>(values[6 + i]);
}

void ReadIdentity(const IniFile& definition, DeviceIdentity* identity) {
  // Every identity field comes from the definition's [OPT] section. ReadDevice may then override
  // DevNo, Name and DevFlag from the emulation file.
  ReadDevNo(definition.GetString("OPT", "DevNo", "", 260), identity);
  identity->DevFlag = definition.GetInt("OPT", "DevFlag", 0);
  identity->Name = definition.GetString("OPT", "Name", "", 30);
  identity->USBString = definition.GetString("OPT", "USBString", "", 30);
  // A mouse reports the sensor its definition starts with unless the file says otherwise.
  identity->nCurSensor = definition.GetInt("OPT", "Sensor", 0);
}

std::shared_ptr<EmulatedDevice> CreateJxMouse(const EmulatedDeviceConfig& config, const std::string& name,
                                              std::string* problem) {
  const DeviceIdentity& identity = config.identity;
  JxMouseSetup setup;
  setup.variant = identity.JxVariant();
  // Only variants 2 to 5 have an emulator; any other variant gives null and a problem line.
  if (setup.variant < 2 || setup.variant > 5) {
    *problem = Format("there is no emulator for JX variant %d mice yet", setup.variant);
    return nullptr;
  }
  // A negative SensorCode or Mode in the state means the file gave none. The sensor code is then
  // looked up from the definition's Sensor, and the mode keeps JxMouseSetup's default.
  setup.sensorCode = config.state.sensorCode >= 0 ? config.state.sensorCode : SensorCodeOf(identity.nCurSensor);
  if (config.state.currentMode >= 0) setup.mode = config.state.currentMode;
  setup.deviceCode = identity.DevCodeValue();
  // The 2.4 GHz mouse answers on the definition's VID and PID: 002F is its receiver, 002E its cable.
  if (setup.variant == 5) return std::make_shared<Jx24gEmulator>(identity.VID, identity.PID, name, setup);
  return std::make_shared<JxMouseEmulator>(identity.VID, identity.PID, name, setup);
}

// "FF00,1,8,0,6": usage page and usage in hexadecimal, then the input, output and feature
// report lengths in decimal.
bool ParseInterface(const std::string& text, InterfaceSpec* spec) {
  std::vector<std::string_view> fields;
  std::string_view rest = text;
  // The text after the last comma is always pushed as the final field. "a,,b" yields an empty
  // middle field, which ParseNumber rejects.
  for (;;) {
    const size_t comma = rest.find(',');
    fields.push_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (fields.size() != 5) return false;
  long values[5];
  for (size_t i = 0; i < 5; ++i) {
    const std::optional<long> n = ParseNumber(fields[i], i < 2 ? 16 : 10);
    // Each of the five values must lie from 0 to 0xFFFF, report lengths included.
    if (!n || *n < 0 || *n > 0xFFFF) return false;
    values[i] = *n;
  }
  spec->usagePage = static_cast<uint16_t>(values[0]);
  spec->usage = static_cast<uint16_t>(values[1]);
  spec->inputLength = static_cast<int>(values[2]);
  spec->outputLength = static_cast<int>(values[3]);
  spec->featureLength = static_cast<int>(values[4]);
  return true;
}

std::string FindDefinitionFile(const std::string& given, const std::string& fileDir, const std::string& programDir) {
  const std::string path = NativeSeparators(given);
  // An absolute path must exist as given. A relative one is tried in fileDir, then programDir;
  // both end with a separator, as FolderOf returns. Not found gives "".
  if (IsAbsolute(path)) return FileExists(path) ? path : std::string();
  for (const std::string& dir : {fileDir, programDir})
    if (!dir.empty() && FileExists(dir + path)) return dir + path;
  return {};
}

bool ReadDevice(const IniFile& ini, const std::string& section, const std::string& fileDir,
                const std::string& programDir, EmulatedDeviceConfig* device, std::string* problem) {
  // Order matters: the definition is read first, so the section's DevNo, Name, DevFlag and Type
  // can replace what it gave. The checks after the interfaces see the combined identity.
  const DeviceReader key(ini, section);
  device->section = section;
  DeviceIdentity& identity = device->identity;
  std::optional<uint16_t> type;

  const std::string definition = key.String("Definition");
  if (!definition.empty()) {
    device->definitionFile = FindDefinitionFile(definition, fileDir, programDir);
    if (device->definitionFile.empty()) {
      *problem = Format("definition file %s not found", definition.c_str());
      return false;
    }
    ReadIdentity(IniFile::Load(device->definitionFile), &identity);
    type = TypeFromPath(device->definitionFile);
  }
  // The section may give or replace the identity, for devices described by their interfaces.
  if (const std::string devNo = key.String("DevNo"); !devNo.empty()) ReadDevNo(devNo, &identity);
  if (const std::string name = key.String("Name", 30); !name.empty()) identity.Name = name;
  // DevFlag in the section is parsed as decimal through ParseNumber with base 10.
  if (!key.Number("DevFlag", INT_MIN, INT_MAX, &identity.DevFlag, problem)) return false;
  // An explicit Type overrides the type taken from the definition's folder. An unknown name is a
  // problem, not a fallback.
  if (const std::string typeName = key.String("Type"); !typeName.empty()) {
    type = TypeFromName(typeName);
    if (!type) {
      *problem = Format("Type=%s is not mouse, keyboard, fan or headset", typeName.c_str());
      return false;
    }
  }

  // Missing InterfaceN keys are skipped, so Interface1 and Interface3 may be given without
  // Interface2.
  for (int i = 1; i <= kMaxEmulatedInterfaces; ++i) {
    const std::string text = key.String(Format("Interface%d", i));
    if (text.empty()) continue;
    InterfaceSpec spec;
    if (!ParseInterface(text, &spec)) {
      *problem = Format("Interface%d=%s is not \"usage page,usage,input,output,feature\"", i, text.c_str());
      return false;
    }
    // The product string falls back in order: ProductN, then Product, then the identity's
    // USBString, then its Name.
    spec.product = key.String(Format("Product%d", i));
    if (spec.product.empty()) spec.product = key.String("Product");
    if (spec.product.empty()) spec.product = identity.USBString.empty() ? identity.Name : identity.USBString;
    device->interfaces.push_back(spec);
  }

  if (definition.empty() && device->interfaces.empty()) {
    *problem = "names neither a Definition nor any Interface";
    return false;
  }
  // Checked after the overrides: a DevNo in the section can supply the VID and PID that a
  // definition lacks.
  if (identity.VID == 0 && identity.PID == 0) {
    *problem = "has no VID and PID (DevNo)";
    return false;
  }
  if (!type && device->interfaces.empty()) {
    *problem = Format("the folder of %s does not tell the device type; add Type=mouse, keyboard, fan or headset",
                      definition.c_str());
    return false;
  }
  // A missing type only gets this far when interfaces are given, so such a device defaults to
  // mouse.
  identity.DevType = type.value_or(kEmuTypeMouse);

  // The && chain stops at the first bad key, whose problem is returned; the keys after it are not
  // read.
  return key.Flag("Plugged", &device->plugged, problem) &&
         key.Number("SensorCode", 0, 255, &device->state.sensorCode, problem) &&
         key.Number("Mode", 0, 255, &device->state.currentMode, problem) &&
         key.Flag("Offline", &device->state.offline, problem) &&
         key.Flag("NoAnswer", &device->faults.noAnswer, problem) &&
         key.Number("FailAfter", 0, INT_MAX, &device->faults.failAfterReports, problem) &&
         key.Number("UnplugAfter", 0, INT_MAX, &device->faults.unplugAfterReports, problem);
}

}  // namespace

// An unreadable file gives a config with only fileName and one problem line. Otherwise a bad event
// or device adds a line and reading continues.
EmulationConfig ReadEmulationFile(const std::string& givenPath, const std::string& programDir) {
  const std::string path = NativeSeparators(givenPath);
  EmulationConfig config;
  config.fileName = FileNameOf(path);
  const IniFile ini = IniFile::Load(path);
  if (!ini.Exists()) {
    config.problems.push_back(Format("%s: the emulation file cannot be read", path.c_str()));
    return config;
  }
  const std::string dir = FolderOf(path);
  const std::string name = FileNameOf(path);
  // Beside this file unless given; relative paths from this file's folder. Only files below
  // that folder: the program deletes and overwrites them.
  const auto besideFile = [&](std::string_view key, const char* suffix) {
    // rfind('.') finds the extension; with no dot, npos keeps the whole name. For "test.ini" the
    // state file is dir + "test-state.txt".
    const std::string beside = dir + name.substr(0, name.rfind('.')) + suffix;
    const std::string given = ini.GetString("Emulation", key, "", 260);
    if (given.empty()) return beside;
    // A given path leading outside the emulation file's folder is replaced by the default next to
    // the file, with a problem line.
    if (auto below = BelowFolder(dir, given)) return *below;
    config.problems.push_back(Format("%s: %s=%s is not below the folder of the emulation file; %s is used instead",
                                     name.c_str(), std::string(key).c_str(), given.c_str(), beside.c_str()));
    return beside;
  };
  config.stateFile = besideFile("StateFile", "-state.txt");
  config.controlFile = besideFile("ControlFile", "-control.txt");
  // Out-of-range values are clamped, not reported: SavePauseMs to 0 to 60000, WindowFailures to 0
  // to 100.
  config.savePauseMs = std::clamp(ini.GetInt("Emulation", "SavePauseMs", 0), 0, 60000);
  config.windowFailures = std::clamp(ini.GetInt("Emulation", "WindowFailures", 0), 0, 100);
  for (const std::string& key : ini.Keys("Events")) {
    if (key.empty() || key[0] == ';') continue;  // comment lines come back as keys
    const std::string text = ini.GetString("Events", key, "", 260);
    HotPlugEvent event;
    if (ParseHotPlugEvent(text, &event))
      config.events.push_back(event);
    else
      config.problems.push_back(
          Format("%s [Events]: %s=%s is not \"<ms>, plug|unplug, <device>\"", name.c_str(), key.c_str(), text.c_str()));
  }
  for (int n = 1; n <= kMaxEmulatedDevices; ++n) {
    const std::string section = Format("Device%d", n);
    // A section with no keys is treated as absent, so device numbers may have gaps.
    if (ini.Keys(section).empty()) continue;
    EmulatedDeviceConfig device;
    std::string problem;
    if (ReadDevice(ini, section, dir, programDir, &device, &problem))
      config.devices.push_back(std::move(device));
    else
      config.problems.push_back(Format("%s [%s]: %s", name.c_str(), section.c_str(), problem.c_str()));
  }
  return config;
}

std::shared_ptr<EmulatedDevice> CreateDeviceEmulator(const EmulatedDeviceConfig& config, std::string* problem) {
  const DeviceIdentity& identity = config.identity;
  // An unnamed device is called by its section, as in "Device3".
  const std::string name = identity.Name.empty() ? config.section : identity.Name;
  // Given interfaces take priority: such a device is generic even if its DevFlag names a family.
  if (!config.interfaces.empty()) {
    auto device = std::make_shared<EmulatedDevice>(identity.VID, identity.PID, name);
    for (const InterfaceSpec& spec : config.interfaces) device->AddInterface(spec);
    return device;
  }
  switch (FamilyOf(identity)) {
    case EmulatedFamily::kJxMouse: return CreateJxMouse(config, name, problem);
    case EmulatedFamily::kJxKeyboard: return std::make_shared<JxKeyboardEmulator>(identity.VID, identity.PID, name);
    case EmulatedFamily::kFan: return std::make_shared<FanEmulator>(identity.VID, identity.PID, name);
    case EmulatedFamily::kHeadset: return std::make_shared<HeadsetEmulator>(identity.VID, identity.PID, name);
    case EmulatedFamily::kMS2Mouse: return std::make_shared<MS2Emulator>(identity);
    case EmulatedFamily::kSonixKeyboard: return std::make_shared<SonixEmulator>(identity);
    case EmulatedFamily::kWismicroKeyboard: return std::make_shared<WismicroEmulator>(identity);
    case EmulatedFamily::kNone: break;
  }
  *problem = Format("DevFlag 0x%x with device type %d belongs to no device family",
                    static_cast<unsigned>(identity.DevFlag), identity.DevType);
  // Reached for kNone and for any value the switch does not list.
  return nullptr;
}

std::vector<std::string> AttachDevices(EmulatedHidSystem& system, const EmulationConfig& config,
                                       std::vector<AttachedDevice>* attached) {
  std::vector<std::string> problems;
  for (const EmulatedDeviceConfig& entry : config.devices) {
    std::string problem;
    std::shared_ptr<EmulatedDevice> device = CreateDeviceEmulator(entry, &problem);
    if (!device) {
      problems.push_back(Format("%s [%s]: %s", config.fileName.c_str(), entry.section.c_str(), problem.c_str()));
      continue;
    }
    // State and faults are set on the device before system.Add, so it starts with them once added.
    device->state = entry.state;
    device->faults = entry.faults;
    // Only created devices are added; a device whose emulator fails adds a problem line and is
    // skipped.
    system.Add(device, entry.plugged);
    if (attached) attached->push_back({entry.section, std::move(device)});
  }
  return problems;
}

std::vector<std::string> LoadEmulationFile(EmulatedHidSystem& system, const std::string& path,
                                           const std::string& programDir) {
  // File problems come first, then those from creating emulators.
  EmulationConfig config = ReadEmulationFile(path, programDir);
  std::vector<std::string> problems = std::move(config.problems);
  for (std::string& p : AttachDevices(system, config)) problems.push_back(std::move(p));
  return problems;
}

}  // namespace vundro::emu
