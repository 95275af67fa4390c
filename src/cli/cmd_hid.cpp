// vundroctl hid: the present HID interfaces as the drivers' search sees them.
#include <cstdio>
#include <optional>

#include "cli/command.h"
#include "devices/hid_access.h"
#include "emulation_file.h"
#include "emulation_mode.h"
#include "platform/system.h"

namespace vundro::cli {
namespace {

// Every argument must belong to an --emulate option: either --emulate followed by its file (the
// ++i skips the file) or a single --emulate=file word. Anything else is a usage error with exit
// status 2.
int RunHid(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--emulate") {
      ++i;
    } else if (args[i].rfind("--emulate=", 0) != 0) {
      std::fprintf(stderr, "vundroctl hid: unknown argument %s\nusage: vundroctl hid [--emulate <file>]\n",
                   args[i].c_str());
      return 2;
    }
  }
  const emu::EmulationChoice choice = emu::ChooseEmulationFile(args, GetEnvironmentText("VUNDRO_EMULATE"));
  if (!choice.problem.empty()) {
    std::fprintf(stderr, "vundroctl hid: %s\n", choice.problem.c_str());
    return 2;
  }
  emu::EmulatedHidSystem emulated;
  std::optional<ScopedHidSystem> scope;
  // Problems found while loading the file are printed but do not stop the listing; the emulated
  // system is put in scope only after loading and stays until the function returns.
  if (!choice.file.empty()) {
    for (const std::string& problem : emu::LoadEmulationFile(emulated, choice.file, GetExeDir()))
      std::fprintf(stderr, "%s\n", problem.c_str());
    scope.emplace(emulated);
  }
  const std::vector<HidInterfaceInfo> list = ListHidInterfaces();
  for (const HidInterfaceInfo& info : list) std::printf("%s\n", FormatHidInterface(info).c_str());
  std::printf("%d HID interfaces\n", static_cast<int>(list.size()));
  return 0;
}

const CommandRegistrar kHid("hid", "[--emulate <file>]  list the present HID interfaces", RunHid);

}  // namespace
}  // namespace vundro::cli
