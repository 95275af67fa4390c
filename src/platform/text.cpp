/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, and gives ASCII case helpers, printf
 * formatting into strings, space trimming and shortening of device names. Every UTF-8 path goes
 * through DecodeUtf8, which accepts only well-formed sequences, and AppendUtf8, which encodes one
 * code point. The converters replace malformed input with U+FFFD instead of failing. Fixed-size
 * UTF-16 fields are written zero-padded and read up to their first zero or their full size.
 */
#include "platform/text.h"
#include "platform/fit_text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace vundro {
namespace {

// Decodes one code point; returns the number of bytes used, 0 on malformed input.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp) {
  // The caller must pass i < s.size(); b reads bytes as unsigned so that the range tests below
  // hold for bytes of 0x80 and above.
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t len = 0;
  char32_t min = 0;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
    min = 0x10000;
  } else
    return 0;
  // A lead byte whose continuation bytes would run past the end is malformed.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Rejects overlong forms, code points above U+10FFFF and surrogates; for example C0 80 decodes
  // to 0, which is below the two-byte minimum 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Expects cp up to U+10FFFF; for example U+00E9 is below 0x800 and becomes C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    size_t n = DecodeUtf8(s, i, cp);
    if (n == 0) {
      // Each malformed byte becomes one U+FFFD, and decoding resumes at the next byte.
      cp = 0xFFFD;
      n = 1;
    }
    // Splits into a surrogate pair; for example U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += n;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // Only a high surrogate directly followed by a low one forms a pair; any other surrogate unit
    // becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    size_t n = DecodeUtf8(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  static const char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    char32_t cp = c;
    // Only bytes 0x80 to 0x9F are looked up in the 32-entry table; every other byte keeps its own
    // value as the code point.
    if (c >= 0x80 && c < 0xA0) cp = kHigh[c - 0x80];
    AppendUtf8(out, cp);
  }
  return out;
}

std::string TruncateUtf16Units(std::string_view s, size_t maxUnits) {
  size_t units = 0;
  size_t i = 0;
  while (i < s.size()) {
    char32_t cp = 0;
    size_t n = DecodeUtf8(s, i, cp);
    // A malformed byte is stepped over one at a time, so the cut never stops inside valid
    // characters.
    if (n == 0) n = 1;
    const size_t u = cp >= 0x10000 ? 2 : 1;
    // Stops before a character that would pass the limit; with maxUnits 1, a single four-byte
    // character needs 2 units and gives an empty result.
    if (units + u > maxUnits) break;
    units += u;
    i += n;
  }
  return std::string(s.substr(0, i));
}

size_t Utf16Length(std::string_view s) { return Utf8ToUtf16(s).size(); }

void CopyToFixed(char16_t* dst, size_t n, std::string_view utf8) {
  if (n == 0) return;
  std::u16string w = Utf8ToUtf16(utf8);
  size_t k = 0;
  // Copies at most n - 1 units so that at least one terminating zero always remains; the second
  // loop zeroes the rest of the field.
  for (; k < w.size() && k + 1 < n; ++k) dst[k] = w[k];
  for (; k < n; ++k) dst[k] = 0;
}

std::string FixedToUtf8(const char16_t* src, size_t n) {
  size_t len = 0;
  while (len < n && src[len] != 0) ++len;
  return Utf16ToUtf8(std::u16string_view(src, len));
}

static char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // VFormat works on the va_list, so the variadic and va_list forms share one formatting path.
  std::string out = VFormat(fmt, ap);
  va_end(ap);
  return out;
}

std::string VFormat(const char* fmt, va_list args) {
  va_list ap2;
  // The first vsnprintf consumes args, so the copy is needed for the second pass that writes the
  // text.
  va_copy(ap2, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, args);
  std::string out;
  // A negative result (a formatting error) and empty output both give an empty string.
  if (n > 0) {
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, ap2);
    out.assign(buf.data(), static_cast<size_t>(n));
  }
  va_end(ap2);
  return out;
}

std::string_view TrimSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  // Only the space character is trimmed, not tabs; for "  ab " first is 2 and the last non-space
  // is at 3, giving "ab".
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Drops whole leading words until fits accepts the name; for "one two three" it tries that, then
// "two three", then "three", which it returns even if it does not fit.
std::wstring FitDeviceName(const std::wstring& name, const std::function<bool(const std::wstring&)>& fits) {
  std::wstring shown = name;
  for (;;) {
    if (fits(shown)) return shown;
    const size_t space = shown.find(L' ');
    const size_t next = space == std::wstring::npos ? std::wstring::npos : shown.find_first_not_of(L' ', space);
    if (next == std::wstring::npos) return shown;  // the model alone: kept whole
    shown.erase(0, next);
  }
}

}  // namespace vundro
