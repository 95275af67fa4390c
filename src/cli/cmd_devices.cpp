// vundroctl devices: the supported devices that are attached, as the program finds them.
#include <algorithm>
#include <cstdio>

#include "base/config.h"
#include "base/messages.h"
#include "cli/chosen_emulation.h"
#include "cli/command.h"
#include "cli/local_apply.h"
#include "emulation_mode.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "platform/window_request.h"

namespace vundro::cli {
namespace {

constexpr const char* kUsage = "usage: vundroctl devices [--emulate <file>]\n";
// The running program answers from what it has found: at once.
constexpr uint32_t kAnswerTimeoutMs = 10000;

// Prints the device lines of text (one a line, as the program answers too) and their number.
int PrintDeviceList(const std::string& text) {
  int count = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    if (end > at) {
      std::printf("%s\n", text.substr(at, end - at).c_str());
      ++count;
    }
    at = end + 1;
  }
  std::printf("%d devices\n", count);
  return 0;
}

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
  // The devices answer one process at a time (a JX answer names no request): while the program
  // runs, it lists what it has found.
  const auto throughProgram = [](WindowHandle window) {
    std::string answer;
    switch (SendWindowRequest(window, kCopyDataDevicesRequest, kCopyDataDevicesReply, "", kAnswerTimeoutMs, &answer)) {
      case WindowRequestStatus::kAnswered: return PrintDeviceList(answer);
      case WindowRequestStatus::kRefused:
        std::fprintf(stderr, "vundroctl devices: the program refused the request\n");
        break;
      case WindowRequestStatus::kNoAnswer:
      case WindowRequestStatus::kGone: std::fprintf(stderr, "vundroctl devices: the program did not answer\n"); break;
      case WindowRequestStatus::kFailed:
        std::fprintf(stderr, "vundroctl devices: no window to receive the answer\n");
        break;
    }
    return 1;
  };
  const auto alone = [&] {
    StartChosenEmulation(choice, exeDir);
    CSupportDevList list;
    AttachedDevices devices(list);
    std::string problem;
    if (!devices.Detect(exeDir, &problem)) {
      std::fprintf(stderr, "vundroctl devices: %s\n", problem.c_str());
      return 1;
    }
    std::string lines;
    for (const DeviceDefinition* d : devices.Present()) lines += DescribeDevice(*d) + "\n";
    return PrintDeviceList(lines);
  };
  return WithProgramOrAlone("devices", throughProgram, alone);
}

const CommandRegistrar kDevices("devices",
                                "[--emulate <file>]  list the attached supported devices: name, family, VID:PID "
                                "and whether they take lighting",
                                RunDevices);

}  // namespace
}  // namespace vundro::cli
