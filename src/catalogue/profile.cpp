/*
 * Keeps the process-wide profile store and works on single profile records: making and naming
 * them, finding or choosing a device's block inside one, counting use, and bringing values read
 * from file back into range. NewProfile zero-fills the record before InitProfile sets magic, ID
 * and name. Device blocks are matched by VID, PID and DevCode; PickDeviceBlock takes a free slot
 * first, then the least-used one. CurrentModeSettings, CurrentSyncEffect and RepairProfile keep
 * file-supplied indexes inside the record's own arrays.
 */
#include "catalogue/profile.h"

#include <climits>
#include <cstring>
#include <new>

#include "catalogue/definition.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace vundro {

CProList ProfileStore;

std::unique_ptr<Profile> NewProfile() {
  std::unique_ptr<Profile> p(new (std::nothrow) Profile);
  // new leaves the bytes of this plain record undefined; zeroing them all lets it be written byte
  // for byte and makes every device slot free (VID and PID 0).
  if (p) std::memset(p.get(), 0, sizeof(Profile));
  return p;
}

Profile* CProList::Append(std::unique_ptr<Profile> profile) {
  if (!profile) return nullptr;
  items_.push_back(std::move(profile));
  return items_.back().get();
}

void CProList::RemoveAll() {
  // Cleared first so the current pointer never outlives the profiles it points into.
  current_ = nullptr;
  items_.clear();
}

Profile* CProList::FindById(uint32_t id) const {
  for (const auto& p : items_)
    if (p->dwId == id) return p.get();
  return nullptr;
}

uint32_t MakeProfileId() {
  Clock& clock = GetClock();
  clock.Sleep(20);
  const LocalTime t = clock.Now();
  // Example: 13:05:09.300 gives (53248 + 320 + 9) * 256 + 44 = 13715756. The hour is taken mod 16,
  // so 1:00 and 17:00 give the same IDs.
  const uint32_t hms = static_cast<uint32_t>((t.hour % 16) * 4096 + t.minute * 64 + t.second);
  return hms * 256 + static_cast<uint32_t>(t.millisecond % 256);
}

void InitProfile(Profile* profile, const std::string& name) {
  std::memset(profile, 0, sizeof(Profile));
  profile->dwMagic = kProfileMagic;
  // At 00:00:00.000 (and 16:00:00.000) the formula gives 0, which marks an empty slot and would
  // make the profile vanish at the next save; the next ID, 20 ms later, is never 0.
  uint32_t id = MakeProfileId();
  // At most three more tries; 1 is the fallback so the ID is never 0.
  for (int attempt = 0; id == 0 && attempt < 3; ++attempt) id = MakeProfileId();
  profile->dwId = id != 0 ? id : 1;
  // At most 19 units, so the last unit stays the terminator.
  CopyToFixed(profile->szName, kProfileNameUnits, TruncateUtf16Units(name, kProfileNameUnits - 1));
}

namespace {

// Only the space character is trimmed; a string of spaces gives an empty one.
std::string TrimSpaces(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

ProfileNameCheck CheckProfileName(const std::string& utf8) {
  const std::string name = TrimSpaces(utf8);
  if (name.empty()) return ProfileNameCheck::kEmpty;
  // Checked byte by byte before the UTF-8 test; invalid UTF-8 is reported as a control character
  // too.
  for (const unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return ProfileNameCheck::kControlCharacter;
  if (!IsValidUtf8(name)) return ProfileNameCheck::kControlCharacter;
  // C1 controls (U+0080 to U+009F, UTF-8 C2 80 to C2 9F): U+0085 draws as a line break in places.
  for (size_t i = 0; i + 1 < name.size(); ++i)
    if (static_cast<unsigned char>(name[i]) == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0)
      return ProfileNameCheck::kControlCharacter;
  // Counted in UTF-16 units, so a character outside the BMP counts twice.
  if (Utf16Length(name) > kProfileNameUnits - 1) return ProfileNameCheck::kTooLong;
  return ProfileNameCheck::kOk;
}

ProfileNameCheck RenameProfile(Profile* profile, const std::string& utf8) {
  const ProfileNameCheck check = CheckProfileName(utf8);
  // A null profile still gets the check result.
  if (check == ProfileNameCheck::kOk && profile) CopyToFixed(profile->szName, kProfileNameUnits, TrimSpaces(utf8));
  return check;
}

std::string ProfileName(const Profile& profile) { return FixedToUtf8(profile.szName, kProfileNameUnits); }

void SetSyncDefaults(Profile* profile) {
  static constexpr uint32_t kColors[kSyncColorCount] = {0x0000FF, 0x0080FF, 0x00FFFF, 0x00FF00,
                                                        0xFFFF00, 0xFF0000, 0xFF00FF, 0xFFFFFF};
  profile->nSyncChoice = 0;
  for (int i = 0; i < kSyncChoiceCount; ++i) {
    SyncEffect& e = profile->sync[i];
    e.nSpeed = 1;
    e.nLight = 2;
    // Speed 1 and brightness 2 for every choice; only the first gets option 1.
    e.nOption = i == 0 ? 1 : 0;
    std::memcpy(e.clrColors, kColors, sizeof kColors);
  }
}

bool SameDevice(const DeviceDefinition& d, const DeviceProfile& b) {
  // DevCodeExt and DevType are not compared, though WriteIdentity writes them.
  return b.VID == d.VID && b.PID == d.PID && std::memcmp(b.DevCode, d.DevCode, sizeof b.DevCode) == 0;
}

namespace {

// Values outside [0, limit) become 0.
int ResetIfOutside(int32_t& value, int limit) {
  // Returns 1 when it changed the value so RepairProfile can count changes.
  if (value >= 0 && value < limit) return 0;
  value = 0;
  return 1;
}

// Counts outside [0, limit] are cut to the nearest bound.
int ClampCount(int32_t& value, int limit) {
  if (value >= 0 && value <= limit) return 0;
  // Example: with limit 10, 12 becomes 10 and -3 becomes 0.
  value = value < 0 ? 0 : limit;
  return 1;
}

}  // namespace

DeviceProfile* FindDeviceProfile(const DeviceDefinition* definition, Profile* profile) {
  if (!definition || !profile) return nullptr;
  for (DeviceProfile& b : profile->devices)
    if (SameDevice(*definition, b)) return &b;
  return nullptr;
}

void WriteIdentity(const DeviceDefinition& d, DeviceProfile& b) {
  b.VID = d.VID;
  b.PID = d.PID;
  std::memcpy(b.DevCode, d.DevCode, sizeof b.DevCode);
  std::memcpy(b.DevCodeExt, d.DevCodeExt, sizeof b.DevCodeExt);
  b.DevType = d.DevType;
}

int PickDeviceBlock(const Profile* profile, const std::function<bool(const DeviceProfile&)>& keep) {
  if (!profile) return -1;
  // A free slot wins outright, before keep is asked. Otherwise, for example, use counts 5, 2, 2
  // with none kept pick index 1.
  for (int i = 0; i < kDeviceSlots; ++i)
    if (profile->devices[i].IsFree()) return i;
  int best = -1;
  for (int i = 0; i < kDeviceSlots; ++i) {
    const DeviceProfile& block = profile->devices[i];
    if (keep && keep(block)) continue;
    if (best < 0 || block.nUseCount < profile->devices[best].nUseCount) best = i;
  }
  return best;
}

void CountDeviceUse(const DeviceDefinition* definition, CProList& store) {
  for (Profile* profile : store)
    if (DeviceProfile* b = FindDeviceProfile(definition, profile); b && b->nUseCount < INT_MAX) ++b->nUseCount;
}

ModeSettings* CurrentModeSettings(DeviceProfile* block) {
  if (!block || block->nCurMode < 0 || block->nCurMode >= kModeCount) return nullptr;
  return &block->modes[block->nCurMode];
}

SyncEffect* CurrentSyncEffect(Profile* profile) {
  if (!profile || profile->nSyncChoice < 0 || profile->nSyncChoice >= kSyncChoiceCount) return nullptr;
  return &profile->sync[profile->nSyncChoice];
}

int RepairProfile(Profile* profile) {
  int changed = 0;
  // A name read from file may fill every unit; forcing the last to 0 keeps it terminated.
  if (profile->szName[kProfileNameUnits - 1] != 0) {
    profile->szName[kProfileNameUnits - 1] = 0;
    ++changed;
  }
  changed += ResetIfOutside(profile->nSyncChoice, kSyncChoiceCount);
  for (SyncEffect& e : profile->sync) {
    changed += ResetIfOutside(e.nSpeed, kSyncStepCount);
    changed += ResetIfOutside(e.nLight, kSyncStepCount);
  }
  for (DeviceProfile& b : profile->devices) {
    changed += ResetIfOutside(b.nCurMode, kModeCount);
    for (ModeSettings& m : b.modes) {
      changed += ResetIfOutside(m.nCurEffect, kLedEffectCount);
      changed += ClampCount(m.nDpiLevelNum, kDpiLevelCount);
      for (LedEffect& e : m.effects) changed += ClampCount(e.nColorNum, kLedColorCount);
    }
  }
  return changed;
}

}  // namespace vundro
