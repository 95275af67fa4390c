// The list, rectangle and point keys of the configuration and definition readers. The first
// byte picks the reader, the second the room in the output (up to 40 values), the rest is the
// key's text.
#include <memory>

#include "base/config.h"
#include "base/ini_file.h"
#include "fuzz_support.h"

using namespace vundro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  fuzz::Environment env;
  const int room = data[1] % 41;
  const std::string_view text = fuzz::AsText(data + 2, size - 2);
  switch (data[0] % 4) {
    case 0: {
      // Exactly the room asked for, so ASan sees a write past it (never null: null only counts).
      const std::unique_ptr<int32_t[]> values(new int32_t[static_cast<size_t>(room)]);
      const int n = ParseIntList((data[0] & 4) ? 16 : 10, text, values.get(), room);
      if (n < 0 || n > room) std::abort();
      (void)ParseIntList(10, text, nullptr, room);
      break;
    }
    case 1: {
      const std::unique_ptr<uint8_t[]> values(new uint8_t[static_cast<size_t>(room)]);
      const int n = ParseByteList((data[0] & 4) ? 16 : 10, text, values.get(), room);
      if (n < 0 || n > room) std::abort();
      break;
    }
    default: {
      const IniFile ini = IniFile::Parse("[OPT]\nKey=" + std::string(text) + "\n");
      Rect32 rect{};
      Point32 point{};
      if (data[0] % 4 == 2)
        (void)ReadRectKey(ini, rect, "Key");
      else
        (void)ReadPointKey(ini, 1, point, 2, "Key");
      break;
    }
  }
  return 0;
}
