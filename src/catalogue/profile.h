#pragma once
// Profile records: one flat record per profile, stored byte for byte in pro.dct, so every
// offset below is also a file offset. All values are little-endian.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/key_assign.h"

namespace vundro {

struct DeviceDefinition;

constexpr uint32_t kProfileMagic = 0xFCF47798u;
constexpr int kProfileNameUnits = 20;  // UTF-16 units, terminator included
constexpr int kDeviceSlots = 7;
constexpr int kModeCount = 5;
constexpr int kKeyCount = 132;
constexpr int kLedEffectCount = 30;
constexpr int kLedColorCount = 10;
constexpr int kDpiLevelCount = 10;
constexpr int kSyncChoiceCount = 4;
constexpr int kSyncStepCount = 3;  // speed and brightness steps of the shared choice
constexpr int kSyncColorCount = 8;

// The user's settings for one lighting effect of one device.
struct LedEffect {
  int32_t nSpeed;  // speed level index into the definition's speed levels
  int32_t nLight;  // brightness level index
  int32_t nOptionA;
  int32_t nOptionB;
  int32_t reserved1;
  int32_t nColorNum;
  uint32_t dwColorMask;                // bit i set when colour i is in use
  uint32_t clrColors[kLedColorCount];  // COLORREF
  int32_t reserved2[7];
};

// One of the four shared lighting choices of a profile.
struct SyncEffect {
  int32_t nSpeed;  // speed choice 0 to 2: index into each device's SyncSpeed
  int32_t nLight;  // brightness choice 0 to 2: index into each device's SyncLight
  int32_t reserved1;
  int32_t nOption;  // copied to each device effect's option B
  int32_t reserved2[3];
  uint32_t clrColors[kSyncColorCount];  // colour 0 is the one given to the devices
  int32_t reserved3[9];
};

struct DpiLevel {
  int32_t nDpiX;
  int32_t nDpiY;
  uint32_t clrColor;
  int32_t bDisabled;
};

struct PointerSettings {
  int32_t nWheelLines;
  int32_t nDoubleClickMs;
  int32_t nPointerSpeed;
  int32_t bEnhancePrecision;
  int32_t nPointerTrails;
};

// The settings of one hardware mode.
struct ModeSettings {
  KeyAssign keys[kKeyCount];
  uint8_t reserved1[4];
  uint32_t clrKeyColors[kKeyCount];  // per-key colours, one per key record
  uint8_t reserved2[2112];
  int32_t nReportRate;  // the rate in Hz written as hexadecimal digits: 0x125, 0x250, 0x500, 0x1000
  int32_t nFixLine;
  uint8_t reserved3[4];
  PointerSettings pointer;
  int32_t nCurEffect;  // position in the definition's effect table
  LedEffect effects[kLedEffectCount];
  int32_t bSideLight;
  uint8_t reserved4[5824];
  DpiLevel dpi[kDpiLevelCount];
  int32_t bDpiXYSeparate;
  int32_t nDpiLevelNum;
  uint8_t reserved5[84];
};

// One device's block inside a profile. The first twelve bytes are the device's identity.
struct DeviceProfile {
  uint16_t VID;  // VID and PID both 0: a free slot
  uint16_t PID;
  uint8_t DevCode[4];
  uint8_t DevCodeExt[2];
  uint16_t DevType;
  int32_t nCurMode;  // index of the ModeSettings in use
  ModeSettings modes[kModeCount];
  int32_t nUseCount;  // how often the device was found with this profile current
  uint8_t reserved[16];

  bool IsFree() const { return VID == 0 && PID == 0; }
};

struct Profile {
  uint32_t dwMagic;
  uint32_t dwId;  // never 0 for a valid profile
  uint8_t reserved1[520];
  char16_t szName[kProfileNameUnits];
  DeviceProfile devices[kDeviceSlots];
  int32_t nSyncChoice;  // index into sync
  SyncEffect sync[kSyncChoiceCount];
  uint8_t reserved2[40];
};

static_assert(sizeof(LedEffect) == 96);
static_assert(offsetof(LedEffect, nColorNum) == 5 * 4);
static_assert(offsetof(LedEffect, dwColorMask) == 6 * 4);
static_assert(offsetof(LedEffect, clrColors) == 7 * 4);

static_assert(sizeof(SyncEffect) == 96);
static_assert(offsetof(SyncEffect, nOption) == 3 * 4);
static_assert(offsetof(SyncEffect, clrColors) == 7 * 4);

static_assert(sizeof(DpiLevel) == 16);
static_assert(sizeof(PointerSettings) == 20);

static_assert(sizeof(ModeSettings) == 18504);
static_assert(offsetof(ModeSettings, keys) == 0);
static_assert(offsetof(ModeSettings, reserved1) == 6864);
static_assert(offsetof(ModeSettings, clrKeyColors) == 6868);
static_assert(offsetof(ModeSettings, reserved2) == 7396);
static_assert(offsetof(ModeSettings, nReportRate) == 9508);
static_assert(offsetof(ModeSettings, nFixLine) == 9512);
static_assert(offsetof(ModeSettings, reserved3) == 9516);
static_assert(offsetof(ModeSettings, pointer) == 9520);
static_assert(offsetof(ModeSettings, nCurEffect) == 9540);
static_assert(offsetof(ModeSettings, effects) == 9544);
static_assert(offsetof(ModeSettings, bSideLight) == 12424);
static_assert(offsetof(ModeSettings, reserved4) == 12428);
static_assert(offsetof(ModeSettings, dpi) == 18252);
static_assert(offsetof(ModeSettings, bDpiXYSeparate) == 18412);
static_assert(offsetof(ModeSettings, nDpiLevelNum) == 18416);
static_assert(offsetof(ModeSettings, reserved5) == 18420);

static_assert(sizeof(DeviceProfile) == 92556);
static_assert(offsetof(DeviceProfile, PID) == 2);
static_assert(offsetof(DeviceProfile, DevCode) == 4);
static_assert(offsetof(DeviceProfile, DevCodeExt) == 8);
static_assert(offsetof(DeviceProfile, DevType) == 10);
static_assert(offsetof(DeviceProfile, nCurMode) == 12);
static_assert(offsetof(DeviceProfile, modes) == 16);
static_assert(offsetof(DeviceProfile, nUseCount) == 92536);
static_assert(offsetof(DeviceProfile, reserved) == 92540);

static_assert(sizeof(Profile) == 648888);
static_assert(offsetof(Profile, dwId) == 4);
static_assert(offsetof(Profile, reserved1) == 8);
static_assert(offsetof(Profile, szName) == 528);
static_assert(offsetof(Profile, devices) == 568);
static_assert(offsetof(Profile, nSyncChoice) == 648460);
static_assert(offsetof(Profile, sync) == 648464);
static_assert(offsetof(Profile, reserved2) == 648848);
// No member wider than four bytes, so 32- and 64-bit builds lay the records out alike.
static_assert(alignof(Profile) == 4);

// Profiles are large (about 634 KiB): always on the heap. Zero-filled; null when out of memory.
std::unique_ptr<Profile> NewProfile();

// The process-wide list of profiles in file order, owning them, and the current one.
class CProList {
 public:
  CProList() = default;
  CProList(const CProList&) = delete;
  CProList& operator=(const CProList&) = delete;

  size_t GetCount() const { return items_.size(); }
  Profile* GetAt(size_t index) const { return index < items_.size() ? items_[index].get() : nullptr; }
  // Appends at the tail; returns the profile, or null when it was null.
  Profile* Append(std::unique_ptr<Profile> profile);
  // Frees every profile; there is no current profile afterwards.
  void RemoveAll();
  // The first profile with the ID, or null.
  Profile* FindById(uint32_t id) const;

  Profile* GetCurrent() const { return current_; }
  // The profile must be one of the list (or null).
  void SetCurrent(Profile* profile) { current_ = profile; }

  class Iterator {
   public:
    explicit Iterator(std::vector<std::unique_ptr<Profile>>::const_iterator it) : it_(it) {}
    Profile* operator*() const { return it_->get(); }
    Iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return it_ != other.it_; }

   private:
    std::vector<std::unique_ptr<Profile>>::const_iterator it_;
  };
  Iterator begin() const { return Iterator(items_.begin()); }
  Iterator end() const { return Iterator(items_.end()); }

 private:
  std::vector<std::unique_ptr<Profile>> items_;
  Profile* current_ = nullptr;
};

extern CProList ProfileStore;

// ((hour mod 16) * 4096 + minute * 64 + second) * 256 + (milliseconds mod 256), after a 20 ms
// pause that keeps IDs made one after the other apart.
uint32_t MakeProfileId();
// Zeroes the record, sets magic, a non-zero ID and the name (cut to 19 characters).
void InitProfile(Profile* profile, const std::string& name);
void SetSyncDefaults(Profile* profile);

// A name the user gives a profile: spaces at either end do not count, and what is left must be
// 1 to 19 UTF-16 units without control characters, so that it fits the record's field whole.
enum class ProfileNameCheck { kOk, kEmpty, kTooLong, kControlCharacter };
ProfileNameCheck CheckProfileName(const std::string& utf8);
// Gives the profile the name (trimmed) when it passes the check; else nothing changes. The
// field's units after the terminator are zero, as InitProfile leaves them.
ProfileNameCheck RenameProfile(Profile* profile, const std::string& utf8);
std::string ProfileName(const Profile& profile);

// True when the block holds the definition's device (VID, PID and DevCode).
bool SameDevice(const DeviceDefinition& definition, const DeviceProfile& block);
// The first slot holding the definition's device (VID, PID and DevCode), or null.
DeviceProfile* FindDeviceProfile(const DeviceDefinition* definition, Profile* profile);
// The first free slot, else the least-used one (first among equals) that keep does not hold
// on to (the blocks of devices that are present); -1 for a null profile or when every block is
// kept.
int PickDeviceBlock(const Profile* profile, const std::function<bool(const DeviceProfile&)>& keep = {});
// Writes the definition's identity (VID, PID, device codes, type) into a block.
void WriteIdentity(const DeviceDefinition& definition, DeviceProfile& block);
// Counts one more use of a found device in every profile that holds it.
void CountDeviceUse(const DeviceDefinition* definition, CProList& store = ProfileStore);

// Bounds-checked access for values that come from a file.
ModeSettings* CurrentModeSettings(DeviceProfile* block);
SyncEffect* CurrentSyncEffect(Profile* profile);
// Resets values that index the record's own arrays and lie outside them to 0 and ends the name
// at its last unit; returns the number of values changed. Loaded profiles pass through here.
int RepairProfile(Profile* profile);

}  // namespace vundro
