// Our INI reader against the system's private-profile functions on the same files.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "base/ini_file.h"
#include "platform/win32/wide.h"
#include "unit/test_support.h"

namespace vundro {
namespace {

struct Fixture {
  const char* name;
  std::string content;
};

// Each fixture is written to its own file named after it, so a failure message's fixture name also
// identifies the file the two readers disagreed on.
const Fixture kFixtures[] = {
    {"blanks", "[OPT]\n  Title  =   Vundro Sync   \n\tTabbed\t=\tv\t\nKey With Space = x y \n"},
    {"quotes",
     "[OPT]\nq1=\"quoted\"\nq2='single'\nq3=\"open\nq4=\"\nq5=\"\"\nq6=\"a'\nq7= \" padded \" \nq8=\"abcdefghij\"\n"},
    {"duplicates", "[OPT]\nk=first\nK=second\n[Other]\nk=o\n[opt]\nk=third\nonly=second section\n"},
    {"case", "[Opt]\nMiXeD=1\nTitle=Case\n"},
    {"comments", "; leading comment\n[OPT]\n;k=commented\n# hash=2\nk=1\n  ; indented=3\n"},
    {"before", "early=1\nTitle=top\n[OPT]\nlate=2\n"},
    {"nonewline", "[OPT]\nTitle=last line"},
    {"crlf", "[OPT]\r\nTitle=crlf\r\nNum=12\r\n"},
    {"long", "[OPT]\nTitle=" + std::string(300, 'L') + "\nQuotedLong=\"" + std::string(300, 'Q') + "\"\n"},
    {"ints",
     "[OPT]\na=12abc\nb=-5\nc= "
     "7\nd=0x10\ne=\nf=abc\ng=0X10\nh=\"42\"\ni=4294967295\nj=+3\nk=99999999999\nl=0b101\nm=0o17\nn=  -0x1f\n"},
    {"odd", "[OPT]\n=novalue\nnoequals\n[]\nempty=section\n[  Spaced  ]\ns=1\n[broken\nb=2\n"},
    {"utf8bom", "\xEF\xBB\xBF[OPT]\nTitle=K\xC3\xA4se\n"},
};

// Keys from every fixture are tried against every file, so most lookups miss and compare the
// default path too; "b" is listed twice.
const char* kKeys[] = {"Title",      "Tabbed", "Key With Space",
                       "q1",         "q2",     "q3",
                       "q4",         "q5",     "q6",
                       "q7",         "q8",     "k",
                       "K",          "only",   "mixed",
                       "early",      "late",   "Num",
                       "QuotedLong", "a",      "b",
                       "c",          "d",      "e",
                       "f",          "g",      "h",
                       "i",          "j",      "l",
                       "m",          "n",      "noequals",
                       "",           "s",      "b",
                       "missing",    ";k",     "# hash",
                       "; indented", "empty"};
// Lower-case, padded, empty and unclosed section names are looked up so that both readers' case
// and blank handling are compared, whatever the result.
const char* kSections[] = {"OPT", "opt", " OPT ", "Other", "Spaced", "  Spaced  ", "", "broken", "Missing"};
// Small sizes make both readers truncate; 260 holds every value except the 300-character ones in
// the "long" fixture.
const size_t kBuffers[] = {1, 2, 4, 7, 11, 12, 50, 260};

TEST(IniCompare, StringsMatchGetPrivateProfileStringW) {
  test::TempDir dir;
  for (const auto& fx : kFixtures) {
    const std::string path = dir.Write(std::string(fx.name) + ".ini", fx.content);
    const std::wstring wpath = Widen(path);
    const IniFile ini = IniFile::Load(path);
    for (const char* section : kSections) {
      for (const char* key : kKeys) {
        if (!*key || !*section) continue;  // empty names enumerate in the system functions
        for (size_t buf : kBuffers) {
          // The buffer is zero-filled, so a call that copies nothing still leaves an empty string.
          std::wstring out(buf, L'\0');
          GetPrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(), L"dflt", out.data(),
                                   static_cast<DWORD>(buf), wpath.c_str());
          // The system writes a terminated string inside the fixed buffer; cutting at the first
          // zero keeps only the returned text before narrowing.
          out.resize(wcslen(out.c_str()));
          // GetString receives the same buffer size so that its truncation can match the system's.
          EXPECT_EQ(ini.GetString(section, key, "dflt", buf), Narrow(out))
              << fx.name << " [" << section << "] " << key << " buffer " << buf;
        }
        // The unsigned result is cast to int so that negative values such as b=-5 compare equal;
        // 77 marks a missing key.
        const int expected =
            static_cast<int>(GetPrivateProfileIntW(Widen(section).c_str(), Widen(key).c_str(), 77, wpath.c_str()));
        EXPECT_EQ(ini.GetInt(section, key, 77), expected) << fx.name << " [" << section << "] " << key;
      }
    }
  }
}

TEST(IniCompare, Utf16FileWithBom) {
  test::TempDir dir;
  std::string bytes = "\xFF\xFE";
  // Each ASCII character followed by a zero byte forms one little-endian UTF-16 unit after the two
  // mark bytes.
  for (char c : std::string("[OPT]\r\nTitle=Wide Title\r\nNum=0x20\r\n")) bytes += std::string{c, '\0'};
  const std::string path = dir.Write("wide.ini", bytes);
  wchar_t out[64] = {};
  GetPrivateProfileStringW(L"OPT", L"Title", L"", out, 64, Widen(path).c_str());
  const IniFile ini = IniFile::Load(path);
  EXPECT_EQ(ini.GetString("OPT", "Title", "", 64), Narrow(out));
  EXPECT_EQ(ini.GetInt("OPT", "Num", 0),
            static_cast<int>(GetPrivateProfileIntW(L"OPT", L"Num", 0, Widen(path).c_str())));
}

// UTF-8 text in the given code page, for files written the way a localised editor saves them.
std::string InCodePage(UINT codePage, const std::string& utf8) {
  // The text is widened from UTF-8 first, then converted into the requested code page.
  const std::wstring wide = Widen(utf8);
  // The first call, with a null buffer, only returns the byte count needed; if conversion fails n
  // is 0 and the result stays empty.
  const int n =
      WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// A file without byte order mark on a system whose ANSI code page is not Windows-1252: the
// ctest entry win32_ansi_1251 runs this with a Russian locale (code page 1251).
TEST(IniCompareAnsi, CyrillicFileReadsAsTheSystemReadsIt) {
  // When the variable is set, the run must already have that code page, so a wrong locale fails
  // the test instead of skipping it.
  if (const char* expected = std::getenv("VUNDRO_TEST_ACP")) {
    ASSERT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)))
        << "the locale for this code page is missing (scripts/setup generates ru_RU.UTF-8)";
  } else if (GetACP() != 1251) {
    GTEST_SKIP() << "needs ANSI code page 1251: ctest -R win32_ansi_1251";
  }
  struct Entry {
    const char* key;
    std::string value;
  };
  const Entry entries[] = {
      {"Title", "Синхронизация подсветки №1 — Вундро"},
      {"FontName", "Шрифт Ёлка"},
      {"OnlyShow", "Мышь Глайд"},
      {"Name", "\"Мышь Глайд\""},
      {"Lang1", "Русский ru"},
  };
  std::string content = "[OPT]\r\n";
  for (const Entry& e : entries) content += std::string(e.key) + "=" + e.value + "\r\n";
  content += "[Устройство]\r\nName=Лампа\r\n";
  const std::string bytes = InCodePage(1251, content);
  // If the converted bytes were valid UTF-8, the reader could decode them as UTF-8 and the ANSI
  // path would go untested.
  ASSERT_FALSE(IsValidUtf8(bytes));

  test::TempDir dir;
  const std::string path = dir.Write("cyrillic.ini", bytes);
  const IniFile ini = IniFile::Load(path);
  EXPECT_EQ(ini.GetString("OPT", "Title", "", 260), entries[0].value);
  // The file holds the value in double quotes; the reader is expected to return it without them.
  EXPECT_EQ(ini.GetString("OPT", "Name", "", 30), "Мышь Глайд");
  EXPECT_EQ(ini.GetString("Устройство", "Name", "", 30), "Лампа");
  // The Cyrillic section name checks that section names, and not only values, are matched in the
  // file's code page.
  const std::pair<const char*, const char*> lookups[] = {{"OPT", "Title"}, {"OPT", "FontName"}, {"OPT", "OnlyShow"},
                                                         {"OPT", "Name"},  {"OPT", "Lang1"},    {"Устройство", "Name"}};
  for (const auto& [section, key] : lookups) {
    for (size_t buf : {2, 5, 11, 30, 50, 260}) {
      std::wstring out(buf, L'\0');
      GetPrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(), L"", out.data(), static_cast<DWORD>(buf),
                               Widen(path).c_str());
      out.resize(wcslen(out.c_str()));
      EXPECT_EQ(ini.GetString(section, key, "", buf), Narrow(out))
          << "[" << section << "] " << key << " buffer " << buf;
    }
  }
}

}  // namespace
}  // namespace vundro
