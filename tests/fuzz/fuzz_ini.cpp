// The INI reader on any bytes, and cfg.ini through the start-up reader. The first byte picks:
// even, the reader's lookups on the parsed file; odd, the rest written as cfg.ini and read
// into the configuration.
#include <string>

#include "base/config.h"
#include "base/globals.h"
#include "base/ini_file.h"
#include "fuzz_support.h"

using namespace vundro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::Environment env;
  const std::string_view bytes = fuzz::AsText(data + 1, size - 1);
  if ((data[0] & 1) == 0) {
    const IniFile ini = IniFile::Parse(bytes);
    // Every key of the sections a definition and cfg.ini use, at a few buffer sizes.
    for (const char* section : {"OPT", "opt", "Emulation", ""}) {
      for (const std::string& key : ini.Keys(section)) {
        for (size_t chars : {size_t{0}, size_t{1}, size_t{2}, size_t{30}, size_t{260}})
          (void)ini.GetString(section, key, "def", chars);
        (void)ini.GetInt(section, key, -7);
        (void)ini.HasValue(section, key);
      }
    }
    return 0;
  }
  gszExeDir = fuzz::ScratchDir();
  fuzz::WriteScratch("cfg.ini", bytes);
  ReadConfig();
  (void)SelectedLangFolder();
  (void)GetSkinDir();
  pfnLog = fuzz::LogNothing;
  return 0;
}
