#include "platform/text.h"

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

}  // namespace
}  // namespace vundro
