/*
 * Tests the profile model on a virtual clock: IDs packed from local time, filling a new profile,
 * sync defaults, choosing a device block slot, finding and creating device blocks in every profile
 * of a store, counting use, and repairing broken indexes. FakeDriver writes the defaults for a
 * block and counts how often it is asked, so a test can tell whether a block was made new or only
 * found. MakeDefinition, Hold and Occupy set up definitions and slots by hand. Each fixture test
 * starts with three fresh profiles, the first of them current.
 */
#include "catalogue/profile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>

#include "catalogue/catalogue.h"
#include "catalogue/definition.h"
#include "devices/device_blocks.h"
#include "devices/hid_dev.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace vundro {
namespace {

// Fills a block the way every driver starts: zero the modes, then its defaults.
class FakeDriver : public CHidDev {
 public:
  // The default effect marks which driver filled a block, so tests can tell two drivers' blocks
  // apart.
  explicit FakeDriver(int defEffect) : defEffect_(defEffect) {}
  void LoadDefault(DeviceProfile* block) override {
    std::memset(&block->modes, 0, sizeof block->modes);
    block->modes[0].nCurEffect = defEffect_;
    // One call per block filled: creating a device's block in a three-profile store gives three
    // calls.
    ++calls;
  }
  int calls = 0;

 private:
  int defEffect_;
};

// The device code goes into DevCode low byte first, so 0x04030201 gives the bytes 01 02 03 04.
DeviceDefinition MakeDefinition(uint16_t vid, uint16_t pid, uint32_t devCode, CHidDev* driver) {
  DeviceDefinition d;
  d.VID = vid;
  d.PID = pid;
  for (int i = 0; i < 4; ++i) d.DevCode[i] = static_cast<uint8_t>(devCode >> (8 * i));
  // Fixed bytes past the device code let the tests check that a new block copies them from the
  // definition.
  d.DevCodeExt[0] = 0x05;
  d.DevCodeExt[1] = 0x06;
  d.DevType = kDevTypeKeyboard;
  d.pDriver = driver;
  return d;
}

// Makes the slot hold the definition's device.
void Hold(DeviceProfile& b, const DeviceDefinition& d) {
  // VID, PID and DevCode are all FindDeviceProfile compares; the other identity fields are left as
  // they were.
  b.VID = d.VID;
  b.PID = d.PID;
  std::memcpy(b.DevCode, d.DevCode, sizeof b.DevCode);
}

// PID 1 marks the slot as taken, and the small VIDs match none of the definitions the tests build.
void Occupy(DeviceProfile& b, uint16_t vid, int useCount) {
  b.VID = vid;
  b.PID = 1;
  b.nUseCount = useCount;
}

class ProfileModelTest : public ::testing::Test {
 protected:
  // Three profiles, so each device block that is created shows up as three driver calls.
  void SetUp() override {
    for (int i = 0; i < 3; ++i) store.Append(NewProfile());
    store.SetCurrent(store.GetAt(0));
  }
  VirtualClock clock;
  ScopedClock scoped{clock};
  CProList store;
};

TEST_F(ProfileModelTest, MakeProfileIdPacksLocalTimeAfterPause) {
  struct Case {
    LocalTime before;  // 20 ms before the reading
    uint32_t expected;
  };
  // The low byte is the millisecond mod 256 after the 20 ms pause: 280 + 20 = 300, 300 mod 256 =
  // 44; 491 + 20 = 511 gives 255.
  const Case cases[] = {
      {{2026, 3, 4, 14, 5, 9, 280}, ((14 * 4096 + 5 * 64 + 9) * 256 + 44)},
      {{2026, 3, 4, 17, 59, 59, 980}, ((2 * 4096 + 0 * 64 + 0) * 256 + 0)},  // 18:00:00.000, hour mod 16
      {{2026, 3, 4, 9, 30, 1, 491}, ((9 * 4096 + 30 * 64 + 1) * 256 + 255)},
  };
  for (const Case& c : cases) {
    clock.SetLocalTime(c.before);
    // Cleared for each case so the check below sees exactly one 20 ms pause per ID.
    clock.ClearPauses();
    EXPECT_EQ(MakeProfileId(), c.expected) << c.before.hour;
    EXPECT_EQ(clock.Pauses(), std::vector<uint32_t>{20});
  }
}

TEST_F(ProfileModelTest, InitProfileSetsMagicIdAndCutsName) {
  auto p = NewProfile();
  // Garbage in every byte proves InitProfile sets each field, down to the last reserved one and
  // the device blocks.
  std::memset(p.get(), 0xAB, sizeof(Profile));
  clock.SetLocalTime({2026, 3, 4, 14, 5, 9, 280});
  InitProfile(p.get(), "A very long profile name indeed");
  EXPECT_EQ(p->dwMagic, kProfileMagic);
  EXPECT_EQ(p->dwId, (14u * 4096 + 5 * 64 + 9) * 256 + 44);
  // The name is cut to 19 units.
  EXPECT_EQ(FixedToUtf8(p->szName, kProfileNameUnits), "A very long profile");
  EXPECT_EQ(p->nSyncChoice, 0);
  EXPECT_EQ(p->devices[6].nUseCount, 0);
  EXPECT_EQ(p->reserved2[39], 0);

  // A character outside the basic plane is not split at the limit.
  InitProfile(p.get(), std::string(18, 'x') + "\xF0\x9F\x98\x80");
  // The four-byte character needs two UTF-16 units; after 18 units only one fits, so the whole
  // character is left out.
  EXPECT_EQ(FixedToUtf8(p->szName, kProfileNameUnits), std::string(18, 'x'));
}

TEST_F(ProfileModelTest, InitProfileNeverGivesIdZero) {
  // 16:00:00.000 packs to 0; the profile takes the next reading instead.
  clock.SetLocalTime({2026, 3, 4, 15, 59, 59, 980});
  auto p = NewProfile();
  InitProfile(p.get(), "P");
  EXPECT_NE(p->dwId, 0u);
}

// SetSyncDefaults gives every sync effect the same speed, light and eight colours; only the first
// gets option 1.
TEST_F(ProfileModelTest, SyncDefaults) {
  Profile* p = store.GetAt(0);
  p->nSyncChoice = 3;
  SetSyncDefaults(p);
  EXPECT_EQ(p->nSyncChoice, 0);
  const uint32_t colors[8] = {0x0000FF, 0x0080FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF, 0xFFFFFF};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p->sync[i].nSpeed, 1);
    EXPECT_EQ(p->sync[i].nLight, 2);
    EXPECT_EQ(p->sync[i].nOption, i == 0 ? 1 : 0);
    EXPECT_EQ(std::memcmp(p->sync[i].clrColors, colors, sizeof colors), 0);
  }
}

TEST_F(ProfileModelTest, PickDeviceBlock) {
  Profile* p = store.GetAt(0);
  // No profile gives -1; an empty profile gives its first slot.
  EXPECT_EQ(PickDeviceBlock(nullptr), -1);
  EXPECT_EQ(PickDeviceBlock(p), 0);
  const int counts[7] = {5, 3, 3, 9, 1, 1, 4};
  for (int i = 0; i < 7; ++i) Occupy(p->devices[i], static_cast<uint16_t>(i + 1), counts[i]);
  // Slots 4 and 5 both have the lowest count, 1; the lower index, 4, is chosen.
  EXPECT_EQ(PickDeviceBlock(p), 4);
  p->devices[5] = {};
  EXPECT_EQ(PickDeviceBlock(p), 5);  // a free slot wins over the least-used one
  // A slot with PID alone set is taken.
  p->devices[5].PID = 7;
  p->devices[5].nUseCount = 20;
  // Slot 5 now counts as taken with a high count, so slot 4 is least used again.
  EXPECT_EQ(PickDeviceBlock(p), 4);
}

TEST_F(ProfileModelTest, FindDeviceProfileNeedsBothArgumentsAndFullIdentity) {
  FakeDriver driver(0);
  const DeviceDefinition d = MakeDefinition(0x258A, 0x2E, 0x04030201, &driver);
  Profile* p = store.GetAt(0);
  EXPECT_EQ(FindDeviceProfile(&d, nullptr), nullptr);
  EXPECT_EQ(FindDeviceProfile(nullptr, p), nullptr);
  p->devices[2].VID = 0x258A;
  p->devices[2].PID = 0x2E;
  EXPECT_EQ(FindDeviceProfile(&d, p), nullptr);  // device code differs
  Hold(p->devices[3], d);
  // Both slots match; the first one, slot 3, is returned.
  p->devices[5] = p->devices[3];
  EXPECT_EQ(FindDeviceProfile(&d, p), &p->devices[3]);
}

TEST_F(ProfileModelTest, EnsureGivesEveryProfileABlockThenCountsUse) {
  FakeDriver driverA(3), driverB(5);
  // Same VID and PID, different device codes: separate blocks.
  const DeviceDefinition a = MakeDefinition(0x258A, 0x2E, 0x01, &driverA);
  const DeviceDefinition b = MakeDefinition(0x258A, 0x2E, 0x02, &driverB);
  EnsureDeviceProfile(&a, store);
  EnsureDeviceProfile(&b, store);
  // Three calls each: one new block per profile for each definition.
  EXPECT_EQ(driverA.calls, 3);
  EXPECT_EQ(driverB.calls, 3);
  for (Profile* p : store) {
    DeviceProfile* ba = FindDeviceProfile(&a, p);
    DeviceProfile* bb = FindDeviceProfile(&b, p);
    ASSERT_NE(ba, nullptr);
    ASSERT_NE(bb, nullptr);
    EXPECT_EQ(ba, &p->devices[0]);
    EXPECT_EQ(bb, &p->devices[1]);
    // The identity is the definition's first twelve bytes.
    EXPECT_EQ(ba->DevCodeExt[0], 0x05);
    EXPECT_EQ(ba->DevCodeExt[1], 0x06);
    EXPECT_EQ(ba->DevType, kDevTypeKeyboard);
    EXPECT_EQ(ba->modes[0].nCurEffect, 3);
    EXPECT_EQ(bb->modes[0].nCurEffect, 5);
    // A new block starts with no use counted.
    EXPECT_EQ(ba->nUseCount, 0);
  }
  // Found again: one more use in every profile, no new defaults.
  EnsureDeviceProfile(&a, store);
  EnsureDeviceProfile(&a, store);
  // Found in every profile, so the driver is not asked again and each block gains one use per
  // call.
  EXPECT_EQ(driverA.calls, 3);
  for (Profile* p : store) EXPECT_EQ(FindDeviceProfile(&a, p)->nUseCount, 2);
}

TEST_F(ProfileModelTest, EnsureDoesNothingWithoutDriverOrCurrentProfile) {
  FakeDriver driver(1);
  const DeviceDefinition noDriver = MakeDefinition(0x1234, 0x1, 0, nullptr);
  EnsureDeviceProfile(&noDriver, store);
  EnsureDeviceProfile(nullptr, store);
  const DeviceDefinition d = MakeDefinition(0x1234, 0x1, 0, &driver);
  store.SetCurrent(nullptr);
  EnsureDeviceProfile(&d, store);
  EXPECT_EQ(driver.calls, 0);
  // Slot 0 still free in every profile: nothing was written.
  for (Profile* p : store) EXPECT_EQ(PickDeviceBlock(p), 0);
}

TEST_F(ProfileModelTest, FullProfileGivesLeastUsedSlotAndKeepsItsCount) {
  FakeDriver driver(2);
  const DeviceDefinition d = MakeDefinition(0x3434, 0x9, 0, &driver);
  const int counts[7] = {5, 3, 3, 9, 1, 1, 4};
  for (Profile* p : store)
    for (int i = 0; i < 7; ++i) Occupy(p->devices[i], static_cast<uint16_t>(i + 1), counts[i]);
  // All seven slots are taken; slot 4 is the least used and, by the lower index, wins the tie with
  // slot 5.
  EnsureDeviceProfile(&d, store);
  for (Profile* p : store) {
    EXPECT_EQ(FindDeviceProfile(&d, p), &p->devices[4]);
    // The count stays at the slot's old 1 instead of starting again at zero.
    EXPECT_EQ(p->devices[4].nUseCount, 1);
    EXPECT_EQ(p->devices[4].modes[0].nCurEffect, 2);
    // Slot 5, equally little used, keeps its device.
    EXPECT_EQ(p->devices[5].VID, 6);
  }
}

// Seven models in the profile, six of them attached: a newly found model takes the block of the
// one that is not attached, never a block of an attached device, however little it was used;
// and an attached device without a block gets one before it is written.
TEST_F(ProfileModelTest, ABlockOfAnAttachedDeviceIsNeverGivenAway) {
  FakeDriver driver(1);
  CSupportDevList catalogue;
  std::vector<DeviceDefinition*> models;
  const int counts[7] = {5, 3, 3, 9, 4, 0, 7};  // the sixth attached one is used least
  // Eight models, the first six attached; models 0 to 6 fill the seven slots and model 7 has none.
  for (int i = 0; i < 8; ++i) {
    DeviceDefinition* d = NewDefinitionRecord(MakeDefinition(0x3A2D, static_cast<uint16_t>(0x2200 + i), 0, &driver));
    d->bPresent = i < 6 ? 1 : 0;
    catalogue.Add(d);
    models.push_back(d);
  }
  for (Profile* p : store)
    for (int i = 0; i < 7; ++i) {
      Hold(p->devices[i], *models[i]);
      p->devices[i].nUseCount = counts[i];
    }
  // The predicate names the slots that may not be given away; of the rest (counts 5, 9, 7) slot 0
  // is least used, and with every slot excluded the answer is -1.
  EXPECT_EQ(PickDeviceBlock(store.GetAt(0), [](const DeviceProfile& b) { return b.nUseCount < 5; }), 0);
  EXPECT_EQ(PickDeviceBlock(store.GetAt(0), [](const DeviceProfile&) { return true; }), -1);

  models[7]->bPresent = 1;
  // With the catalogue, slot 6 of the unattached model 6 is taken, though attached slot 5 has
  // count 0.
  EnsureDeviceProfile(models[7], store, catalogue);
  for (Profile* p : store) {
    EXPECT_EQ(FindDeviceProfile(models[7], p), &p->devices[6]);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(FindDeviceProfile(models[i], p), &p->devices[i]);
  }

  // An old file lacks an attached device: it gets the block of the one that is not attached.
  models[7]->bPresent = 0;
  Profile* current = store.GetCurrent();
  // Slot 2 is emptied and slot 0 made little used, so a count-only choice would pick slot 2's
  // neighbour wrongly.
  current->devices[2] = {};
  current->devices[0].nUseCount = 1;
  EnsurePresentBlocks(models, store);
  EXPECT_EQ(FindDeviceProfile(models[2], current), &current->devices[2]);
  current->devices[2] = {};
  // Slot 2 now holds the unattached model 7; model 2 takes it back rather than the attached slot 0
  // with count 1.
  Hold(current->devices[2], *models[7]);
  EnsurePresentBlocks(models, store);
  EXPECT_EQ(FindDeviceProfile(models[2], current), &current->devices[2]);
  EXPECT_EQ(FindDeviceProfile(models[0], current), &current->devices[0]);
  EXPECT_EQ(current->devices[0].nUseCount, 1);              // nothing counted
  for (DeviceDefinition* d : models) d->pDriver = nullptr;  // the driver is the test's
}

TEST_F(ProfileModelTest, ProfileThatAlreadyHoldsTheDeviceKeepsItsBlock) {
  // The current profile lost the device's block; another profile still has it with the user's
  // settings.
  FakeDriver driver(1);
  const DeviceDefinition d = MakeDefinition(0x3434, 0x9, 0, &driver);
  Profile* other = store.GetAt(1);
  Hold(other->devices[2], d);
  other->devices[2].modes[0].nCurEffect = 9;
  Occupy(other->devices[0], 0x77, 4);
  // Only the current profile and the third lack the device; the second keeps its block and its
  // effect 9.
  EnsureDeviceProfile(&d, store);
  // Two calls: one new block for each profile that had none.
  EXPECT_EQ(driver.calls, 2);
  EXPECT_EQ(FindDeviceProfile(&d, other), &other->devices[2]);
  EXPECT_EQ(other->devices[2].modes[0].nCurEffect, 9);
  EXPECT_EQ(other->devices[0].VID, 0x77);
  // The second profile's free slot 1 stays free: no block was made there.
  EXPECT_EQ(other->devices[1].VID, 0);
  EXPECT_NE(FindDeviceProfile(&d, store.GetAt(0)), nullptr);
}

TEST_F(ProfileModelTest, UseCountStopsAtItsLimit) {
  FakeDriver driver(1);
  const DeviceDefinition d = MakeDefinition(0x3434, 0x9, 0, &driver);
  Profile* p = store.GetAt(0);
  Hold(p->devices[0], d);
  p->devices[0].nUseCount = INT_MAX;
  CountDeviceUse(&d, store);
  // The count stops at INT_MAX instead of overflowing.
  EXPECT_EQ(p->devices[0].nUseCount, INT_MAX);
}

TEST_F(ProfileModelTest, RepairBringsIndexesIntoTheirArrays) {
  Profile* p = store.GetAt(0);
  InitProfile(p, "Name");
  SetSyncDefaults(p);
  // A freshly filled profile needs no repair.
  EXPECT_EQ(RepairProfile(p), 0);

  // No terminator anywhere in the name: repair cuts it to 19 units.
  for (auto& u : p->szName) u = u'Z';
  p->nSyncChoice = 4;
  p->sync[1].nSpeed = -1;
  p->sync[3].nLight = 3;
  p->devices[6].nCurMode = 5;
  p->devices[0].modes[4].nCurEffect = 30;
  p->devices[0].modes[2].nDpiLevelNum = 11;
  p->devices[1].modes[0].effects[29].nColorNum = -2;
  // Both accessors give null while their index is out of range.
  EXPECT_EQ(CurrentSyncEffect(p), nullptr);
  EXPECT_EQ(CurrentModeSettings(&p->devices[6]), nullptr);
  // Eight broken fields, eight repairs: out-of-range indexes go back to 0, while the DPI level
  // count of 11 is brought down to 10.
  EXPECT_EQ(RepairProfile(p), 8);
  EXPECT_EQ(FixedToUtf8(p->szName, kProfileNameUnits), std::string(19, 'Z'));
  EXPECT_EQ(CurrentSyncEffect(p), &p->sync[0]);
  EXPECT_EQ(p->sync[1].nSpeed, 0);
  EXPECT_EQ(p->sync[3].nLight, 0);
  EXPECT_EQ(CurrentModeSettings(&p->devices[6]), &p->devices[6].modes[0]);
  EXPECT_EQ(p->devices[0].modes[4].nCurEffect, 0);
  EXPECT_EQ(p->devices[0].modes[2].nDpiLevelNum, 10);
  EXPECT_EQ(p->devices[1].modes[0].effects[29].nColorNum, 0);
}

}  // namespace
}  // namespace vundro
