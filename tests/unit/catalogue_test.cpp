/*
 * Tests the catalogue's building blocks. These are the doubly linked CMyList in its owning and
 * non-owning modes, the directory listing and folder scan that find definition files, and the ini
 * readers. The readers turn the OPT section into a DeviceDefinition with its identity, names, sync
 * tables, LED effect table and speed and light levels. The DefinitionTest fixture gives the
 * temporary directory, the definition list, a recording UI for warning boxes and the WriteFile,
 * Read, ReadMouse and Names helpers that most cases use.
 */
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "catalogue/my_list.h"
#include "definition_fixture.h"

namespace vundro {
namespace {

using test::DefinitionTest;

// --- CMyList ---

int gReleased = 0;
// Release callback that counts its calls, so a test can tell how many items a list handed back.
void CountRelease(void*) { ++gReleased; }

// Heap block holding value, used as an item for lists that own and release their items.
void* Block(int value) {
  auto* p = static_cast<int*>(std::malloc(sizeof(int)));
  *p = value;
  return p;
}

TEST(CMyListTest, AppendsAtTailAndLinksBothWays) {
  CMyList list(kListOwnsItems);
  EXPECT_EQ(list.AddTail(Block(1)), 1);
  list.AddTail(Block(2));
  list.AddTail(Block(3));
  ASSERT_EQ(list.GetCount(), 3);
  std::vector<int> forward, backward;
  for (int* v : list.Items<int>()) forward.push_back(*v);
  // Walks backwards through pPrev to check the links that the forward iteration does not use.
  for (CMyListNode* n = list.GetTail(); n; n = n->pPrev) backward.push_back(*static_cast<int*>(n->pData));
  EXPECT_EQ(forward, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(backward, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(list.GetHead()->pPrev, nullptr);
  EXPECT_EQ(list.GetTail()->pNext, nullptr);
}

TEST(CMyListTest, OwningListReleasesEveryItemAndIsReusable) {
  gReleased = 0;
  {
    CMyList list(kListOwnsItems, CountRelease);
    list.AddTail(Block(1));
    list.AddTail(nullptr);  // no data: nothing to release
    list.AddTail(Block(2));
    // RemoveAll releases the items and resets head, tail and count, after which the list takes new
    // items again.
    list.RemoveAll();
    EXPECT_EQ(gReleased, 2);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
    list.AddTail(Block(3));
    EXPECT_EQ(list.GetCount(), 1);
  }  // the destructor empties the list as well
  // 3 is the two released by RemoveAll plus the one added afterwards, which the destructor
  // releases.
  EXPECT_EQ(gReleased, 3);
}

TEST(CMyListTest, NonOwningListLeavesItemsAlone) {
  gReleased = 0;
  int a = 1, b = 2;
  {
    // With kListKeepsItems the release callback is never called, so stack variables can be listed.
    CMyList list(kListKeepsItems, CountRelease);
    list.AddTail(&a);
    list.AddTail(&b);
  }
  EXPECT_EQ(gReleased, 0);
  EXPECT_EQ(a + b, 3);
}

// --- the scan ---

TEST(ListDirectoryTest, ListsInTheOrderOfWindowsFileSystemsWithTheFolderFlag) {
  test::TempDir dir;
  // Four folders, each holding a file, and four plain files, all created out of order.
  for (const char* name : {"zeta", "alpha", "Mid", "beta"}) dir.Write(std::string(name) + "/f.ini", "");
  for (const char* name : {"10", "2", "A_", "AB"}) dir.Write(name, "x");
  const auto entries = ListDirectory(dir.Dir());
  ASSERT_TRUE(entries.has_value());
  std::vector<std::string> names;
  std::vector<bool> folders;
  for (const DirEntry& e : *entries) {
    names.push_back(e.name);
    folders.push_back(e.isDirectory);
  }
  // The order is that of upper-cased names compared byte by byte. 10 comes before 2 because '1' <
  // '2', AB comes before ALPHA, ALPHA comes before A_ because 'L' is below '_', and case does not
  // set Mid apart.
  EXPECT_EQ(names, (std::vector<std::string>{"10", "2", "AB", "alpha", "A_", "beta", "Mid", "zeta"}));
  EXPECT_EQ(folders, (std::vector<bool>{false, false, false, true, false, true, true, true}));
  // A missing path and a path to a plain file both give no listing rather than an empty one.
  EXPECT_FALSE(ListDirectory(dir.Dir() + "missing").has_value());
  EXPECT_FALSE(ListDirectory(dir.Path("10")).has_value());
}

TEST_F(DefinitionTest, ScanFollowsFileAndFolderNameRules) {
  WriteFile("Dev/ms/sub/x.ini", "[OPT]\nDevNo=1,2\nName=sub x\n");
  WriteFile("Dev/ms/upper/x.INI", "[OPT]\nDevNo=1,2\nName=upper\n");
  WriteFile("Dev/ms/x.inix", "[OPT]\nDevNo=1,2\nName=inix\n");
  WriteFile("Dev/ms/x.in", "[OPT]\nDevNo=1,2\nName=in\n");
  WriteFile("Dev/ms/a.ini.bak", "[OPT]\nDevNo=1,2\nName=bak\n");
  WriteFile("Dev/ms/$tmp/y.ini", "[OPT]\nDevNo=1,2\nName=dollar\n");
  WriteFile("Dev/ms/.git/z.ini", "[OPT]\nDevNo=1,2\nName=dot\n");
  // Of these files only sub/x.ini and x.inix are read. x.INI, x.in and a.ini.bak are passed over,
  // as are the $tmp and .git folders, everything found under ms is a mouse, and no box is shown.
  ScanDefinitions(dir.Dir(), list);
  std::vector<std::string> names = Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"inix", "sub x"}));
  for (const DeviceDefinition* d : list.Items()) EXPECT_EQ(d->DevType, kDevTypeMouse);
  EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(DefinitionTest, ScanReadsTheFourFoldersInOrderWithTheirTypes) {
  WriteFile("Dev/headset/h/h.ini", "[OPT]\nDevNo=1,2\nName=headset\n");
  WriteFile("Dev/fan/f/f.ini", "[OPT]\nDevNo=1,2\nName=fan\n");
  WriteFile("Dev/kb/k/k.ini", "[OPT]\nDevNo=1,2\nName=keyboard\n");
  WriteFile("Dev/ms/m/m.ini", "[OPT]\nDevNo=1,2\nName=mouse\n");
  std::vector<std::string> seen;
  // The callback gets each ini path as it is read, so seen records the reading order.
  ScanDefinitions(dir.Dir(), list, [&](const std::string& path) { seen.push_back(path); });
  // The folders are read ms, kb, fan, headset whatever order they were written in, and the
  // definitions are typed 0, 1, 2 and 4.
  EXPECT_EQ(Names(), (std::vector<std::string>{"mouse", "keyboard", "fan", "headset"}));
  std::vector<int> types;
  for (const DeviceDefinition* d : list.Items()) types.push_back(d->DevType);
  EXPECT_EQ(types, (std::vector<int>{0, 1, 2, 4}));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], dir.Dir() + "Dev" + kPathSep + "ms" + kPathSep + "m" + kPathSep + "m.ini");
  // Folder is the definition file's directory, without a trailing separator.
  EXPECT_EQ(list.Items().begin().operator*()->Folder, dir.Dir() + "Dev" + kPathSep + "ms" + kPathSep + "m");
}

TEST_F(DefinitionTest, ScanOfAMissingOrOverlongFolderReadsNothing) {
  int calls = 0;
  const auto count = [&](const std::string&) { return ++calls; };
  // A missing folder gives 1 and calls the callback for nothing.
  EXPECT_EQ(ScanIniFolder(dir.Dir() + "missing", count), 1);
  WriteFile("a.ini", "");
  // A 257-character path also gives 1 with no calls.
  EXPECT_EQ(ScanIniFolder(dir.Dir() + std::string(257 - dir.Dir().size(), 'x'), count), 1);
  EXPECT_EQ(calls, 0);
  ScanIniFolder(dir.Dir(), count);  // without a trailing separator as well
  ScanIniFolder(dir.Dir().substr(0, dir.Dir().size() - 1), count);
  // a.ini is found once through each of the two spellings of the folder.
  EXPECT_EQ(calls, 2);
}

TEST_F(DefinitionTest, DevNoGivesIdentity) {
  struct Case {
    const char* devNo;
    uint16_t vid, pid;
    uint32_t code;
    uint8_t ext0, ext1;
  };
  // The values are hex. VID keeps its low 16 bits (1258A gives 258A). Fields 3 to 6 are the
  // DevCode bytes, lowest first (1,2,3,4 gives 0x04030201), each cut to one byte (1FF gives FF),
  // and fields 7 and 8 fill DevCodeExt.
  const Case cases[] = {
      {"258A,2E", 0x258A, 0x002E, 0, 0, 0},
      {"258a,2e,1,2,3,4,5,6,7", 0x258A, 0x002E, 0x04030201, 5, 6},
      {"258A,2E,1FF,0", 0x258A, 0x002E, 0xFF, 0, 0},  // one byte each
      {"1258A,2E", 0x258A, 0x002E, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const DeviceDefinition* d = Read(ReadMouseIni, std::string("[OPT]\nDevNo=") + c.devNo + "\n");
    ASSERT_NE(d, nullptr) << c.devNo;
    EXPECT_EQ(d->VID, c.vid) << c.devNo;
    EXPECT_EQ(d->PID, c.pid) << c.devNo;
    EXPECT_EQ(d->DevCodeValue(), c.code) << c.devNo;
    EXPECT_EQ(d->DevCodeExt[0], c.ext0) << c.devNo;
    EXPECT_EQ(d->DevCodeExt[1], c.ext1) << c.devNo;
  }
  EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(DefinitionTest, MissingVidOrPidWarnsAndStillAddsTheDefinition) {
  // No DevNo, no PID, a zero VID and unreadable hex each raise the warning box, but the definition
  // is still added and the reader returns 1.
  for (const char* body : {"[OPT]\nName=n\n", "[OPT]\nDevNo=258A\n", "[OPT]\nDevNo=0,2E\n", "[OPT]\nDevNo=zz\n"}) {
    ui.Clear();
    const std::string path = WriteFile("d.ini", body);
    const int before = list.GetCount();
    EXPECT_EQ(ReadMouseIni(path, list), 1);
    EXPECT_EQ(list.GetCount(), before + 1) << body;
    ASSERT_EQ(ui.Calls().size(), 1u) << body;
    EXPECT_EQ(ui.Calls()[0].text, "Unassigned VID or PID for ini: " + path);
    EXPECT_EQ(ui.Calls()[0].caption, "Warning");
    EXPECT_EQ(ui.Calls()[0].style, kMbOk);
  }
}

TEST_F(DefinitionTest, OnlyShowKeepsMatchingNamesWithoutRegardToCase) {
  gVar.OnlyShow = "mouse a";
  EXPECT_NE(Read(ReadMouseIni, "[OPT]\nDevNo=1,2\nName=MOUSE A\n"), nullptr);
  // The file whose name does not match is skipped, yet the reader returns 1 as for a file it
  // reads.
  EXPECT_EQ(ReadMouseIni(WriteFile("b.ini", "[OPT]\nName=Mouse B\n"), list), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"MOUSE A"});
  EXPECT_TRUE(ui.Boxes().empty());  // the skipped file shows nothing, not even the missing VID
}

TEST_F(DefinitionTest, NameAndUsbStringKeepTwentyNineCharacters) {
  const std::string longName(40, 'n');
  const DeviceDefinition* d =
      Read(ReadMouseIni, "[OPT]\nDevNo=1,2\nName=" + longName + "\nUSBString=" + longName + "\n");
  // 40 characters are cut to 29 in both fields.
  EXPECT_EQ(d->Name, std::string(29, 'n'));
  EXPECT_EQ(d->USBString, std::string(29, 'n'));
}

TEST_F(DefinitionTest, SyncKeys) {
  struct Case {
    const char* keys;
    std::vector<int> mode, speed, light;
  };
  // With no keys the tables default to mode 0,0,0,0 and to speed and light 0,1,2. Given values
  // fill the table from the front with zeros after them, values past the table are dropped, and an
  // empty or unreadable list keeps the default.
  const Case cases[] = {
      {"", {0, 0, 0, 0}, {0, 1, 2}, {0, 1, 2}},
      {"SyncMode=2,1\nSyncSpeed=2\nSyncLight=\n", {2, 1, 0, 0}, {2, 0, 0}, {0, 1, 2}},
      {"SyncMode=1,2,3,4,5\nSyncSpeed=x\nSyncLight=2,1,0,1\n", {1, 2, 3, 4}, {0, 1, 2}, {2, 1, 0}},
  };
  for (const Case& c : cases) {
    const DeviceDefinition* d = Read(ReadMouseIni, std::string("[OPT]\nDevNo=1,2\n") + c.keys);
    const DeviceCapsHeader& h = d->pCaps->header;
    EXPECT_EQ(std::vector<int>(h.SyncMode, h.SyncMode + 4), c.mode) << c.keys;
    // The fourth speed slot stays 0 in every case.
    EXPECT_EQ(std::vector<int>(h.SyncSpeed, h.SyncSpeed + 4), (std::vector<int>{c.speed[0], c.speed[1], c.speed[2], 0}))
        << c.keys;
    EXPECT_EQ(std::vector<int>(h.SyncLight, h.SyncLight + 3), c.light) << c.keys;
  }
}

// DevFlag 17: JX family variant 1, which has no built-in effect table.
constexpr const char* kNoDefaults = "[OPT]\nDevNo=1,2\nDevFlag=17\n";

TEST_F(DefinitionTest, LedOptFillsTheEntryAtItsPosition) {
  // The fields are effect code, value 2, default speed, default light, option A, option B and
  // colour count, then the colours as R,G,B triples; all are hex, so 80 is 0x80.
  const MouseCaps& m = ReadMouse(std::string(kNoDefaults) + "LedOpt1=3,0,80,80,80,80,80\n");
  const LedEffectDef& e = m.effects[0];
  EXPECT_EQ(e.present, 1);
  EXPECT_EQ(e.effectCode, 3);
  EXPECT_EQ(e.defSpeed, 0x80);
  EXPECT_EQ(e.defLight, 0x80);
  EXPECT_EQ(e.optionA, 0x80);
  EXPECT_EQ(e.optionB, 0x80);
  EXPECT_EQ(e.colorCount, 0);  // 0x80 is stored as 0
  for (uint32_t c : e.colors) EXPECT_EQ(c, 0u);
  EXPECT_EQ(m.EffectNum, 1);
}

TEST_F(DefinitionTest, LedOptWorkBufferCarriesOverBetweenKeys) {
  // The LedOpt keys are parsed into one work buffer that is not cleared between keys. A short key
  // changes only its leading fields, and the rest keeps what the previous key left.
  const MouseCaps& m = ReadMouse(std::string(kNoDefaults) +
                                 "LedOpt1=5\n"
                                 "LedOpt2=1,2,3,4,5,6,2,FF,0,0,0,FF,0,10,20,30\n"
                                 "LedOpt3=7,8\n"
                                 "LedOpt4=9,9,9,9,9,9,9,0,0,FF\n"
                                 "LedOpt6=zz\n");
  // The first key of a file takes zeros.
  EXPECT_EQ(m.effects[0].effectCode, 5);
  EXPECT_EQ(m.effects[0].value2, 0);
  EXPECT_EQ(m.effects[0].colorCount, 0);
  // A full key: value 2 into int 1, colours three values each.
  const LedEffectDef& full = m.effects[1];
  EXPECT_EQ(full.effectCode, 1);
  EXPECT_EQ(full.value2, 2);
  EXPECT_EQ(full.colorCount, 2);
  EXPECT_EQ(full.colors[0], Rgb(0xFF, 0, 0));
  EXPECT_EQ(full.colors[1], Rgb(0, 0xFF, 0));
  // The third colour is read from the key although colorCount is 2.
  EXPECT_EQ(full.colors[2], Rgb(0x10, 0x20, 0x30));
  // Two values: the rest from the previous key, colours not taken.
  const LedEffectDef& shortKey = m.effects[2];
  EXPECT_EQ(shortKey.effectCode, 7);
  EXPECT_EQ(shortKey.value2, 8);
  EXPECT_EQ(shortKey.defSpeed, 3);
  EXPECT_EQ(shortKey.optionB, 6);
  EXPECT_EQ(shortKey.colorCount, 2);
  EXPECT_EQ(shortKey.colors[0], 0u);
  // Ten values: the first colour is new, the others are the leftovers of LedOpt2.
  const LedEffectDef& oneColour = m.effects[3];
  EXPECT_EQ(oneColour.colors[0], Rgb(0, 0, 0xFF));
  EXPECT_EQ(oneColour.colors[1], Rgb(0, 0xFF, 0));
  EXPECT_EQ(oneColour.colors[2], Rgb(0x10, 0x20, 0x30));
  EXPECT_EQ(m.effects[4].present, 0);
  EXPECT_EQ(m.effects[5].present, 0);  // a key without a value is skipped
  // Counts the four filled entries; LedOpt5 is absent and LedOpt6 cannot be read.
  EXPECT_EQ(m.EffectNum, 4);
}

TEST_F(DefinitionTest, EffectNumKeyWinsOverTheCountAndStaysInsideTheTable) {
  EXPECT_EQ(ReadMouse(std::string(kNoDefaults) + "EffectNum=2\nLedOpt1=1\nLedOpt2=2\nLedOpt3=3\n").EffectNum, 2);
  // An EffectNum above the table is cut to 30, the table's size.
  EXPECT_EQ(ReadMouse(std::string(kNoDefaults) + "EffectNum=99\n").EffectNum, 30);
  // The count is of filled entries, not the highest index: LedOpt30 alone gives 1.
  EXPECT_EQ(ReadMouse(std::string(kNoDefaults) + "LedOpt30=1\n").EffectNum, 1);
}

TEST_F(DefinitionTest, SpeedAndLightLevels) {
  // JX family without levels: three speed and four brightness levels.
  const MouseCaps& jx = ReadMouse("[OPT]\nDevNo=1,2\nDevFlag=2\n");
  EXPECT_EQ(jx.SpeedNum, 3);
  EXPECT_EQ(std::vector<int>(jx.SpeedUI, jx.SpeedUI + 4), (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(std::vector<int>(jx.SpeedHW, jx.SpeedHW + 4), (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(jx.LightNum, 4);
  EXPECT_EQ(std::vector<int>(jx.LightUI, jx.LightUI + 4), (std::vector<int>{25, 50, 75, 100}));
  EXPECT_EQ(std::vector<int>(jx.LightHW, jx.LightHW + 4), (std::vector<int>{1, 2, 3, 4}));
  // Outside the JX family nothing is made up.
  const MouseCaps& other = ReadMouse("[OPT]\nDevNo=1,2\nDevFlag=1114112\n");
  // A DevFlag outside the JX family leaves both counts at 0.
  EXPECT_EQ(other.SpeedNum, 0);
  EXPECT_EQ(other.LightNum, 0);
  // Given levels; a count beyond the lists is cut to their size, values beyond it are not read.
  const MouseCaps& given = ReadMouse(
      "[OPT]\nDevNo=1,2\nDevFlag=2\nSpeedNum=2\nSpeedUI=1,5\nSpeedHW=10,50\n"
      "LightNum=40\nLightUI=1,2,3,4,5,6,7,8,9,10,11,12,13,14\n");
  EXPECT_EQ(given.SpeedNum, 2);
  EXPECT_EQ(given.SpeedHW[1], 50);
  // LightNum 40 ends at 12 although fourteen LightUI values are given, so LightUI[11] is the last
  // value kept.
  EXPECT_EQ(given.LightNum, 12);
  EXPECT_EQ(given.LightUI[11], 12);
  EXPECT_EQ(given.LightHW[0], 0);  // missing list stays zero
}

}  // namespace
}  // namespace vundro
