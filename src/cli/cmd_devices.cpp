// vundroctl devices: the supported devices that are attached, as the program finds them.
#include <cstdio>

#include "base/config.h"
#include "cli/command.h"
#include "cli/local_apply.h"
#include "emulation_mode.h"
#include "platform/system.h"
#include "platform/ui.h"

namespace vundro::cli {
namespace {

constexpr const char* kUsage = "usage: vundroctl devices [--emulate <file>]\n";

int RunDevices(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--emulate" && i + 1 < args.size()) {
      ++i;
    } else if (args[i].rfind("--emulate=", 0) != 0) {
      std::fprintf(stderr, "vundroctl devices: unexpected argument %s\n%s", args[i].c_str(), kUsage);
      return 2;
    }
  }
  const emu::EmulationChoice choice = emu::ChooseEmulationFile(args, GetEnvironmentText("VUNDRO_EMULATE"));
  if (!choice.problem.empty()) {
    std::fprintf(stderr, "vundroctl devices: %s\n%s", choice.problem.c_str(), kUsage);
    return 2;
  }
  RecordingUi ui;  // the readers' message boxes
  ScopedUi scopedUi(ui);
  const std::string exeDir = GetExeDir();
  LoadProgramSettings(exeDir);
  if (!choice.file.empty()) {
    for (const std::string& problem : emu::StartEmulation(choice.file, exeDir))
      std::fprintf(stderr, "%s\n", problem.c_str());
  }
  CSupportDevList list;
  AttachedDevices devices(list);
  std::string problem;
  if (!devices.Detect(exeDir, &problem)) {
    std::fprintf(stderr, "vundroctl devices: %s\n", problem.c_str());
    return 1;
  }
  const auto present = devices.Present();
  for (const DeviceDefinition* d : present) std::printf("%s\n", DescribeDevice(*d).c_str());
  std::printf("%d devices\n", static_cast<int>(present.size()));
  return 0;
}

const CommandRegistrar kDevices("devices",
                                "[--emulate <file>]  list the attached supported devices: name, family, VID:PID "
                                "and whether they take lighting",
                                RunDevices);

}  // namespace
}  // namespace vundro::cli
