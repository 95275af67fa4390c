// vundroctl lights off|on: the devices dark, or the current profile's lighting back, through the
// running program when there is one, else itself. Nothing stored changes.
#include <cstdio>

#include "base/globals.h"
#include "base/messages.h"
#include "base/texts.h"
#include "catalogue/profile_store.h"
#include "cli/chosen_emulation.h"
#include "cli/command.h"
#include "cli/local_apply.h"
#include "emulation_mode.h"
#include "mainwnd/dark_writer.h"
#include "mainwnd/lighting_request.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "platform/window_request.h"

namespace vundro::cli {
namespace {

constexpr const char* kUsage = "usage: vundroctl lights off|on [--emulate <file>]\n";
// The program answers once every device is written: the dark, or the return's apply.
constexpr uint32_t kAnswerTimeoutMs = 60000;

// Sends "off" or "on" to the running program's window and waits up to a minute for the answer. Any
// status other than answered prints the reason and gives 1; an answer is decoded and printed, and
// that result becomes the exit status.
int LightsThroughProgram(WindowHandle window, const std::string& what) {
  std::string answer;
  const WindowRequestStatus status =
      SendWindowRequest(window, kCopyDataLightsRequest, kCopyDataLightsReply, what, kAnswerTimeoutMs, &answer);
  if (status != WindowRequestStatus::kAnswered) {
    PrintUnansweredRequest("lights", status);
    return 1;
  }
  return PrintProgramAnswer("lights", DecodeProgramAnswer(answer));
}

// Runs without the program: the chosen emulation starts before detection, then the work runs over
// the present devices while the profile store is open.
int LightsHere(const std::string& what, const std::string& exeDir, const emu::EmulationChoice& choice) {
  StartChosenEmulation(choice, exeDir);
  return WithAttachedDevices("lights", exeDir, [&](const std::vector<DeviceDefinition*>& present) {
    const Profile* current = ProfileStore.GetCurrent();
    // No current profile gives exit status 1 with no message.
    if (!current) return 1;
    // The current profile as stored, or its dark: nothing is saved.
    const bool on = what == "on";
    const DarkWriteOutcome outcome =
        on ? WriteLightingSideBySide(present, *current) : WriteDarkSideBySide(present, *current, 0);
    // Each device that could not be written is named on stderr, and any failure makes the exit
    // status 1 even when other devices were written.
    for (const DeviceDefinition* d : outcome.failed) std::fprintf(stderr, "%s: not written\n", d->Name.c_str());
    if (!outcome.failed.empty()) return 1;
    std::printf(on ? "lighting applied to %d devices\n" : "%d devices dark\n",
                static_cast<int>(outcome.written.size()));
    return 0;
  });
}

int RunLights(const std::vector<std::string>& args) {
  RecordingUi ui;
  ScopedUi scopedUi(ui);
  const std::string exeDir = GetExeDir();
  LoadProgramSettings(exeDir);
  const emu::EmulationChoice choice = emu::ChooseEmulationFile(args, GetEnvironmentText("VUNDRO_EMULATE"));
  const std::vector<std::string> words = WithoutEmulateArguments(args);
  const std::string what = words.size() == 1 ? words[0] : std::string();
  // Exactly one word, off or on, must remain besides the --emulate options; an emulation problem
  // is reported in place of the off/on hint, both with exit status 2.
  if ((what != "off" && what != "on") || !choice.problem.empty()) {
    std::fprintf(stderr, "vundroctl lights: %s\n%s", !choice.problem.empty() ? choice.problem.c_str() : "say off or on",
                 kUsage);
    return 2;
  }
  return WithProgramOrAlone(
      "lights", [&](WindowHandle window) { return LightsThroughProgram(window, what); },
      [&] { return LightsHere(what, exeDir, choice); });
}

const CommandRegistrar kLights("lights",
                               "off|on [--emulate <file>]  turn the lights of every attached device out or on",
                               RunLights);

}  // namespace
}  // namespace vundro::cli
