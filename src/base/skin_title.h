#pragma once
// The skin title file skins/mak.skn. The program only starts when the title stored there is
// its configured title, so a skin is tied to the product it was made for. Shared by the
// program (IfMatch) and the writer in tools/, which must agree on every value here; it
// depends on the standard library only, so the writer builds without the rest of the program.
//
// Layout: byte 4 holds the title's offset (21..140), byte 20 its length in bytes (0..100),
// both signed; the title is stored one byte per character (Latin-1), each byte rotated left by
// kSkinTitleRotation bits. Other bytes are not read.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vundro {

inline constexpr unsigned kSkinTitleRotation = 3;
inline constexpr size_t kSkinOffsetByte = 4;
inline constexpr size_t kSkinLengthByte = 20;
inline constexpr int kSkinMinOffset = 21;
inline constexpr int kSkinMaxOffset = 140;
inline constexpr int kSkinMaxLength = 100;
// The offset byte is read as a signed value, so offsets above 127 never pass the test.
inline constexpr int kSkinMaxWritableOffset = 127;
// The reader looks at no more than this many bytes from the start of the file.
inline constexpr size_t kSkinReadBytes = 520;

constexpr uint8_t EncodeSkinTitleByte(uint8_t c) {
  return static_cast<uint8_t>((c << kSkinTitleRotation) | (c >> (8 - kSkinTitleRotation)));
}
constexpr uint8_t DecodeSkinTitleByte(uint8_t b) {
  return static_cast<uint8_t>((b >> kSkinTitleRotation) | (b << (8 - kSkinTitleRotation)));
}
static_assert(DecodeSkinTitleByte(EncodeSkinTitleByte(0xA5)) == 0xA5);

// The whole file for a title given as Latin-1 bytes; empty when the title or the offset is out
// of range.
inline std::vector<uint8_t> BuildSkinTitleFile(std::string_view latin1Title, int offset = 32) {
  if (latin1Title.size() > static_cast<size_t>(kSkinMaxLength) || offset < kSkinMinOffset ||
      offset > kSkinMaxWritableOffset)
    return {};
  std::vector<uint8_t> file(static_cast<size_t>(offset) + latin1Title.size(), 0);
  file[0] = 'V', file[1] = 'S', file[2] = 'K', file[3] = 'N';
  file[kSkinOffsetByte] = static_cast<uint8_t>(offset);
  file[kSkinLengthByte] = static_cast<uint8_t>(latin1Title.size());
  for (size_t i = 0; i < latin1Title.size(); ++i)
    file[static_cast<size_t>(offset) + i] = EncodeSkinTitleByte(static_cast<uint8_t>(latin1Title[i]));
  return file;
}

}  // namespace vundro
