/*
 * Turns a device definition file (an INI whose keys sit in section OPT) and a shared lighting
 * choice into the items the emulated devices' state file should show, compares them with that
 * file, and reads the program's stored profile bytes to check what an apply or a restore left.
 * DefinitionFile parses its keys once in the constructor. ExpectedAfterApply maps the choice
 * through the sync tables to an effect entry and level codes, picks a family from the folder and
 * DevFlag, and lets one Expect helper fill the items. Mismatch then finds the device's line by
 * name and identity and names every item it does not show. StoredProfile::Load copies the profile
 * slot whose id matches curid.dct, and its readers index fixed offsets into that copy.
 */
#include "e2e/family_expectations.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "catalogue/profile_store.h"
#include "e2e/e2e_harness.h"

namespace vundro::e2e {
namespace {

// snprintf cuts anything longer than 255 characters and always terminates, so the result is at
// most that long.
std::string Printf(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// Comma-separated numbers in a base; runs of commas count as one, the list ends at the
// first value that is not a number.
std::vector<int> NumberList(const std::string& text, int base, size_t maxCount) {
  std::vector<int> values;
  std::istringstream in(text);
  std::string token;
  // maxCount caps the values kept, not the tokens read: "1,,2,x,3" in base 10 gives {1, 2}.
  while (values.size() < maxCount && std::getline(in, token, ',')) {
    if (token.empty()) continue;
    char* end = nullptr;
    const unsigned long v = std::strtoul(token.c_str(), &end, base);
    // A token with anything after its digits, such as "x" or "12 " with a trailing space, ends the
    // list instead of being skipped.
    if (end == token.c_str() || *end != '\0') break;
    values.push_back(static_cast<int>(v));
  }
  return values;
}

// Red goes in the low byte, as in a Windows COLORREF: Colorref(0x12, 0x34, 0x56) is 0x563412.
uint32_t Colorref(int red, int green, int blue) {
  return static_cast<uint32_t>(red & 0xFF) | static_cast<uint32_t>(green & 0xFF) << 8 |
         static_cast<uint32_t>(blue & 0xFF) << 16;
}

// 0x80 is the definition's mark for a value left unset and reads as 0; every other value passes
// unchanged.
int OptionalLevel(int value) { return value == 0x80 ? 0 : value; }

// A table entry the definition must have for the choice to mean anything.
bool Lookup(const std::vector<int>& table, int index, int& value) {
  // A negative or too large index fails and leaves value untouched.
  if (index < 0 || static_cast<size_t>(index) >= table.size()) return false;
  value = table[static_cast<size_t>(index)];
  return true;
}

// What a JX mouse's block shows for an effect: the fields the encoder of the variant fills.
struct JxShows {
  bool brightness = false, speed = false;
  int colourSlots = 0;
  // When set, the record's own colour count limits how many of the slots are shown.
  bool counted = false;  // the field carries its number of colours
};

// The braces fill brightness, speed, colourSlots and counted in that order: id 3 on variant 3
// shows no brightness, a speed and up to 7 counted colours. An unknown id shows nothing, so only
// its effect item is expected.
JxShows JxEffectShows(int variant, int id) {
  const bool v5 = variant == 5, v3 = variant == 3;
  switch (id) {
    case 1: return {!v3, true};
    case 2: return {true, false, 1};
    case 3: return {!v3, true, 7, true};
    case 4: return {!v5, true};
    case 5:
    case 7:
    case 8:
    case 9: return {true, true, id == 7 ? 2 : 0};
    case 6: return {true, false, v5 ? 10 : 8};
    case 10: return {false, true};
    case 11: return {false, v3};
    default: return {};
  }
}

// The hardware codes picked from SpeedHW and LightHW for the chosen steps.
struct Levels {
  int speedCode = 0, lightCode = 0;
};

std::string Colours(const std::vector<uint32_t>& colours) {
  std::string text;
  for (uint32_t c : colours) text += (text.empty() ? "" : " ") + ColourText(c);
  return text;
}

void ExpectJxMouse(const DefinitionFile& def, const DefinitionFile::Effect& entry, const Levels& l,
                   const SharedChoice& choice, Expectation& e) {
  const int variant = def.jxVariant();
  // Only variants 2, 3 and 5 are given items; any other is reported as an error, which drops every
  // item.
  if (variant != 2 && variant != 3 && variant != 5) {
    e.error = "JX variant " + std::to_string(variant) + " writes no lighting";
    return;
  }
  const int id = entry.code;
  e.items.push_back({"effect", std::to_string(id)});
  const JxShows shows = JxEffectShows(variant, id);
  if (shows.colourSlots > 0) {
    // Every colour of the record is the chosen one; the record keeps the definition's count.
    // Variant 5 packs the first count colours, the wired ones those of the mask: as many.
    const int packed = std::min(entry.colourCount, 8);
    // Example: a count of 12 with 7 counted slots gives packed 8 and n 7 on either variant; a
    // wired mouse with a count of 5 and 7 slots gives n 5.
    const int countByte = variant == 5 ? packed : entry.colourCount;
    const int n = shows.counted ? std::min(countByte, shows.colourSlots) : shows.colourSlots;
    // The device bytes put red, green and blue where RGBIndex says; the state reads them in order.
    const auto rgb = def.rgbIndex();
    uint8_t bytes[3] = {};
    // Byte c of the chosen colour goes to position rgbIndex[c]: with {1, 0, 2} and 0x563412 the
    // bytes become 0x34, 0x12, 0x56. The constructor keeps every index below 3, so this stays
    // inside bytes.
    for (int c = 0; c < 3; ++c) bytes[rgb[static_cast<size_t>(c)]] = static_cast<uint8_t>(choice.colour >> (8 * c));
    // The first min(packed, n) slots carry the colour and the rest are zero; trailing zeros are
    // trimmed down to one, so a count of 0 with uncounted slots expects a single "colour #000000".
    std::vector<uint32_t> shown(static_cast<size_t>(std::min(packed, n)), Colorref(bytes[0], bytes[1], bytes[2]));
    shown.resize(static_cast<size_t>(n), 0);
    while (shown.size() > 1 && shown.back() == 0) shown.pop_back();
    if (!shown.empty()) e.items.push_back({shown.size() == 1 ? "colour" : "colours", Colours(shown)});
  }
  // The state shows only the low four bits of each level code.
  if (shows.brightness) e.items.push_back({"brightness", std::to_string(l.lightCode & 0x0F)});
  if (shows.speed) e.items.push_back({"speed", std::to_string(l.speedCode & 0x0F)});
}

void ExpectMS2(const DefinitionFile& def, int position, uint32_t colour, Expectation& e) {
  // Positions 1 to 4 go out as those effect numbers; 0, 5 and above all go out as effect 0, and
  // only then are the zone bytes expected.
  const int number = position >= 1 && position <= 4 ? position : 0;
  e.items.push_back({"effect", std::to_string(number)});
  if (number != 0) return;  // the zones keep what they had
  std::vector<int> zones;
  const std::string name = def.Name();
  // The comparison ignores case and uses the name cut to 29 characters.
  if (_stricmp(name.c_str(), "QRNM2207") == 0)
    zones = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  else if (_stricmp(name.c_str(), "QRNM2206") == 0)
    zones = {0, 1, 2, 3, 5, 6, 7, 8};
  else {
    e.error = "no zone table known for " + name;
    return;
  }
  // Each zone shows its mode byte and colour. Effect 5 lights every zone with one colour (C0),
  // 6 animates it (80), 7 and beyond send zone mode 0: the animated byte with no colour;
  // effect 0 gives zone i colour i, and every colour of the record is the chosen one.
  const bool dark = position >= 7;
  // Position 6 or above gives the 80 mode byte and 7 or above a black colour; 0 and 5 give C0 with
  // the chosen colour. Example: position 5 with 0x00FF00 on QRNM2206 expects "0=C0:#00FF00
  // 1=C0:#00FF00 ..." without zone 4.
  std::string shown = position == 6 || dark ? "80:" : "C0:";
  shown += ColourText(dark ? 0 : colour);
  std::string text;
  for (int z : zones) {
    if (!text.empty()) text += ' ';
    text += std::to_string(z) + "=" + shown;
  }
  e.items.push_back({"zones", text});
}

// Mode 0 fills record 1 with the level codes, modes 1 and 2 fill record 5 with the colour, and
// mode 3 expects the lights off. The keys end in a colon, so the matched text reads "record 5:
// colour ...".
void ExpectSonix(const SharedChoice& choice, const Levels& l, Expectation& e) {
  const std::string record1Default = "full colour 1 light 16 speed 16";
  const std::string record5Default = "colour #FF0000 full colour 1 light 16 speed 16";
  const std::string colour =
      "colour " + ColourText(choice.colour) + " full colour 0 light " + std::to_string(l.lightCode & 0xFF);
  switch (choice.mode) {
    case 0:
      e.items.push_back(
          {"record 1:", Printf("full colour 1 light %d speed %d", l.lightCode & 0xFF, l.speedCode & 0xFF)});
      e.items.push_back({"record 5:", record5Default});
      break;
    case 1:
      e.items.push_back({"record 1:", record1Default});
      // A speed code of 0 or 1 is expected to show as 2: code 1 gives "speed 2", code 3 gives
      // "speed 3".
      e.items.push_back({"record 5:", colour + " speed " + std::to_string(l.speedCode > 1 ? l.speedCode & 0xFF : 2)});
      break;
    case 2:
      e.items.push_back({"record 1:", record1Default});
      e.items.push_back({"record 5:", colour + " speed 0"});
      break;
    default: e.items.push_back({"lights", "off"}); break;
  }
}

void ExpectWismicro(const DefinitionFile::Effect& entry, const Levels& l, uint32_t colour, Expectation& e) {
  const int optionA = OptionalLevel(entry.optionA);
  // Option A 1, 2 and 3 show as directions 3, 2 and 1; 0 and the unset mark both show as 0.
  const int direction = optionA == 1 ? 3 : optionA == 2 ? 2 : optionA == 3 ? 1 : 0;
  // Assignment replaces the items, so these five are the whole expectation.
  e.items = {{"effect", std::to_string(entry.code & 0xFF)},
             {"colour", ColourText(colour)},
             {"speed", std::to_string(l.speedCode & 0xFF)},
             {"brightness", std::to_string(l.lightCode & 0xFF)},
             {"direction", std::to_string(direction)}};
}

void ExpectFan(const DefinitionFile::Effect& entry, const Levels& l, uint32_t colour, Expectation& e) {
  if (entry.code == 9) {  // lights off; the rest keeps what it had
    e.items.push_back({"lighting", "off"});
    return;
  }
  e.items.push_back({"lighting", "on"});
  e.items.push_back({"effect", std::to_string(entry.code & 0xFF)});
  // Levels the definition marks as not offered are not sent; the brightness goes out times ten.
  if (entry.colourCount != 0) e.items.push_back({"colour", ColourText(colour)});
  // The tenfold brightness is cut to a byte: a code of 30 gives 300 & 0xFF, that is 44.
  if (entry.brightness != 0x80) e.items.push_back({"brightness", std::to_string((l.lightCode * 10) & 0xFF)});
  if (entry.speed != 0x80) e.items.push_back({"speed", std::to_string(l.speedCode & 0xFF)});
}

void ExpectHeadset(const SharedChoice& choice, Expectation& e) {
  // The headset takes the shared choice itself, through the LED library's own scales.
  static constexpr int kMode[4] = {4, 1, 2, 0};
  static constexpr int kSpeed[3] = {0, 2, 3};
  static constexpr int kBrightness[3] = {0, 4, 6};
  e.items.push_back({"mode", std::to_string(kMode[choice.mode])});
  if (choice.mode == 1 || choice.mode == 2) {
    // Inverted 4-bit intensities; the state shows what they light.
    int sent[3], shown[3];
    for (int c = 0; c < 3; ++c) {
      // Each byte is cut to four bits and inverted, and the state shows (15 - sent) * 17: 0x563412
      // sends 14, 12, 10 and shows "#113355 (sent 14,12,10)".
      sent[c] = 15 - static_cast<int>((choice.colour >> (8 * c)) & 0xFF) / 16;
      shown[c] = (15 - sent[c]) * 17;
    }
    e.items.push_back({"colour", ColourText(Colorref(shown[0], shown[1], shown[2])) +
                                     Printf(" (sent %d,%d,%d)", sent[0], sent[1], sent[2])});
  }
  e.items.push_back({"brightness", std::to_string(kBrightness[choice.brightness])});
  e.items.push_back({"speed", std::to_string(kSpeed[choice.speed])});
}

// The items of a state line after "plugged in: ", split at ", " and "; ".
std::vector<std::string> Items(const std::string& text) {
  std::vector<std::string> items;
  size_t pos = 0;
  while (pos <= text.size()) {
    // Splits at whichever of ", " and "; " comes first. The loop runs while pos is at most the
    // length, so empty text, or text ending in a separator, yields a final empty item.
    size_t end = std::min(text.find(", ", pos), text.find("; ", pos));
    if (end == std::string::npos) end = text.size();
    items.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return items;
}

// An item shows the expected one when it says the same, perhaps with a note in brackets.
bool Shows(const std::string& item, const std::string& expected) {
  // "colour #00FF00 (note)" shows "colour #00FF00"; "colour #00FF001" does not.
  return item == expected || item.rfind(expected + " (", 0) == 0;
}

// Little-endian; the top byte is cast first so shifting it by 24 never overflows a signed int.
uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
int ReadInt(const uint8_t* p) { return static_cast<int>(ReadU32(p)); }

// Offsets of the profile file.
constexpr size_t kProfileSize = 648888;
// Seven device blocks of 92556 bytes from offset 568 end at 648460, exactly where the shared
// choice begins.
constexpr size_t kDeviceBlocks = 568, kDeviceBlockSize = 92556, kDeviceSlots = 7;
// The shared choice is followed by four 96-byte records, one per shared mode, ending at 648848,
// inside the slot.
constexpr size_t kSyncChoice = 648460, kSyncRecords = 648464, kSyncRecordSize = 96;
constexpr size_t kModeSettings = 16;
// Inside a device block, after the 16-byte lead: the current effect, then 30 effect records of 96
// bytes, ending at 12424.
constexpr size_t kCurrentEffect = 9540, kEffectRecords = 9544, kEffectRecordSize = 96;

}  // namespace

// Prints red first from a COLORREF: 0x563412 gives "#123456".
std::string ColourText(uint32_t c) { return Printf("#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

DefinitionFile::DefinitionFile(fs::path file) : file_(std::move(file.make_preferred())) {
  // DevNo is hex: its first value is the vendor ID and its second the product ID; either stays
  // unchanged when missing.
  const std::vector<int> devNo = NumberList(String("DevNo"), 16, 12);
  if (!devNo.empty()) vid_ = static_cast<uint16_t>(devNo[0]);
  if (devNo.size() > 1) pid_ = static_cast<uint16_t>(devNo[1]);
  devFlag_ = static_cast<uint32_t>(Int("DevFlag", 0));

  const std::vector<int> mode = NumberList(String("SyncMode"), 10, 4);
  // Only the positions the key gives are set; the others keep their initial values.
  for (size_t i = 0; i < mode.size(); ++i) syncMode_[i] = mode[i] & 0xFF;
  // A missing or empty speed or brightness table means 0, 1, 2; a short one leaves zeros.
  for (auto [key, table] : {std::pair{"SyncSpeed", &syncSpeed_}, std::pair{"SyncLight", &syncLight_}}) {
    const std::vector<int> v = NumberList(String(key), 10, 3);
    if (v.empty()) continue;
    *table = {};
    for (size_t i = 0; i < v.size(); ++i) (*table)[i] = v[i] & 0xFF;
  }

  const bool mouse = folderType() == "ms", keyboard = folderType() == "kb";
  // Keyboards may list 20 hardware levels, every other type 12.
  const size_t levels = mouse ? 12 : keyboard ? 20 : 12;
  speedNum_ = Int("SpeedNum", 0);
  lightNum_ = Int("LightNum", 0);
  // The level lists are read only when SpeedNum or LightNum is positive.
  if (speedNum_ > 0) speedHw_ = NumberList(String("SpeedHW"), 10, levels);
  if (lightNum_ > 0) lightHw_ = NumberList(String("LightHW"), 10, levels);
  // JX mice and keyboards without levels get the built-in ones.
  if (jx() && (mouse || keyboard)) {
    if (speedNum_ < 1) {
      speedHw_ = mouse ? std::vector<int>{1, 2, 3} : std::vector<int>{1, 2, 3, 4};
      speedNum_ = static_cast<int>(speedHw_.size());
    }
    if (lightNum_ < 1) {
      lightHw_ = {1, 2, 3, 4};
      lightNum_ = 4;
    }
  }
  for (int& v : speedHw_) v &= 0xFF;
  for (int& v : lightHw_) v &= 0xFF;
  if (mouse) {
    const std::vector<int> rgb = NumberList(String("RGBIndex"), 10, 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgbIndex_[i] = rgb[i] & 0xFF;
    // If any index is 3 or above, all three reset to the identity order.
    if (!std::all_of(rgbIndex_.begin(), rgbIndex_.end(), [](int v) { return v < 3; })) rgbIndex_ = {0, 1, 2};
  }

  // The values of one LedOpt key land in a buffer that the next key overwrites only as far
  // as it goes: a short key takes the rest from the keys before it.
  const size_t maxValues = mouse ? 40 : 32;
  const int colourCount = mouse ? 10 : 8;
  std::vector<int> buffer(maxValues, 0);
  // LedOpt1 to LedOpt30 fill effects 0 to 29; a missing or unreadable key leaves its entry not
  // present and the buffer as it was.
  for (int n = 1; n <= 30; ++n) {
    const std::vector<int> v = NumberList(String(("LedOpt" + std::to_string(n)).c_str()), 16, maxValues);
    if (v.empty()) continue;
    // Example: LedOpt1 with ten values and then LedOpt2 with three gives LedOpt2 bytes 3 to 9 of
    // LedOpt1.
    for (size_t i = 0; i < v.size(); ++i) buffer[i] = v[i] & 0xFF;
    Effect& e = effects_[static_cast<size_t>(n - 1)];
    e.present = true;
    e.code = buffer[0];
    e.speed = buffer[2];
    e.brightness = buffer[3];
    e.optionA = buffer[4];
    e.optionB = buffer[5];
    e.colourCount = buffer[6] == 0x80 ? 0 : buffer[6];
    // Colours count as given only when this key itself has more than 7 values; all 10 (mouse) or 8
    // slots are then read, the last ending at value 36 or 30, inside the buffer.
    if (v.size() > 7) {
      e.coloursGiven = true;
      for (int i = 0; i < colourCount; ++i) {
        const size_t at = 7 + 3 * static_cast<size_t>(i);
        e.colours[static_cast<size_t>(i)] = Colorref(buffer[at], buffer[at + 1], buffer[at + 2]);
      }
    }
  }
}

std::string DefinitionFile::String(const char* key, const char* def) const {
  wchar_t value[2048] = {};
  const std::wstring wideKey(key, key + std::strlen(key)), wideDef(def, def + std::strlen(def));
  // Values longer than 2047 characters are cut by the buffer.
  GetPrivateProfileStringW(L"OPT", wideKey.c_str(), wideDef.c_str(), value, 2048, file_.wstring().c_str());
  const int n = WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
  // n counts the terminator; a failed conversion returns 0, and max keeps the length from going
  // below zero, so the text is empty.
  std::string text(static_cast<size_t>(std::max(n, 1)) - 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, value, -1, text.data(), n, nullptr, nullptr);
  return text;
}

int DefinitionFile::Int(const char* key, int def) const {
  const std::wstring wideKey(key, key + std::strlen(key));
  // def is returned when the key is missing.
  return static_cast<int>(GetPrivateProfileIntW(L"OPT", wideKey.c_str(), def, file_.wstring().c_str()));
}

// The grandparent folder's name: Dev/ms/VM200/VM200.ini gives "ms".
std::string DefinitionFile::folderType() const { return file_.parent_path().parent_path().filename().string(); }

// State lines are matched on this cut name.
std::string DefinitionFile::Name() const { return String("Name").substr(0, 29); }

Expectation ExpectedAfterApply(const DefinitionFile& def, const SharedChoice& choice) {
  Expectation e;
  e.name = def.Name();
  e.identity = Printf("[VID_%04X&PID_%04X]", def.vid(), def.pid());
  const std::string type = def.folderType();
  // Bits 16 to 23 of DevFlag; the MS2 and headset tests below compare the whole upper half
  // instead.
  const unsigned family = (def.devFlag() >> 16) & 0xFF;
  // Checked before indexing the four-entry mode table and the three-entry step tables.
  if (choice.mode < 0 || choice.mode > 3 || choice.speed < 0 || choice.speed > 2 || choice.brightness < 0 ||
      choice.brightness > 2) {
    e.error = "the choice is outside the tables";
    return e;
  }

  // The sync tables: the effect position for the mode, the level indexes for the steps.
  const int position = def.syncMode()[static_cast<size_t>(choice.mode)];
  const int speedIndex = def.syncSpeed()[static_cast<size_t>(choice.speed)];
  const int lightIndex = def.syncLight()[static_cast<size_t>(choice.brightness)];
  Levels levels;
  // Both codes are needed; when the speed lookup fails the brightness is not looked up at all.
  const bool levelsKnown =
      Lookup(def.speedHw(), speedIndex, levels.speedCode) && Lookup(def.lightHw(), lightIndex, levels.lightCode);
  const DefinitionFile::Effect* entry = position < 30 ? &def.effect(position) : nullptr;
  // Records the first missing piece in e.error and reports whether there was none.
  const auto needEntry = [&] {
    if (!entry || !entry->present)
      e.error = "no LedOpt" + std::to_string(position + 1) + " for shared mode " + std::to_string(choice.mode);
    else if (!levelsKnown)
      e.error = Printf("no speed level %d or brightness level %d", speedIndex, lightIndex);
    return e.error.empty();
  };

  // The JX tests come first, so a JX mouse or keyboard is never taken for another family whatever
  // its DevFlag says.
  if (type == "ms" && def.jx()) {
    e.family = def.jxVariant() == 5 ? "JX 2.4 GHz mouse" : "JX wired mouse";
    if (needEntry()) ExpectJxMouse(def, *entry, levels, choice, e);
  } else if (type == "kb" && def.jx()) {
    e.family = "JX keyboard";
    e.items.push_back({"nothing", "received"});
  } else if (type == "ms" && (def.devFlag() >> 16) == 17) {
    e.family = "MS2 mouse";
    ExpectMS2(def, position, choice.colour, e);
  } else if (type == "kb" && family >= 10 && family <= 13) {
    e.family = "Sonix keyboard";
    // The keyboard takes the shared choice through its sync tables, not its effect table.
    if (!levelsKnown)
      e.error = Printf("no speed level %d or brightness level %d", speedIndex, lightIndex);
    else
      ExpectSonix(choice, levels, e);
  } else if (type == "kb" && family <= 9) {
    e.family = "Wismicro keyboard";
    if (needEntry()) ExpectWismicro(*entry, levels, choice.colour, e);
  } else if (type == "fan" && (family == 14 || family == 15)) {
    e.family = "fan controller";
    if (needEntry()) ExpectFan(*entry, levels, choice.colour, e);
  } else if (type == "headset" && (def.devFlag() >> 16) >= 18 && (def.devFlag() >> 16) <= 20) {
    e.family = "headset";
    ExpectHeadset(choice, e);
  } else {
    e.error = "no family for DevFlag " + std::to_string(def.devFlag()) + " in " + type;
  }
  // An expectation with an error has no items, so Mismatch reports only the error.
  if (!e.error.empty()) e.items.clear();
  return e;
}

std::string Mismatch(const Expectation& expected, const std::string& stateText) {
  const std::string who = expected.name + " " + expected.identity;
  if (!expected.error.empty()) return who + ": " + expected.error + "\n";
  std::istringstream in(stateText);
  std::string line;
  while (std::getline(in, line)) {
    // The first line with the name and identity between spaces is the device's; only that line is
    // checked.
    const size_t at = line.find(" " + who + " ");
    if (at == std::string::npos) continue;
    std::string problems;
    const std::string family = line.substr(0, at);
    // The text before the name, trailing spaces trimmed, must be the family.
    if (family.substr(0, family.find_last_not_of(' ') + 1) != expected.family)
      problems += who + ": family '" + expected.family + "' expected, the line says '" + family + "'\n";
    const std::string plugged = " plugged in: ";
    const size_t rest = line.find(plugged, at);
    // Without " plugged in: " no item can be read, so the family problem, if any, comes with this
    // one.
    if (rest == std::string::npos) return problems + who + ": not plugged in: " + line + "\n";
    const std::vector<std::string> items = Items(line.substr(rest + plugged.size()));
    for (const ShownItem& want : expected.items) {
      const std::string text = want.key + " " + want.value;
      if (std::any_of(items.begin(), items.end(), [&](const std::string& i) { return Shows(i, text); })) continue;
      // For an item not shown, the first item with the same key is named as what the line shows,
      // or "nothing".
      const auto same = std::find_if(items.begin(), items.end(),
                                     [&](const std::string& i) { return i.rfind(want.key + " ", 0) == 0; });
      problems += who + ": " + want.key + " '" + want.value + "' expected, shown: " +
                  (same == items.end() ? "nothing" : "'" + same->substr(want.key.size() + 1) + "'") + "\n";
    }
    // The whole line is added only when something differed.
    return problems.empty() ? problems : problems + "  line: " + line + "\n";
  }
  return who + ": no line in the state file\n";
}

std::optional<LightingRecord> DefaultRecord(const DefinitionFile& def, int position) {
  const unsigned family = (def.devFlag() >> 16) & 0xFF;
  const bool ms2 = def.folderType() == "ms" && (def.devFlag() >> 16) == 17;
  const bool sonix = def.folderType() == "kb" && family >= 10 && family <= 13;
  const bool wismicro = def.folderType() == "kb" && family <= 9;
  // Only non-JX MS2 mice and Sonix and Wismicro keyboards have a default record here; any other
  // device, or a position outside 0 to 29, gives none.
  if (def.jx() || !(ms2 || sonix || wismicro) || position < 0 || position >= 30) return std::nullopt;
  const DefinitionFile::Effect& entry = def.effect(position);
  if (!entry.present) return std::nullopt;
  LightingRecord r;
  // The Sonix keyboard reads an unset speed as its slowest level and an unset option B as 1;
  // the others read every unset value as 0.
  r.speed = entry.speed == 0x80 && sonix ? 12 : OptionalLevel(entry.speed);
  r.brightness = OptionalLevel(entry.brightness);
  r.optionA = OptionalLevel(entry.optionA);
  r.optionB = entry.optionB == 0x80 && sonix ? 1 : OptionalLevel(entry.optionB);
  r.colourCount = entry.colourCount;
  // A count of 3 gives mask 7; 32 or more sets every bit, so the shift never reaches the type's
  // width.
  r.colourMask = entry.colourCount >= 32 ? 0xFFFFFFFFu : (1u << entry.colourCount) - 1;
  // Without given colours the record keeps its default colours.
  if (entry.coloursGiven) r.colours = entry.colours;
  return r;
}

std::optional<StoredProfile> StoredProfile::Load(const fs::path& dir) {
  const std::string file = ReadShared(dir / "pro.dct");
  const std::string id = ReadShared(dir / "curid.dct");
  // Any file that is not a whole number of slots, or an id that is not exactly four bytes, gives
  // no profile.
  if (file.empty() || file.size() % kProfileSize != 0 || id.size() != 4) return std::nullopt;
  const uint32_t current = ReadU32(reinterpret_cast<const uint8_t*>(id.data()));
  for (size_t k = 0; k < file.size() / kProfileSize; ++k) {
    const auto* p = reinterpret_cast<const uint8_t*>(file.data()) + kProfileSize * k;
    // A slot counts when its first word is this constant and its second is the current id; the
    // first such slot is copied.
    if (ReadU32(p) == 0xFCF47798u && ReadU32(p + 4) == current) {
      StoredProfile stored;
      stored.bytes_.assign(reinterpret_cast<const char*>(p), kProfileSize);
      return stored;
    }
  }
  return std::nullopt;
}

int StoredProfile::syncChoice() const { return ReadInt(reinterpret_cast<const uint8_t*>(bytes_.data()) + kSyncChoice); }

SharedChoice StoredProfile::sync(int mode) const {
  const auto* r =
      reinterpret_cast<const uint8_t*>(bytes_.data()) + kSyncRecords + kSyncRecordSize * static_cast<size_t>(mode);
  // A shared-mode record holds the speed step at 0, the brightness step at 4 and the colour at 28.
  return {mode, ReadInt(r), ReadInt(r + 4), ReadU32(r + 28)};
}

const uint8_t* StoredProfile::Block(uint16_t vid, uint16_t pid) const {
  for (size_t k = 0; k < kDeviceSlots; ++k) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes_.data()) + kDeviceBlocks + kDeviceBlockSize * k;
    // The vendor and product IDs are the block's first two little-endian 16-bit words; the first
    // of the seven blocks that matches is returned, and nullptr when none does.
    if ((b[0] | b[1] << 8) == vid && (b[2] | b[3] << 8) == pid) return b;
  }
  return nullptr;
}

bool StoredProfile::HasDevice(uint16_t vid, uint16_t pid) const { return Block(vid, pid) != nullptr; }

int StoredProfile::CurrentEffect(uint16_t vid, uint16_t pid) const {
  const uint8_t* b = Block(vid, pid);
  // -1 when the profile has no block for the device.
  return b ? ReadInt(b + kModeSettings + kCurrentEffect) : -1;
}

LightingRecord StoredProfile::Record(uint16_t vid, uint16_t pid, int position) const {
  LightingRecord r;
  const uint8_t* b = Block(vid, pid);
  // An absent device or a position outside 0 to 29 gives a default-constructed record.
  if (!b || position < 0 || position >= 30) return r;
  const uint8_t* e = b + kModeSettings + kEffectRecords + kEffectRecordSize * static_cast<size_t>(position);
  r.speed = ReadInt(e);
  r.brightness = ReadInt(e + 4);
  r.optionA = ReadInt(e + 8);
  r.optionB = ReadInt(e + 12);
  r.colourCount = ReadInt(e + 20);
  r.colourMask = ReadU32(e + 24);
  for (size_t i = 0; i < 10; ++i) r.colours[i] = ReadU32(e + 28 + 4 * i);
  return r;
}

int StaticMode(const DefinitionFile& mouse) {
  // The first shared mode whose effect has the static code; -1 when no mode maps to one.
  for (int mode = 0; mode < 4; ++mode)
    if (mouse.effect(mouse.syncMode()[static_cast<size_t>(mode)]).code == kStaticEffectId) return mode;
  return -1;
}

std::unique_ptr<Profile> StoredCurrentProfile(const fs::path& dir) {
  const std::string file = ReadShared(dir / kProfileFileName);
  const std::string id = ReadShared(dir / kCurrentIdFileName);
  // This reader needs the file at exactly kProfileFileSize, unlike Load, which accepts any whole
  // number of slots.
  if (file.size() != kProfileFileSize || id.size() != 4) return nullptr;
  uint32_t current = 0;
  // The id is read little-endian; each char goes through uint8_t first so a high byte does not
  // sign-extend into the others.
  for (size_t i = 0; i < 4; ++i) current |= static_cast<uint32_t>(static_cast<uint8_t>(id[i])) << (8 * i);
  for (int k = 0; k < kProfileFileSlots; ++k) {
    const auto* slot = reinterpret_cast<const uint8_t*>(file.data()) + sizeof(Profile) * static_cast<size_t>(k);
    // Slots that IsProfileSlot rejects are skipped; the first copied slot whose dwId matches the
    // id is returned.
    if (!IsProfileSlot(slot)) continue;
    auto p = CopyProfileSlot(slot);
    if (p && p->dwId == current) return p;
  }
  return nullptr;
}

}  // namespace vundro::e2e
