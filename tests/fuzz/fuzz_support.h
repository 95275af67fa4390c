#pragma once
// What every fuzz target shares: a scratch folder of the process for the files the program
// reads, a virtual clock and a recording UI, and a log that goes nowhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "base/config.h"
#include "base/log.h"
#include "catalogue/sensors.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/ui.h"

namespace vundro::fuzz {

inline void LogNothing(const char*, ...) {}

// The process's own folder below the temporary folder, removed at exit. Ends with '/'.
inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "vundro_fuzz_XXXXXX").string();
    if (!mkdtemp(templ.data())) std::abort();
    static std::string removeAtExit;
    removeAtExit = templ;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removeAtExit, ec);
    });
    // Log.txt and the application-data files land here too, never in the user's folders.
    OverrideUserFolders(templ, templ);
    return templ + "/";
  }();
  return dir;
}

inline std::string WriteScratch(const std::string& relative, std::string_view bytes) {
  const std::filesystem::path p = ScratchDir() + relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p.string();
}

inline void RemoveScratch(const std::string& relative) {
  std::error_code ec;
  std::filesystem::remove_all(ScratchDir() + relative, ec);
}

// One run of a target: no real waits, no dialogs, no log.
struct Environment {
  Environment() {
    ScratchDir();
    pfnLog = LogNothing;
  }
  ~Environment() { pfnLog = LogNothing; }
  VirtualClock clock;
  ScopedClock useClock{clock};
  RecordingUi ui;
  ScopedUi useUi{ui};
};

// For the targets that read definitions: the sensor tables built once per process, and no
// OnlyShow filter left over from an earlier input.
struct DefinitionEnvironment : Environment {
  DefinitionEnvironment() {
    static const bool tables = (BuildSensorTables(), true);
    (void)tables;
    gVar.OnlyShow.clear();
  }
};

inline std::string_view AsText(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

}  // namespace vundro::fuzz
