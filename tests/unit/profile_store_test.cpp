/*
 * Tests the profile store: loading and saving pro.dct and curid.dct, making up default profiles,
 * renaming, and the JSON dump behind DescribeProfiles. pro.dct is a fixed-size file of
 * back-to-back raw Profile records, and a slot loads only if it holds the magic and a non-zero ID.
 * curid.dct holds the ID of the current profile. OpenProfileStore loads both files, fills the list
 * up to five with defaults named by their place, and picks the current profile. Saves write a
 * temporary file and then replace the target; a global hook lets a test stop just before that
 * replace. The fixture pins a virtual clock, which also records pauses, and captures the log.
 */
#include "catalogue/profile_store.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <set>

#include "base/log.h"
#include "catalogue/definition.h"
#include "cli/profile_dump.h"
#include "devices/device_blocks.h"
#include "devices/hid_dev.h"
#include "log_capture.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "test_support.h"

namespace vundro {
namespace {

using test::Le32;

class ProfileStoreTest : public ::testing::Test {
 protected:
  // Pins the virtual clock's local time so every run starts from the same moment.
  void SetUp() override { clock.SetLocalTime({2026, 3, 4, 10, 20, 30, 0}); }
  // The replace hook is global, so it is cleared after every test and an interruption cannot leak
  // into the next one.
  void TearDown() override { SetBeforeReplaceHook(nullptr); }

  // A file of n profiles named "Saved1"... in slots 0 to n-1, with the given IDs.
  std::string MakeFile(const std::vector<uint32_t>& ids) {
    // Slots from ids.size() onward stay all zero. With no magic in them, they are skipped on load.
    std::string bytes(kProfileFileSize, '\0');
    for (size_t k = 0; k < ids.size(); ++k) {
      auto p = NewProfile();
      InitProfile(p.get(), Format("Saved%d", static_cast<int>(k) + 1));
      SetSyncDefaults(p.get());
      p->dwId = ids[k];
      p->devices[0].VID = 0x258A;
      // Each slot's use count equals its position. The JSON test relies on this when slot 1 shows
      // useCount 1.
      p->devices[0].nUseCount = static_cast<int>(k);
      std::memcpy(bytes.data() + k * sizeof(Profile), p.get(), sizeof(Profile));
    }
    return bytes;
  }
  std::vector<uint32_t> Ids() const {
    std::vector<uint32_t> ids;
    for (const Profile* p : store) ids.push_back(p->dwId);
    return ids;
  }
  // The IDs of the first n profiles (those loaded, ahead of the defaults that make up five).
  std::vector<uint32_t> FirstIds(size_t n) const {
    std::vector<uint32_t> ids = Ids();
    // If the list is shorter than n, the whole list is returned rather than padded.
    ids.resize(std::min(n, ids.size()));
    return ids;
  }
  // szName is a fixed array of UTF-16 units, converted to UTF-8 here for comparison.
  std::string Name(size_t i) const { return FixedToUtf8(store.GetAt(i)->szName, kProfileNameUnits); }
  // The ID is written as its four raw in-memory bytes, which is what LoadCurrentId reads back.
  void WriteCurrentId(uint32_t id) { dir.Write("curid.dct", std::string(reinterpret_cast<const char*>(&id), 4)); }

  test::TempDir dir;
  VirtualClock clock;
  ScopedClock scoped{clock};
  CProList store;
  test::LogCapture log;
};

TEST_F(ProfileStoreTest, FirstStartMakesFiveProfilesAndSavesBothFiles) {
  Profile* current = OpenProfileStore(store, dir.Dir(), "Profile");
  ASSERT_EQ(store.GetCount(), 5u);
  EXPECT_EQ(current, store.GetAt(0));
  EXPECT_EQ(store.GetCurrent(), current);
  const auto ids = Ids();
  // Five distinct IDs. The loop below also checks that none of them is 0, since an ID of 0 would
  // make a slot unloadable.
  EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(Name(i), Format("Profile%d", static_cast<int>(i) + 1));
    EXPECT_NE(ids[i], 0u);
    EXPECT_EQ(store.GetAt(i)->sync[0].nOption, 1);
  }
  // ERROR_FILE_NOT_FOUND and ENOENT are both 2.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Open pro file err=2"});

  EXPECT_EQ(SaveProfiles(store, dir.Dir()), 1);
  EXPECT_EQ(SaveCurrentId(store, dir.Dir()), 1);
  const std::string pro = dir.Read("pro.dct");
  // 3244440 bytes is five slots of 648888 bytes. Each slot starts with the magic, and its ID
  // follows at offset 4.
  ASSERT_EQ(pro.size(), 3244440u);
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(Le32(pro, k * 648888), 0xFCF47798u);
    EXPECT_EQ(Le32(pro, k * 648888 + 4), ids[k]);
  }
  const std::string curid = dir.Read("curid.dct");
  ASSERT_EQ(curid.size(), 4u);
  EXPECT_EQ(Le32(curid, 0), ids[0]);
  // A completed save leaves no temporary file behind.
  EXPECT_FALSE(FileExists(dir.Path("pro.dct.tmp")));
  EXPECT_FALSE(FileExists(dir.Path("curid.dct.tmp")));
}

// Another language: the names the defaults gave follow it, a name the user gave stays, and so
// does a default name at another place than its own.
TEST_F(ProfileStoreTest, DefaultNamesFollowTheLanguageAndGivenNamesStay) {
  OpenProfileStore(store, dir.Dir(), "Profil");
  ASSERT_EQ(RenameProfile(store.GetAt(1), "Mine"), ProfileNameCheck::kOk);
  ASSERT_EQ(RenameProfile(store.GetAt(3), "Profil2"), ProfileNameCheck::kOk);
  // Only names that equal the old title followed by their own place number are renamed, which
  // makes 3 here. "Profil2" sits at place 4, so it stays as it is.
  EXPECT_EQ(RenameDefaultProfiles(store, "Profil", "プロファイル"), 3);
  const std::vector<std::string> names = {Name(0), Name(1), Name(2), Name(3), Name(4)};
  EXPECT_EQ(names, (std::vector<std::string>{"プロファイル1", "Mine", "プロファイル3", "Profil2", "プロファイル5"}));
  // A title as long as a name: compared and given cut, as the defaults are made.
  const std::string longTitle(30, 'x');
  EXPECT_EQ(RenameDefaultProfiles(store, "プロファイル", longTitle), 3);
  // The new name is cut to 19 units, which drops the digit entirely. The next rename still matches
  // because the old title is cut the same way before comparing.
  EXPECT_EQ(Name(0), std::string(19, 'x'));
  EXPECT_EQ(RenameDefaultProfiles(store, longTitle, "Profile"), 3);
  EXPECT_EQ(Name(4), "Profile5");
}

TEST_F(ProfileStoreTest, UnusableFileGivesDefaults) {
  struct Case {
    size_t size;
    const char* log;
  };
  const Case cases[] = {{kProfileFileSize - 1, "Profile has wrong size"},
                        {kProfileFileSize + 1, "Profile has wrong size"},
                        {0, "Profile has wrong size"}};
  for (const Case& c : cases) {
    log.Clear();
    // The file is rebuilt for every case because the previous case resized it.
    std::string bytes = MakeFile({11, 12, 13, 14, 15});
    bytes.resize(c.size);
    dir.Write("pro.dct", bytes);
    WriteCurrentId(12);
    OpenProfileStore(store, dir.Dir(), "P");
    ASSERT_EQ(store.GetCount(), 5u) << c.size;
    EXPECT_EQ(Name(0), "P1");
    // The current ID 12 names a profile that was never loaded, so the first profile becomes
    // current.
    EXPECT_EQ(store.GetCurrent(), store.GetAt(0));
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.log});
  }
}

TEST_F(ProfileStoreTest, SlotsWithoutMagicOrIdAreSkipped) {
  std::string bytes = MakeFile({11, 12, 13, 14, 15});
  std::memset(bytes.data() + 2 * sizeof(Profile), 0, 4);      // slot 2: magic zeroed
  std::memset(bytes.data() + 4 * sizeof(Profile) + 4, 0, 4);  // slot 4: ID 0
  dir.Write("pro.dct", bytes);
  WriteCurrentId(14);
  // The two damaged slots are skipped without leaving gaps, so ID 14 ends up at position 2. That
  // is the entry curid selects.
  EXPECT_EQ(LoadProfiles(store, dir.Dir()), 3);
  OpenProfileStore(store, dir.Dir(), "P");
  EXPECT_EQ(FirstIds(3), (std::vector<uint32_t>{11, 12, 14}));
  EXPECT_EQ(Name(2), "Saved4");
  EXPECT_EQ(store.GetCurrent(), store.GetAt(2));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ProfileStoreTest, CurrentIdChoosesTheProfile) {
  dir.Write("pro.dct", MakeFile({11, 12, 13, 14, 15}));
  struct Case {
    uint32_t id;
    size_t count, current;
  };
  // Unknown ID or none: the first profile; nothing is added to five stored ones.
  const Case cases[] = {{13, 5, 2}, {99, 5, 0}, {0, 5, 0}};
  // The same store is reused for each case and its count stays at five, so opening replaces the
  // list rather than adding to it.
  for (const Case& c : cases) {
    WriteCurrentId(c.id);
    Profile* current = OpenProfileStore(store, dir.Dir(), "P");
    EXPECT_EQ(current, store.GetAt(c.current)) << c.id;
    EXPECT_EQ(store.GetCount(), c.count) << c.id;
  }
}

// A whole pro.dct without curid.dct keeps its profiles; fewer than five stored (with or without
// a current ID) are made up to five with defaults named by their place.
TEST_F(ProfileStoreTest, StoredProfilesStayAndDefaultsOnlyMakeUpFive) {
  dir.Write("pro.dct", MakeFile({11, 12, 13, 14, 15}));
  OpenProfileStore(store, dir.Dir(), "P");
  ASSERT_EQ(store.GetCount(), 5u);
  EXPECT_EQ(store.GetCurrent()->dwId, 11u);
  EXPECT_EQ(SaveProfiles(store, dir.Dir()), 1);
  // Saving unchanged loaded profiles reproduces the original file byte for byte.
  EXPECT_TRUE(dir.Read("pro.dct") == MakeFile({11, 12, 13, 14, 15}));

  for (const uint32_t id : {0u, 12u}) {
    dir.Write("pro.dct", MakeFile({11, 12, 13}));
    if (id) WriteCurrentId(id);
    OpenProfileStore(store, dir.Dir(), "P");
    ASSERT_EQ(store.GetCount(), 5u) << id;
    EXPECT_EQ(Name(2), "Saved3") << id;
    EXPECT_EQ(Name(3), "P4") << id;
    EXPECT_EQ(Name(4), "P5") << id;
    // When there is no current ID, the first stored profile becomes current, not one of the
    // defaults added after it.
    EXPECT_EQ(store.GetCurrent()->dwId, id ? id : 11u);
  }
}

// Names given by the user fill the record's field exactly, and five profiles with their own
// names and choices come back from the files as they were.
TEST_F(ProfileStoreTest, NamesAndChoicesOfFiveProfilesSurviveARestart) {
  OpenProfileStore(store, dir.Dir(), "Profile ");
  // The title is used as given, trailing space included, so the first default is "Profile 1".
  EXPECT_EQ(Name(0), "Profile 1");
  const char* names[] = {"Work", "Games", "  Evening  ", "Ünïcode ✓ 19 units!", "Profile 5"};
  for (size_t k = 0; k < 5; ++k) {
    ASSERT_EQ(RenameProfile(store.GetAt(k), names[k]), ProfileNameCheck::kOk) << k;
    // Each profile gets its own sync choice and colour, so the memcmp after the reload can tell
    // the five apart.
    store.GetAt(k)->nSyncChoice = static_cast<int>(k % 4);
    store.GetAt(k)->sync[k % 4].clrColors[0] = 0x102030u * static_cast<uint32_t>(k + 1);
  }
  store.SetCurrent(store.GetAt(3));
  ASSERT_EQ(SaveProfiles(store, dir.Dir()), 1);
  ASSERT_EQ(SaveCurrentId(store, dir.Dir()), 1);
  const std::string bytes = dir.Read("pro.dct");
  // "Evening" trimmed, and the rest of the 20-unit field zero.
  const std::u16string evening = u"Evening";
  EXPECT_EQ(std::memcmp(bytes.data() + 2 * sizeof(Profile) + offsetof(Profile, szName), evening.data(), 14), 0);
  // Only the low byte of each unit is checked. Units 7 to 19 must read 0, so no bytes from the old
  // name remain.
  for (size_t u = 7; u < kProfileNameUnits; ++u)
    EXPECT_EQ(bytes[2 * sizeof(Profile) + offsetof(Profile, szName) + 2 * u], 0) << u;

  CProList next;
  OpenProfileStore(next, dir.Dir(), "Profile ");
  ASSERT_EQ(next.GetCount(), 5u);
  EXPECT_EQ(next.GetCurrent(), next.GetAt(3));
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(std::memcmp(next.GetAt(k), store.GetAt(k), sizeof(Profile)), 0) << k;
    // A number string finds the profile at that one-based position.
    EXPECT_EQ(FindProfile(next, std::to_string(k + 1)), next.GetAt(k));
  }
  EXPECT_EQ(ProfileName(*next.GetAt(2)), "Evening");
  size_t index = 9;
  EXPECT_EQ(FindProfile(next, "gAMES", &index), next.GetAt(1));
  EXPECT_EQ(index, 1u);
  // A name must match in full, ignoring case. "Game" is only a prefix and "Profile" is not the
  // whole of "Profile 5". "0" and "6" fall outside positions 1 to 5.
  for (const char* none : {"6", "0", "", "Game", "Profile"}) EXPECT_EQ(FindProfile(next, none), nullptr) << none;
}

TEST_F(ProfileStoreTest, NamesThatDoNotFitOrAreEmptyAreRefusedAndChangeNothing) {
  OpenProfileStore(store, dir.Dir(), "P");
  const struct {
    const char* name;
    ProfileNameCheck check;
  } cases[] = {
      {"", ProfileNameCheck::kEmpty},
      {"    ", ProfileNameCheck::kEmpty},
      {"Twenty characters!!", ProfileNameCheck::kOk},        // 19
      {"Twenty characters!!!", ProfileNameCheck::kTooLong},  // 20
      {"\xF0\x9F\x8E\xAE emoji takes two units", ProfileNameCheck::kTooLong},
      {"Tab\there", ProfileNameCheck::kControlCharacter},
      {"Line\nbreak", ProfileNameCheck::kControlCharacter},
      {"\xC3", ProfileNameCheck::kControlCharacter},              // not UTF-8
      {"Next\xC2\x85line", ProfileNameCheck::kControlCharacter},  // U+0085, a C1 control
      {"C1 \xC2\x80 first", ProfileNameCheck::kControlCharacter},
      {"C1 \xC2\x9F last", ProfileNameCheck::kControlCharacter},
      {"Caf\xC3\xA9 \xC2\xA0nbsp", ProfileNameCheck::kOk},  // U+00E9 and U+00A0 are letters and space
  };
  for (const auto& c : cases) {
    // A copy taken before each rename lets the test check that a refused rename leaves the record
    // untouched, byte for byte.
    const auto before = std::make_unique<Profile>(*store.GetAt(0));
    const ProfileNameCheck got = RenameProfile(store.GetAt(0), c.name);
    EXPECT_EQ(got, c.check) << c.name;
    if (got != ProfileNameCheck::kOk) {
      EXPECT_EQ(std::memcmp(before.get(), store.GetAt(0), sizeof(Profile)), 0) << c.name;
    }
  }
}

// The profiles are appended directly, without opening a store, so the list holds exactly these
// four.
TEST_F(ProfileStoreTest, SavingFewerProfilesZeroesTheRestAndSkipsIdZero) {
  for (uint32_t id : {21u, 0u, 22u, 23u}) {
    Profile* p = store.Append(NewProfile());
    InitProfile(p, "X");
    p->dwId = id;
  }
  EXPECT_EQ(SaveProfiles(store, dir.Dir()), 1);
  const std::string pro = dir.Read("pro.dct");
  ASSERT_EQ(pro.size(), kProfileFileSize);
  EXPECT_EQ(Le32(pro, 0 * sizeof(Profile) + 4), 21u);
  EXPECT_EQ(Le32(pro, 1 * sizeof(Profile) + 4), 22u);
  EXPECT_EQ(Le32(pro, 2 * sizeof(Profile) + 4), 23u);
  // The ID-0 profile is left out and the survivors are packed into slots 0 to 2. Everything after
  // them is zero.
  EXPECT_EQ(pro.find_first_not_of('\0', 3 * sizeof(Profile)), std::string::npos);
}

TEST_F(ProfileStoreTest, NothingToSaveLeavesTheFileAlone) {
  dir.Write("pro.dct", "old");
  EXPECT_EQ(SaveProfiles(store, dir.Dir()), 1);
  // With an empty list, SaveProfiles reports success without touching the file. SaveCurrentId has
  // no current profile and fails without creating curid.dct.
  EXPECT_EQ(SaveCurrentId(store, dir.Dir()), 0);
  EXPECT_EQ(dir.Read("pro.dct"), "old");
  EXPECT_FALSE(FileExists(dir.Path("curid.dct")));
}

TEST_F(ProfileStoreTest, SaveThenLoadGivesIdenticalBytes) {
  OpenProfileStore(store, dir.Dir(), "Profile");
  Profile* p = store.GetAt(3);
  p->nSyncChoice = 2;
  p->sync[2].clrColors[0] = 0x123456;
  p->devices[5].VID = 0x1A2C;
  p->devices[5].modes[4].effects[29].clrColors[9] = 0xABCDEF;
  // These fields sit deep inside the record, at high indices, so the round trip covers the whole
  // record and not just its head.
  p->devices[5].modes[1].keys[131].fnSlot = 63;
  store.SetCurrent(p);
  ASSERT_EQ(SaveProfiles(store, dir.Dir()), 1);
  ASSERT_EQ(SaveCurrentId(store, dir.Dir()), 1);
  const std::string first = dir.Read("pro.dct");

  CProList loaded;
  // Five profiles load, so no defaults are made and the title goes unused.
  ASSERT_EQ(OpenProfileStore(loaded, dir.Dir(), "unused")->dwId, p->dwId);
  ASSERT_EQ(loaded.GetCount(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(std::memcmp(loaded.GetAt(i), store.GetAt(i), sizeof(Profile)), 0) << i;
  ASSERT_EQ(SaveProfiles(loaded, dir.Dir()), 1);
  EXPECT_TRUE(dir.Read("pro.dct") == first);
}

TEST_F(ProfileStoreTest, InterruptedSaveLeavesTheOldFile) {
  const std::string old = MakeFile({11, 12, 13});
  dir.Write("pro.dct", old);
  WriteCurrentId(12);
  OpenProfileStore(store, dir.Dir(), "P");
  store.GetAt(0)->dwId = 77;
  store.SetCurrent(store.GetAt(0));

  // It is static so that the lambda can reach it without capturing anything.
  static int interruptions;
  interruptions = 0;
  SetBeforeReplaceHook([](const std::string& temp, const std::string&) {
    ++interruptions;
    EXPECT_TRUE(FileExists(temp));
    return false;  // the new file is complete, and the "crash" comes now
  });
  EXPECT_EQ(SaveProfiles(store, dir.Dir()), 0);
  EXPECT_EQ(SaveCurrentId(store, dir.Dir()), 0);
  // The hook runs once for pro.dct and once for curid.dct. Both saves return 0 and leave the old
  // files in place.
  EXPECT_EQ(interruptions, 2);
  EXPECT_TRUE(dir.Read("pro.dct") == old);
  EXPECT_EQ(Le32(dir.Read("curid.dct"), 0), 12u);
  // The temporary file is left behind at full size, which is the situation the next run has to
  // cope with.
  EXPECT_EQ(dir.Read("pro.dct.tmp").size(), kProfileFileSize);

  // The next run loads the old profiles, and its save goes through despite the leftover.
  SetBeforeReplaceHook(nullptr);
  CProList next;
  EXPECT_EQ(OpenProfileStore(next, dir.Dir(), "P")->dwId, 12u);
  EXPECT_EQ(next.GetCount(), 5u);
  EXPECT_EQ(SaveProfiles(store, dir.Dir()), 1);
  EXPECT_EQ(Le32(dir.Read("pro.dct"), 4), 77u);
  EXPECT_FALSE(FileExists(dir.Path("pro.dct.tmp")));
  // An interrupted replace writes nothing to the log.
  EXPECT_TRUE(log.lines().empty());
}

// A save that had to write a held pro.dct in place and was cut short leaves the file damaged
// and a whole backup of the old one: the next start loads the backup.
TEST_F(ProfileStoreTest, DamagedFileWithWholeBackupLoadsTheBackup) {
  const std::string old = MakeFile({11, 12, 13});
  const std::string newer = MakeFile({21, 22});
  const std::vector<uint32_t> defaults;
  struct Case {
    const char* name;
    std::optional<std::string> pro, backup;
    std::vector<uint32_t> ids;  // empty: the five defaults
  };
  // The backup is used only when pro.dct exists but has the wrong size. A whole pro.dct wins over
  // the backup. A cut backup or a missing pro.dct leads to the defaults.
  const Case cases[] = {
      {"cut short", newer.substr(0, 100000), old, {11, 12, 13}},
      {"emptied", "", old, {11, 12, 13}},
      {"whole file", newer, old, {21, 22}},
      {"backup cut too", newer.substr(0, 100000), old.substr(0, 100000), defaults},
      {"file missing", std::nullopt, old, defaults},
  };
  for (const Case& c : cases) {
    test::TempDir d;
    if (c.pro) d.Write("pro.dct", *c.pro);
    if (c.backup) d.Write("pro.dct.bak", *c.backup);
    d.Write("curid.dct", std::string("\x0B\0\0\0", 4));
    // The store is reused across cases, since each open replaces its contents.
    OpenProfileStore(store, d.Dir(), "P");
    if (c.ids.empty()) {
      ASSERT_EQ(store.GetCount(), 5u) << c.name;
      EXPECT_EQ(Name(0), "P1") << c.name;
    } else {
      EXPECT_EQ(FirstIds(c.ids.size()), c.ids) << c.name;
    }
  }

  // curid.dct the same way; and vundroctl shows what the program loads.
  dir.Write("pro.dct", old.substr(0, 7));
  dir.Write("pro.dct.bak", old);
  dir.Write("curid.dct", "\x0D");
  dir.Write("curid.dct.bak", std::string("\x0D\0\0\0", 4));
  log.Clear();
  EXPECT_EQ(OpenProfileStore(store, dir.Dir(), "P")->dwId, 13u);
  EXPECT_EQ(FirstIds(3), (std::vector<uint32_t>{11, 12, 13}));
  // Loading the backup is logged once, and only for pro.dct.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Profile damaged, loaded its backup"});
  std::string json, error;
  ASSERT_TRUE(DescribeProfiles(dir.Dir(), json, error)) << error;
  // DescribeProfiles falls back to the same backups, so the dump shows what the program loads.
  EXPECT_NE(json.find("\"currentId\": 13,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"id\": 12,"), std::string::npos) << json;

  // The next save makes the files whole again and drops the backups.
  EXPECT_EQ(SaveProfiles(store, dir.Dir()), 1);
  EXPECT_EQ(SaveCurrentId(store, dir.Dir()), 1);
  // Only the first three slots are compared, because defaults fill the remaining two.
  EXPECT_TRUE(dir.Read("pro.dct").compare(0, 3 * sizeof(Profile), old, 0, 3 * sizeof(Profile)) == 0);
  EXPECT_EQ(Le32(dir.Read("curid.dct"), 0), 13u);
  EXPECT_FALSE(FileExists(dir.Path("pro.dct.bak")));
  EXPECT_FALSE(FileExists(dir.Path("curid.dct.bak")));
}

TEST_F(ProfileStoreTest, FailedSaveIsLoggedAndLeavesNoTemporaryFile) {
  OpenProfileStore(store, dir.Dir(), "P");
  log.Clear();
  // The folder is missing: nothing can be created.
  EXPECT_EQ(SaveProfiles(store, dir.Path("missing") + kPathSep), 0);
  EXPECT_EQ(SaveCurrentId(store, dir.Path("missing") + kPathSep), 0);
  // Only the profile save logs its failure. The failed current-ID save adds no line.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind("Save pro: CreateFile err=", 0), 0u) << log.lines()[0];
  // The logged error must be a real error code, not 0.
  EXPECT_NE(log.lines()[0], "Save pro: CreateFile err=0");

  // pro.dct can be neither replaced nor written (a folder of that name holds a file): after
  // the retries the write in place fails too.
  log.Clear();
  clock.ClearPauses();
  dir.Write("pro.dct/keep", "x");
  EXPECT_EQ(SaveProfiles(store, dir.Dir()), 0);
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0].rfind("Save pro: replace err=", 0), 0u) << log.lines()[0];
  // ", writing in place" is 18 characters long, so this checks that the line ends with it.
  EXPECT_EQ(log.lines()[0].find(", writing in place"), log.lines()[0].size() - 18) << log.lines()[0];
  EXPECT_EQ(log.lines()[1].rfind("Save pro: CreateFile err=", 0), 0u) << log.lines()[1];
  // The replace is tried again after each of nine 50 ms pauses before the save falls back to
  // writing in place.
  EXPECT_EQ(clock.Pauses(), std::vector<uint32_t>(9, 50));
  EXPECT_EQ(dir.Read("pro.dct/keep"), "x");
  EXPECT_FALSE(FileExists(dir.Path("pro.dct.tmp")));
  // A failed fallback still removes its temporary file and leaves no backup.
  EXPECT_FALSE(FileExists(dir.Path("pro.dct.bak")));
}

TEST_F(ProfileStoreTest, ShortCurrentIdFileGivesItsLowBytes) {
  EXPECT_EQ(LoadCurrentId(dir.Dir()), 0u);
  dir.Write("curid.dct", std::string("\x34\x12", 2));
  // Short files are read as little-endian and zero-filled. Any bytes past the fourth are ignored.
  EXPECT_EQ(LoadCurrentId(dir.Dir()), 0x1234u);
  dir.Write("curid.dct", std::string("\x78\x56\x34\x12\xFF\xFF", 6));
  EXPECT_EQ(LoadCurrentId(dir.Dir()), 0x12345678u);
}

// Random bytes of the right size: only slots with magic and ID load, and nothing in them can
// send a later lookup past an array.
TEST_F(ProfileStoreTest, RandomFileContentsAreSafe) {
  // A fixed seed makes the random contents the same on every run.
  std::mt19937 rng(1234);
  for (int round = 0; round < 3; ++round) {
    std::string bytes(kProfileFileSize, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    const uint32_t magic = kProfileMagic;
    // Only slots 1 and 3 get the magic. Their random IDs are expected to be non-zero, so exactly
    // two slots load.
    for (size_t slot : {size_t{1}, size_t{3}}) std::memcpy(bytes.data() + slot * sizeof(Profile), &magic, 4);
    if (round == 2) {
      // Both profiles already hold this device (in device slot 0), with random settings and counts.
      const uint8_t identity[12] = {0x8A, 0x25, 0x2E, 0, 1, 2, 3, 4, 0, 0, 0, 0};
      for (size_t slot : {size_t{1}, size_t{3}})
        std::memcpy(bytes.data() + slot * sizeof(Profile) + offsetof(Profile, devices), identity, 12);
    }
    dir.Write("pro.dct", bytes);
    ASSERT_EQ(LoadProfiles(store, dir.Dir()), 2);
    store.SetCurrent(store.GetAt(0));
    for (Profile* p : store) {
      // Each loaded name must end in a zero unit, whatever random bytes the record held.
      EXPECT_EQ(p->szName[kProfileNameUnits - 1], 0);
      EXPECT_NE(CurrentSyncEffect(p), nullptr);
      for (DeviceProfile& b : p->devices) {
        ModeSettings* m = CurrentModeSettings(&b);
        ASSERT_NE(m, nullptr);
        EXPECT_GE(m->nCurEffect, 0);
        EXPECT_LT(m->nCurEffect, kLedEffectCount);
      }
      // PickDeviceBlock must land in range even when the stored counts are random.
      EXPECT_GE(PickDeviceBlock(p), 0);
      EXPECT_LT(PickDeviceBlock(p), kDeviceSlots);
    }
    // A device found with such a store: counted or given a block without fault.
    CHidDev driver;
    DeviceDefinition d;
    d.VID = 0x258A;
    d.PID = 0x2E;
    const uint8_t code[4] = {1, 2, 3, 4};
    std::memcpy(d.DevCode, code, 4);
    d.pDriver = &driver;
    EnsureDeviceProfile(&d, store);
    // The second call finds the device already present. It must neither fail nor leave a profile
    // without the device.
    EnsureDeviceProfile(&d, store);
    for (Profile* p : store) EXPECT_NE(FindDeviceProfile(&d, p), nullptr);
    WriteCurrentId(0);
    std::string json, error;
    EXPECT_TRUE(DescribeProfiles(dir.Dir(), json, error)) << error;
    // The JSON must stay valid UTF-8 even though the names are random bytes.
    EXPECT_TRUE(IsValidUtf8(json));
  }
}

// Every cut of a whole file at a multiple of 1,000 bytes, and files grown past the size: each is
// refused with its log line, the list is left as it was, and opening gives the defaults.
TEST_F(ProfileStoreTest, CutOrGrownFilesAreRefused) {
  const std::string path = dir.Write("pro.dct", MakeFile({11, 12, 13, 14, 15}));
  WriteCurrentId(12);
  std::vector<size_t> sizes;
  // Starts at the largest multiple of 1000 below the file size and steps down to 1000. Zero is
  // added separately after the loop.
  for (size_t size = kProfileFileSize - kProfileFileSize % 1000; size > 0; size -= 1000) sizes.push_back(size);
  sizes.push_back(0);
  for (size_t more : {size_t{1}, size_t{1000}, sizeof(Profile), kProfileFileSize})
    sizes.push_back(kProfileFileSize + more);
  // The list starts with one profile so the test can show that a refused load leaves it untouched.
  store.Append(NewProfile());
  for (size_t size : sizes) {
    std::filesystem::resize_file(path, size);
    log.Clear();
    ASSERT_EQ(LoadProfiles(store, dir.Dir()), 0) << size;
    ASSERT_EQ(store.GetCount(), 1u) << size;
    ASSERT_EQ(log.lines(), std::vector<std::string>{"Profile has wrong size"}) << size;
  }
  for (size_t size : {size_t{1000}, kProfileFileSize / 2, kProfileFileSize + 1}) {
    std::filesystem::resize_file(path, size);
    // Opening after a refused load gives the five defaults.
    OpenProfileStore(store, dir.Dir(), "P");
    ASSERT_EQ(store.GetCount(), 5u) << size;
    EXPECT_EQ(Name(4), "P5") << size;
  }
}

// Reuses the fixture for its MakeFile helper and log capture.
class DescribeProfilesTest : public ProfileStoreTest {};

TEST_F(DescribeProfilesTest, MissingOrWrongSizedFilesAreReported) {
  std::string json, error;
  struct Case {
    std::string pro, curid, message;
  };
  const std::string good = MakeFile({11});
  // curid.dct must be exactly four bytes for DescribeProfiles, although LoadCurrentId accepts
  // shorter files. A missing curid.dct counts as an error only when pro.dct exists.
  const Case cases[] = {
      {good, "", "curid.dct: file not found"},
      {"", "abcd", "pro.dct: cannot be opened (error 2)"},
      {good, "abc", "curid.dct: 3 bytes, expected 4"},
      {good.substr(1), "abcd", "pro.dct: 3244439 bytes, expected 3244440"},
  };
  for (const Case& c : cases) {
    test::TempDir d;
    if (!c.pro.empty()) d.Write("pro.dct", c.pro);
    if (!c.curid.empty()) d.Write("curid.dct", c.curid);
    EXPECT_FALSE(DescribeProfiles(d.Dir(), json, error));
    // Each message is prefixed with the folder it refers to.
    EXPECT_EQ(error, d.Dir() + c.message);
  }
}

// Before the first start there are no files: no profiles yet, an empty list and no failure.
TEST_F(DescribeProfilesTest, NoFilesYetIsAnEmptyList) {
  std::string json, error;
  test::TempDir d;
  EXPECT_TRUE(DescribeProfiles(d.Dir(), json, error));
  EXPECT_EQ(json, "{\n  \"currentId\": 0,\n  \"profiles\": []\n}\n");
  // The call succeeds, yet error still carries a note explaining the empty list.
  EXPECT_EQ(error, "no profiles yet: the program has not saved any in " + d.Dir());
}

TEST_F(DescribeProfilesTest, ListsProfilesAndUsedDeviceSlots) {
  std::string bytes = MakeFile({11, 12, 13});
  // Zeroing the magic hides slot 0, so its profile must not appear in the dump.
  std::memset(bytes.data(), 0, 4);  // slot 0 is empty
  auto p = NewProfile();
  std::memcpy(p.get(), bytes.data() + 2 * sizeof(Profile), sizeof(Profile));
  CopyToFixed(p->szName, kProfileNameUnits, "Say \"hi\"\\");
  p->nSyncChoice = 2;
  p->sync[3].clrColors[7] = 0x00FF8040;  // red 0x40, green 0x80, blue 0xFF
  DeviceProfile& b = p->devices[6];
  b.VID = 0x258A;
  b.PID = 0x2E;
  const uint8_t code[4] = {1, 2, 3, 4};
  std::memcpy(b.DevCode, code, 4);
  b.DevCodeExt[0] = 5;
  b.DevCodeExt[1] = 6;
  b.DevType = 1;
  b.nCurMode = 2;
  b.nUseCount = 9;
  b.modes[0].nCurEffect = 7;
  std::memcpy(bytes.data() + 2 * sizeof(Profile), p.get(), sizeof(Profile));
  dir.Write("pro.dct", bytes);
  WriteCurrentId(13);

  std::string json, error;
  ASSERT_TRUE(DescribeProfiles(dir.Dir(), json, error)) << error;
  const auto has = [&](const std::string& s) { return json.find(s) != std::string::npos; };
  EXPECT_TRUE(has("\"currentId\": 13,")) << json;
  EXPECT_FALSE(has("\"slot\": 0,\n      \"id\": 11"));
  EXPECT_TRUE(has("\"slot\": 1,\n      \"id\": 12,\n      \"name\": \"Saved2\",\n      \"current\": false,"));
  EXPECT_TRUE(
      has("\"slot\": 2,\n      \"id\": 13,\n      \"name\": \"Say \\\"hi\\\"\\\\\",\n      \"current\": true,\n"
          "      \"syncChoice\": 2,"));
  EXPECT_TRUE(
      has("{\"speed\": 1, \"brightness\": 2, \"option\": 1, \"colors\": [\"#ff0000\", \"#ff8000\", "
          "\"#ffff00\", \"#00ff00\", \"#00ffff\", \"#0000ff\", \"#ff00ff\", \"#ffffff\"]}"));
  EXPECT_TRUE(has("\"#4080ff\"]}"));
  EXPECT_TRUE(
      has("{\"slot\": 0, \"vid\": \"258A\", \"pid\": \"0000\", \"devCode\": \"00000000\", \"devCodeExt\": "
          "\"0000\", \"devType\": 0, \"mode\": 0, \"useCount\": 1, \"effect\": 0}"));
  EXPECT_TRUE(
      has("{\"slot\": 6, \"vid\": \"258A\", \"pid\": \"002E\", \"devCode\": \"04030201\", \"devCodeExt\": "
          "\"0506\", \"devType\": 1, \"mode\": 2, \"useCount\": 9, \"effect\": 7}"));
}

}  // namespace
}  // namespace vundro
