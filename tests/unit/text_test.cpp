#include "platform/text.h"
#include "platform/fit_text.h"

#include <gtest/gtest.h>

namespace vundro {
namespace {

TEST(Text, RoundTripsAndTruncation) {
  const std::string s = "K\xC3\xA4se \xF0\x9F\x98\x80!";  // accented letter and a character outside the BMP
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s);
  EXPECT_EQ(Utf8ToUtf16(s).size(), 8u);
  EXPECT_EQ(TruncateUtf16Units(s, 6), "K\xC3\xA4se ");  // never splits the surrogate pair
  EXPECT_EQ(TruncateUtf16Units(s, 7), "K\xC3\xA4se \xF0\x9F\x98\x80");
  EXPECT_EQ(TruncateUtf16Units(s, 8), s);
  EXPECT_FALSE(IsValidUtf8("\xC3"));
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // encoded surrogate
  EXPECT_EQ(Cp1252ToUtf8("\x80\xE9"), "\xE2\x82\xAC\xC3\xA9");
  char16_t field[4];
  CopyToFixed(field, 4, "abcdef");
  EXPECT_EQ(FixedToUtf8(field, 4), "abc");
  const char16_t unterminated[3] = {u'x', u'y', u'z'};
  EXPECT_EQ(FixedToUtf8(unterminated, 3), "xyz");
}

// A row too narrow for a name drops its leading words; the model stays whole, so two keyboards
// of one line stay apart. Width here: characters.
TEST(FitDeviceNameTest, LeadingWordsGoFirstAndTheModelStaysWhole) {
  const struct {
    size_t width;
    const wchar_t* k61;
    const wchar_t* k100;
  } cases[] = {{30, L"Vundro Strike VK61", L"Vundro Strike VK100"},
               {18, L"Vundro Strike VK61", L"Strike VK100"},
               {12, L"Strike VK61", L"Strike VK100"},
               {11, L"Strike VK61", L"VK100"},
               {3, L"VK61", L"VK100"}};
  for (const auto& c : cases) {
    const auto fits = [&](const std::wstring& text) { return text.size() <= c.width; };
    EXPECT_EQ(FitDeviceName(L"Vundro Strike VK61", fits), c.k61) << c.width;
    EXPECT_EQ(FitDeviceName(L"Vundro Strike VK100", fits), c.k100) << c.width;
  }
  const auto none = [](const std::wstring&) { return false; };
  EXPECT_EQ(FitDeviceName(L"  Two  spaces ", none), L"spaces ");
  EXPECT_EQ(FitDeviceName(L"", none), L"");
}

}  // namespace
}  // namespace vundro
