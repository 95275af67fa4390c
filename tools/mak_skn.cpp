// Writes skins/mak.skn for a product title: mak_skn <title> <output file>.
// The title is UTF-8 on the command line and is stored one byte per character, so it may use
// Latin-1 characters only.
#include <cstdio>
#include <string>

#include "base/skin_title.h"

namespace {

// UTF-8 to Latin-1; false when a character does not fit in one byte or the text is malformed.
bool ToLatin1(const std::string& utf8, std::string& out) {
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mak_skn <title> <output file>\n");
    return 2;
  }
  std::string title;
  if (!ToLatin1(argv[1], title) || title.find('\0') != std::string::npos) {
    std::fprintf(stderr, "mak_skn: the title may only hold Latin-1 characters\n");
    return 1;
  }
  const std::vector<uint8_t> file = vundro::BuildSkinTitleFile(title);
  if (file.empty()) {
    std::fprintf(stderr, "mak_skn: the title is longer than %d characters\n", vundro::kSkinMaxLength);
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::perror(argv[2]);
    return 1;
  }
  const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (std::fclose(out) != 0 || !ok) {
    std::fprintf(stderr, "mak_skn: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
