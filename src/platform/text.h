#pragma once
// Text conversion helpers. Text inside stored records is UTF-16; elsewhere it is UTF-8.
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

#if defined(__MINGW32__)
#define VUNDRO_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define VUNDRO_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

namespace vundro {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);
// Windows-1252 bytes to UTF-8.
std::string Cp1252ToUtf8(std::string_view bytes);
// Bytes in the system's ANSI code page to UTF-8, as the system's own text functions decode
// files without a byte order mark. Implemented per platform: the native build has no ANSI code
// page and takes Windows-1252.
std::string AnsiToUtf8(std::string_view bytes);
// Cuts a UTF-8 string so that it holds at most maxUnits UTF-16 code units, never inside a character:
// the same limit a fixed wide buffer of maxUnits + 1 characters gives.
std::string TruncateUtf16Units(std::string_view utf8, size_t maxUnits);
// Number of UTF-16 code units the UTF-8 text takes.
size_t Utf16Length(std::string_view utf8);
// Copies UTF-8 text into a fixed UTF-16 field of n units, always terminated and zero-padded.
void CopyToFixed(char16_t* dst, size_t n, std::string_view utf8);
// Reads a fixed UTF-16 field of n units; a field without terminator ends at n.
std::string FixedToUtf8(const char16_t* src, size_t n);
// ASCII-only case-insensitive comparison, as used for names, keys and paths.
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view s);
// printf into std::string.
std::string Format(const char* fmt, ...) VUNDRO_PRINTF(1, 2);
std::string VFormat(const char* fmt, va_list args);

// The text without leading and trailing blanks.
std::string_view TrimSpaces(std::string_view text);

}  // namespace vundro
