// What the window keeps in options.ini besides the switches: the colour chooser's custom colours
// and the window's place, each section written without touching the others; and where a kept
// place lands on the monitors there are now.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/user_options.h"
#include "log_capture.h"
#include "platform/system.h"
#include "test_support.h"

namespace vundro::test {
namespace {

TEST(WindowMemoryTest, EachSectionIsWrittenWithoutLosingTheOthers) {
  TempDir dir;
  LogCapture log;
  // A file as an older program or a hand left it: a section of someone else's, a comment.
  dir.Write(kOptionsFileName, "; kept\r\n[Other]\r\nKey=1\r\n[Options]\r\nRestoreAfterSleep=1\r\nApplyOnArrival=1");
  ASSERT_TRUE(SaveCustomColours(dir.Dir(), {0x563412, 0xFFFFFF, 0}));
  ASSERT_TRUE(SaveWindowPosition(dir.Dir(), {-1200, 35}));
  UserOptions options = LoadUserOptions(dir.Dir());
  EXPECT_TRUE(options.restoreAfterSleep);
  EXPECT_TRUE(options.applyOnArrival);
  options.applyOnArrival = false;
  ASSERT_TRUE(SaveUserOptions(dir.Dir(), options));

  EXPECT_EQ(LoadCustomColours(dir.Dir()), (std::vector<uint32_t>{0x563412, 0xFFFFFF, 0}));
  EXPECT_EQ(LoadWindowPosition(dir.Dir()), (Point32{-1200, 35}));
  options = LoadUserOptions(dir.Dir());
  EXPECT_TRUE(options.restoreAfterSleep);
  EXPECT_FALSE(options.applyOnArrival);
  const std::string text = ReadFileBytes(dir.Path(kOptionsFileName)).value_or("");
  EXPECT_NE(text.find("; kept\r\n[Other]\r\nKey=1\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Custom1=18,52,86\r\n"), std::string::npos) << text;  // red, green, blue as in cfg.ini
  // Each section once.
  EXPECT_EQ(text.find("[Options]"), text.rfind("[Options]"));
  EXPECT_EQ(text.find("[Colours]"), text.rfind("[Colours]"));
  EXPECT_EQ(text.find("[Window]"), text.rfind("[Window]"));
  // An unwritable folder keeps what was there.
  EXPECT_FALSE(SaveWindowPosition(dir.Dir() + "missing" + kPathSep, {1, 1}));
  EXPECT_EQ(LoadWindowPosition(dir.Dir()), (Point32{-1200, 35}));
}

// Files an editor saved another way: every save finds the sections the reader finds, so it
// replaces them instead of adding a second one the reader never sees, and no other setting goes.
TEST(WindowMemoryTest, SavesFindTheSectionsTheReaderFindsInAnyEncodingAndLineEnd) {
  const auto utf16 = [](const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
  };
  const std::string body = "[Options]\r\nRestoreAfterSleep=1\r\n[Window]\r\nX=5\r\nY=6\r\n";
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + body},
      {"UTF-16 with a byte order mark", utf16(body)},
      {"a header after a vertical tab", "\v[Options]\r\nRestoreAfterSleep=1\r\n[Window]\r\nX=5\r\nY=6\r\n"},
      {"a header after a form feed", "\f[Options]\r\nRestoreAfterSleep=1\r\n"},
      {"CR alone ends the lines", "[Options]\rRestoreAfterSleep=1\r[Window]\rX=5\rY=6\r"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    LogCapture log;
    dir.Write(kOptionsFileName, c.file);
    ASSERT_TRUE(LoadUserOptions(dir.Dir()).restoreAfterSleep) << c.what;
    EXPECT_TRUE(SaveCustomColours(dir.Dir(), {0x010203})) << c.what;
    EXPECT_TRUE(SaveWindowPosition(dir.Dir(), {40, 50})) << c.what;
    UserOptions options = LoadUserOptions(dir.Dir());
    EXPECT_TRUE(options.restoreAfterSleep) << c.what << " lost RestoreAfterSleep";
    options.darkWhenLocked = true;
    EXPECT_TRUE(SaveUserOptions(dir.Dir(), options)) << c.what;
    options = LoadUserOptions(dir.Dir());
    EXPECT_TRUE(options.restoreAfterSleep && options.darkWhenLocked) << c.what;
    EXPECT_EQ(LoadWindowPosition(dir.Dir()), (Point32{40, 50})) << c.what;
    EXPECT_EQ(LoadCustomColours(dir.Dir()), (std::vector<uint32_t>{0x010203})) << c.what;
    const std::string text = ReadFileBytes(dir.Path(kOptionsFileName)).value_or("");
    for (const char* section : {"[Options]", "[Window]", "[Colours]"})
      EXPECT_EQ(text.find(section), text.rfind(section)) << c.what << ": " << section << " twice in\n" << text;
  }
}

// An options.ini that is there but cannot be read is no empty file: nothing is written over it.
TEST(WindowMemoryTest, AFileThatCannotBeReadIsNotWrittenOver) {
  TempDir dir;
  LogCapture log;
  ASSERT_TRUE(CreateDir(dir.Path(kOptionsFileName)));  // there, and no file to read
  EXPECT_FALSE(SaveWindowPosition(dir.Dir(), {1, 2}));
  EXPECT_FALSE(SaveUserOptions(dir.Dir(), UserOptions{}));
  EXPECT_TRUE(FileExists(dir.Path(kOptionsFileName)));
  EXPECT_EQ(log.Count(std::string("Save ") + kOptionsFileName + " skipped: the file cannot be read, err="), 2);
}

TEST(WindowMemoryTest, DamagedEntriesAreLeftOut) {
  TempDir dir;
  dir.Write(kOptionsFileName,
            "[Colours]\nCustom1=1,2,3\nCustom2=256,0,0\nCustom3=1,2\nCustom4=0x10,0,0\nCustom5= 4 , 5 , 6 \n"
            "Custom6=1,2,3,4\nCustom17=9,9,9\n[Window]\nX=12abc\nY=40\n");
  EXPECT_EQ(LoadCustomColours(dir.Dir()), (std::vector<uint32_t>{0x030201, 0x060504}));
  EXPECT_EQ(LoadWindowPosition(dir.Dir()), std::nullopt);
  for (const char* window : {"[Window]\nX=99999999999\nY=0\n", "[Window]\nX=-\nY=0\n", "[Window]\nY=5\n"}) {
    dir.Write(kOptionsFileName, window);
    EXPECT_EQ(LoadWindowPosition(dir.Dir()), std::nullopt) << window;
  }
  EXPECT_TRUE(LoadCustomColours(dir.Dir() + "none" + kPathSep).empty());
}

TEST(WindowMemoryTest, TheRecentColourComesFirstOnceAndTheListKeepsSixteen) {
  std::vector<uint32_t> full;
  for (uint32_t i = 0; i < kCustomColourSlots; ++i) full.push_back(i);
  EXPECT_EQ(WithRecentColour({}, 0x12345678), (std::vector<uint32_t>{0x345678}));
  EXPECT_EQ(WithRecentColour({1, 2, 3}, 2), (std::vector<uint32_t>{2, 1, 3}));
  const std::vector<uint32_t> added = WithRecentColour(full, 99);
  ASSERT_EQ(added.size(), kCustomColourSlots);
  EXPECT_EQ(added.front(), 99u);
  EXPECT_EQ(added.back(), 14u);
}

TEST(WindowMemoryTest, AKeptPlaceLandsWhollyOnAMonitor) {
  // A 1920 x 1040 work area (taskbar below) and a second monitor to its left, 1280 x 1024 lower down.
  const std::vector<Rect32> two{{0, 0, 1920, 1040}, {-1280, 200, 0, 1224}};
  struct Case {
    const char* what;
    Point32 kept;
    std::vector<Rect32> areas;
    std::optional<Point32> placed;
  };
  const Case cases[] = {
      {"inside stays", {100, 120}, two, Point32{100, 120}},
      {"on the second monitor stays", {-1200, 300}, two, Point32{-1200, 300}},
      {"past the right edge comes in", {1500, 100}, two, Point32{1920 - 1010, 100}},
      {"under the taskbar comes up", {300, 900}, two, Point32{300, 1040 - 650}},
      {"across both goes to the larger part", {-300, 300}, two, Point32{0, 300}},
      {"mostly on the left one goes there", {-900, 300}, two, Point32{-1010, 300}},
      {"above the left one comes down", {-1200, 0}, two, Point32{-1200, 200}},
      {"off every monitor goes to the nearest", {5000, 5000}, two, Point32{1920 - 1010, 1040 - 650}},
      {"a monitor that is gone", {-3000, 400}, two, Point32{-1280, 400}},
      {"far out of range", {INT32_MAX - 5, INT32_MIN + 5}, two, Point32{1920 - 1010, 0}},
      {"a window larger than the area keeps its top left inside", {50, 50}, {{0, 0, 800, 600}}, Point32{0, 0}},
      {"no monitor", {10, 10}, {}, std::nullopt},
      // Mostly on an 800 x 600 monitor beside a large one: the large one holds it whole.
      {"a small monitor gives way to one that holds it",
       {-700, 100},
       {{-800, 0, 0, 600}, {0, 0, 1920, 1040}},
       Point32{0, 100}},
      {"off every monitor goes to the nearest that holds it",
       {-2000, 100},
       {{-800, 0, 0, 600}, {0, 0, 1920, 1040}},
       Point32{0, 100}},
  };
  for (const Case& c : cases) EXPECT_EQ(PlaceOnWorkAreas(c.kept, 1010, 650, c.areas), c.placed) << c.what;
}

}  // namespace
}  // namespace vundro::test
