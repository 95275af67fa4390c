// vundroctl apply: changes the shared lighting choice and writes it to every attached device,
// through the running program when there is one, else itself.
#include <cstdio>

#include "base/config.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/texts.h"
#include "catalogue/profile_store.h"
#include "cli/chosen_emulation.h"
#include "cli/command.h"
#include "cli/local_apply.h"
#include "emulation_mode.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "platform/window_request.h"

namespace vundro::cli {
namespace {

constexpr const char* kUsage =
    "usage: vundroctl apply [--mode <0-3 or name>] [--colour RRGGBB] [--brightness 0-2] [--speed 0-2] "
    "[--emulate <file>]\n";
// Writing seven devices takes seconds; a program that does not answer in this time is stuck.
constexpr uint32_t kAnswerTimeoutMs = 60000;

int Report(const ApplyReport& report) {
  for (const std::string& failure : report.failures) std::fprintf(stderr, "%s\n", failure.c_str());
  if (!report.failures.empty()) return 1;
  std::printf("lighting applied to %d devices\n", report.written);
  return 0;
}

int ApplyThroughProgram(WindowHandle window, const LightingRequest& request) {
  std::string answer;
  switch (SendWindowRequest(window, kCopyDataApplyRequest, kCopyDataApplyReply, EncodeLightingRequest(request),
                            kAnswerTimeoutMs, &answer)) {
    case WindowRequestStatus::kAnswered: return Report(DecodeApplyReport(answer));
    case WindowRequestStatus::kRefused:
      std::fprintf(stderr, "vundroctl apply: the program refused the request\n");
      break;
    case WindowRequestStatus::kNoAnswer:
      // The program keeps a request it took until it has applied it.
      std::fprintf(stderr,
                   "vundroctl apply: the program has not answered within %u s; it keeps the request and applies "
                   "the lighting when it can\n",
                   static_cast<unsigned>(kAnswerTimeoutMs / 1000));
      break;
    case WindowRequestStatus::kGone:
      std::fprintf(stderr,
                   "vundroctl apply: the program closed before it answered; the lighting may be applied "
                   "in part\n");
      break;
    case WindowRequestStatus::kFailed:
      std::fprintf(stderr, "vundroctl apply: no window to receive the answer\n");
      break;
  }
  return 1;
}

int ApplyHere(const LightingRequest& request, const std::string& exeDir, const emu::EmulationChoice& choice) {
  StartChosenEmulation(choice, exeDir);
  return WithAttachedDevices("apply", exeDir, [&](const std::vector<DeviceDefinition*>& present) {
    return Report(ApplyLocally(request, present, ProfileStore, gszAppDataDir));
  });
}

int RunApply(const std::vector<std::string>& args) {
  LightingRequest request;
  std::string error;
  RecordingUi ui;  // the readers' message boxes
  ScopedUi scopedUi(ui);
  const std::string exeDir = GetExeDir();
  // The texts first: a mode may be given by its name.
  LoadProgramSettings(exeDir);
  if (!ParseApplyArguments(args, &request, &error)) {
    std::fprintf(stderr, "vundroctl apply: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  const emu::EmulationChoice choice = emu::ChooseEmulationFile(args, GetEnvironmentText("VUNDRO_EMULATE"));
  if (!choice.problem.empty()) {
    std::fprintf(stderr, "vundroctl apply: %s\n%s", choice.problem.c_str(), kUsage);
    return 2;
  }

  return WithProgramOrAlone(
      "apply", [&](WindowHandle window) { return ApplyThroughProgram(window, request); },
      [&] { return ApplyHere(request, exeDir, choice); });
}

const CommandRegistrar kApply("apply",
                              "[--mode <0-3 or name>] [--colour RRGGBB] [--brightness 0-2] [--speed 0-2] "
                              "[--emulate <file>]  set the lighting of every attached device",
                              RunApply);

}  // namespace
}  // namespace vundro::cli
