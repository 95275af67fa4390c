/*
 * Tests IniFile, which parses INI text and answers lookups: GetString with a default and a buffer
 * size in characters that leaves room for a terminator, and GetInt with a default. Parse reads
 * text held in memory, and Load reads a file, which brings in encodings, a size limit and missing
 * files. The captured log shows what Load reports.
 */
#include "base/ini_file.h"

#include <gtest/gtest.h>

#include "log_capture.h"
#include "test_support.h"

namespace vundro {
namespace {

TEST(IniFile, LookupFollowsTheSystemRules) {
  const IniFile ini = IniFile::Parse(
      "top=before any section\n"
      "[OPT]\n"
      "  Title  =  Vundro Sync  \n"
      "quoted=\"with quotes\"\n"
      "single='x'\n"
      "lonequote=\"\n"
      "mixed=\"a'\n"
      "empty=\n"
      "noequals\n"
      ";comment=1\n"
      "dup=first\n"
      "DUP=second\n"
      "[opt]\n"
      "later=in the second OPT\n"
      "[ Other ]\n"
      "k=v");
  // Sections and keys match ignoring case and outer blanks. One matching pair of quotes is
  // removed, while a lone or mismatched quote stays. A line without = gives nothing, and a ; line
  // still counts as a key here. The first of duplicate keys wins, and keys before any section
  // belong to none.
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"OPT", "Title", "Vundro Sync"},
      {"opt", "TITLE", "Vundro Sync"},
      {" OPT ", " Title ", "Vundro Sync"},
      {"OPT", "quoted", "with quotes"},
      {"OPT", "single", "x"},
      {"OPT", "lonequote", "\""},
      {"OPT", "mixed", "\"a'"},
      {"OPT", "empty", ""},
      {"OPT", "noequals", "DEF"},
      {"OPT", ";comment", "1"},
      {"OPT", "dup", "first"},
      {"OPT", "later", "DEF"},  // only the first section of a name is searched
      {"OPT", "top", "DEF"},
      {"Other", "k", "v"},  // blanks inside the brackets do not count
      {" Other ", "k", "v"},
      {"Missing", "k", "DEF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ini.GetString(c.section, c.key, "DEF", 260), c.expected) << c.section << "/" << c.key;
}

TEST(IniFile, ValuesAreCutToTheBuffer) {
  const IniFile ini = IniFile::Parse("[S]\nlong=abcdefgh\nq=\"abcdef\"\n");
  // A buffer of 4 holds three characters and the terminator; a buffer of 1 holds only the
  // terminator.
  EXPECT_EQ(ini.GetString("S", "long", "", 4), "abc");
  EXPECT_EQ(ini.GetString("S", "long", "", 1), "");
  EXPECT_EQ(ini.GetString("S", "q", "", 100), "abcdef");
  // The quotes are dropped before cutting, so the six quoted letters are cut to abc.
  EXPECT_EQ(ini.GetString("S", "q", "", 4), "abc");
  // The closing quote only goes when the buffer held the quoted text.
  EXPECT_EQ(ini.GetString("S", "q", "", 7), "abcde");
  // Trailing blanks of the default are removed.
  EXPECT_EQ(ini.GetString("S", "missing", "def   ", 100), "def");
}

TEST(IniFile, IntegersParseLikeTheSystem) {
  // Leading digits are read up to the first other character. A sign or a leading blank is allowed,
  // 0x marks hex but 0X does not, and quotes are removed. 4294967295 wraps to -1.
  const IniFile ini =
      IniFile::Parse("[S]\na=12abc\nb=-5\nc= 7\nd=0x10\ne=\nf=abc\ng=0X10\nh=\"42\"\ni=4294967295\nj=+3\n");
  EXPECT_EQ(ini.GetInt("S", "a", 9), 12);
  EXPECT_EQ(ini.GetInt("S", "b", 9), -5);
  EXPECT_EQ(ini.GetInt("S", "c", 9), 7);
  EXPECT_EQ(ini.GetInt("S", "d", 9), 16);
  EXPECT_EQ(ini.GetInt("S", "e", 9), 9);
  // A value with no digits gives 0; only an empty or missing value gives the default.
  EXPECT_EQ(ini.GetInt("S", "f", 9), 0);
  EXPECT_EQ(ini.GetInt("S", "g", 9), 0);
  EXPECT_EQ(ini.GetInt("S", "h", 9), 42);
  EXPECT_EQ(ini.GetInt("S", "i", 9), -1);
  EXPECT_EQ(ini.GetInt("S", "j", 9), 3);
  EXPECT_EQ(ini.GetInt("S", "none", 9), 9);
}

TEST(IniFile, ReadsEveryEncodingAndLineEnd) {
  // Lines end in CRLF here.
  const std::string utf8 = "[S]\r\nname=K\xC3\xA4se\r\n";
  EXPECT_EQ(IniFile::Parse(utf8).GetString("S", "name", "", 50), "K\xC3\xA4se");
  // A leading UTF-8 byte order mark is skipped.
  EXPECT_EQ(IniFile::Parse("\xEF\xBB\xBF" + utf8).GetString("S", "name", "", 50), "K\xC3\xA4se");
  // Windows-1252 bytes that are not valid UTF-8.
  EXPECT_EQ(IniFile::Parse("[S]\nname=K\xE4se").GetString("S", "name", "", 50), "K\xC3\xA4se");
  // UTF-16 little-endian: the FF FE mark, then each ASCII byte followed by a zero byte.
  std::string le = "\xFF\xFE";
  for (char c : std::string("[S]\nname=ok\n")) le += std::string{c, '\0'};
  EXPECT_EQ(IniFile::Parse(le).GetString("S", "name", "", 50), "ok");
  // Old Mac line ends, and no final newline.
  EXPECT_EQ(IniFile::Parse("[S]\rname=mac\rother=1").GetString("S", "other", "", 50), "1");
}

// A UTF-16 file cut in the middle of a unit: the whole units are read, the odd byte is dropped.
TEST(IniFile, Utf16OfOddLength) {
  for (bool bigEndian : {false, true}) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : std::string("[OPT]\r\nTitle=Vundro\r\nSize=12"))
      bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    // Adds one odd byte, which is dropped, so Size stays 12.
    bytes += bigEndian ? '\0' : '3';
    ASSERT_EQ(bytes.size() % 2, 1u);
    test::TempDir dir;
    const IniFile ini = IniFile::Load(dir.Write("odd.ini", bytes));
    EXPECT_EQ(ini.GetString("OPT", "Title", "", 50), "Vundro") << bigEndian;
    EXPECT_EQ(ini.GetInt("OPT", "Size", 0), 12) << bigEndian;
    // Only the byte order mark and one more byte.
    EXPECT_EQ(IniFile::Parse(bytes.substr(0, 3)).GetString("OPT", "Title", "d", 50), "d");
  }
}

// A file past the size limit is not read: every key takes its default, and the log says why.
TEST(IniFile, FilesPastTheSizeLimitAreNotRead) {
  test::TempDir dir;
  test::LogCapture log;
  std::string bytes = "[OPT]\r\nTitle=Vundro\r\n;";
  // Pads with x to exactly kMaxIniFileBytes; the trailing ; makes the padding a comment line.
  bytes.resize(kMaxIniFileBytes, 'x');
  const IniFile atLimit = IniFile::Load(dir.Write("limit.ini", bytes));
  EXPECT_EQ(atLimit.GetString("OPT", "Title", "d", 50), "Vundro");
  EXPECT_TRUE(log.lines().empty());

  // One byte over the limit.
  const std::string path = dir.Write("big.ini", bytes + "x");
  const IniFile big = IniFile::Load(path);
  // Exists stays true for a file too large to read; only its content is ignored.
  EXPECT_TRUE(big.Exists());
  EXPECT_EQ(big.GetString("OPT", "Title", "d", 50), "d");
  EXPECT_EQ(big.GetInt("OPT", "Title", 7), 7);
  EXPECT_TRUE(big.Keys("OPT").empty());
  EXPECT_EQ(log.lines(), std::vector<std::string>{path + " is larger than 16777216 bytes, not read"});
}

TEST(IniFile, SurvivesHostileInput) {
  std::string binary;
  // 100000 bytes from multiplying by 7919 and keeping the low byte; no OPT section comes out of
  // them.
  for (int i = 0; i < 100000; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  const IniFile bin = IniFile::Parse(binary);
  EXPECT_EQ(bin.GetString("OPT", "Title", "d", 50), "d");
  const std::string longValue(10000, 'x');
  const IniFile longLine = IniFile::Parse("[OPT]\nTitle=" + longValue + "\n");
  // A 10000-character value is cut to the 49 characters that a 50-character buffer holds.
  EXPECT_EQ(longLine.GetString("OPT", "Title", "", 50), std::string(49, 'x'));
  EXPECT_FALSE(IniFile::Load("/nonexistent/folder/cfg.ini").Exists());
}

}  // namespace
}  // namespace vundro
