#pragma once
// What an emulated device must show after the program applied a shared lighting choice,
// worked out from the device's definition file alone: the definition's sync tables pick the
// effect and the levels, and the family's own encoding turns them into what the device holds.
// The result is written in the words of the emulation state file, so that a test compares
// item by item.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/profile.h"

namespace vundro::e2e {

namespace fs = std::filesystem;

// One mode's entry of the shared choice, as the profile keeps it.
struct SharedChoice {
  int mode = 0;                // 0 to 3, the drop-down entry
  int speed = 1;               // speed step 0 to 2
  int brightness = 2;          // brightness step 0 to 2
  uint32_t colour = 0x0000FF;  // COLORREF, the colour the devices get
};

// One item of a state line: "colour #00FF00" is key "colour", value "#00FF00".
struct ShownItem {
  std::string key;
  std::string value;
};

struct Expectation {
  std::string family;  // as the state file names it
  std::string name;
  std::string identity;  // "[VID_xxxx&PID_xxxx]"
  std::vector<ShownItem> items;
  std::string error;  // the definition cannot say (a missing key); items are then empty
};

// A definition file read the way the program's readers read it, for the keys that the
// lighting sync and the drivers use.
class DefinitionFile {
 public:
  explicit DefinitionFile(fs::path file);

  // One LedOpt entry: effect code, default levels, options, colour count and colours.
  struct Effect {
    bool present = false;
    int code = 0, speed = 0, brightness = 0, optionA = 0, optionB = 0, colourCount = 0;
    std::array<uint32_t, 10> colours{};
    bool coloursGiven = false;  // the key gave colours (more than seven values)
  };

  const fs::path& path() const { return file_; }
  std::string folderType() const;  // ms, kb, fan or headset
  std::string Name() const;
  uint16_t vid() const { return vid_; }
  uint16_t pid() const { return pid_; }
  uint32_t devFlag() const { return devFlag_; }
  int jxVariant() const { return static_cast<int>(devFlag_ & 0xF); }
  bool jx() const { return (devFlag_ & 0xFFF) != 0; }
  std::array<int, 4> syncMode() const { return syncMode_; }
  std::array<int, 3> syncSpeed() const { return syncSpeed_; }
  std::array<int, 3> syncLight() const { return syncLight_; }
  const std::vector<int>& speedHw() const { return speedHw_; }
  const std::vector<int>& lightHw() const { return lightHw_; }
  int speedNum() const { return speedNum_; }
  int lightNum() const { return lightNum_; }
  std::array<int, 3> rgbIndex() const { return rgbIndex_; }
  // Position 0 to 29 of the effect table as the LedOpt keys give it.
  const Effect& effect(int position) const { return effects_.at(static_cast<size_t>(position)); }

  std::string String(const char* key, const char* def = "") const;
  int Int(const char* key, int def) const;

 private:
  fs::path file_;
  uint16_t vid_ = 0, pid_ = 0;
  uint32_t devFlag_ = 0;
  std::array<int, 4> syncMode_{};
  std::array<int, 3> syncSpeed_{0, 1, 2}, syncLight_{0, 1, 2};
  std::vector<int> speedHw_, lightHw_;
  int speedNum_ = 0, lightNum_ = 0;
  std::array<int, 3> rgbIndex_{0, 1, 2};
  std::array<Effect, 30> effects_{};
};

// What a device of this definition shows once an apply of the choice has reached it.
Expectation ExpectedAfterApply(const DefinitionFile& definition, const SharedChoice& choice);

// Empty when the device's line in the state text shows every expected item; otherwise one
// line per difference, naming the device, the item, the expected and the shown value.
std::string Mismatch(const Expectation& expected, const std::string& stateText);

// "#RRGGBB" of a COLORREF.
std::string ColourText(uint32_t colorref);

// The lighting record a device's driver makes from its definition entry when it fills a new
// block (the families that have no built-in effect table: MS2, Sonix, Wismicro); nothing for
// other families.
struct LightingRecord {
  int speed = 0, brightness = 0, optionA = 0, optionB = 0, colourCount = 0;
  uint32_t colourMask = 0;
  std::array<uint32_t, 10> colours{};
  bool operator==(const LightingRecord&) const = default;
};
std::optional<LightingRecord> DefaultRecord(const DefinitionFile& definition, int position);

// The current profile of pro.dct and curid.dct, read at the offsets the files are made of.
class StoredProfile {
 public:
  // Null when the files are not there or have the wrong size.
  static std::optional<StoredProfile> Load(const fs::path& appDataDir);

  int syncChoice() const;
  // Speed step, brightness step and colour 0 of shared mode 0 to 3.
  SharedChoice sync(int mode) const;
  // The device's block: its current effect and the lighting record at a position of mode 0.
  bool HasDevice(uint16_t vid, uint16_t pid) const;
  int CurrentEffect(uint16_t vid, uint16_t pid) const;
  LightingRecord Record(uint16_t vid, uint16_t pid, int position) const;

 private:
  const uint8_t* Block(uint16_t vid, uint16_t pid) const;
  std::string bytes_;  // the current profile's record
};

// The static-colour effect of the JX mice: brightness and one colour.
constexpr int kStaticEffectId = 2;

// One device of every family, six plugged at start (the most the window shows then) and the
// Wismicro keyboard ready to plug in as the seventh.
constexpr const char* kEveryFamily =
    "[Device1]\nDefinition=Dev\\ms\\VM200\\VM200.ini\n"
    "[Device2]\nDefinition=Dev\\ms\\VW500\\VW500.ini\n"
    "[Device3]\nDefinition=Dev\\ms\\QRNM2207\\QRNM2207.ini\n"
    "[Device4]\nDefinition=Dev\\kb\\VK61\\VK61.ini\n"
    "[Device5]\nDefinition=Dev\\fan\\VF120\\VF120.ini\n"
    "[Device6]\nDefinition=Dev\\headset\\VH70\\VH70.ini\n"
    "[Device7]\nDefinition=Dev\\kb\\VK100\\VK100.ini\nPlugged=0\n";


// The drop-down entry that lands on the static-colour effect of the mouse; -1 when none does.
int StaticMode(const DefinitionFile& mouse);

// The current profile as pro.dct and curid.dct in dir hold it; null when they do not load.
std::unique_ptr<Profile> StoredCurrentProfile(const fs::path& dir);

}  // namespace vundro::e2e
