// vundroctl profile <number or name> [--rename <name>]: makes a profile current and applies it,
// or renames it, through the running program when there is one, else itself.
#include <cstdio>

#include "base/globals.h"
#include "base/messages.h"
#include "base/texts.h"
#include "catalogue/profile_store.h"
#include "cli/chosen_emulation.h"
#include "cli/command.h"
#include "cli/local_apply.h"
#include "emulation_mode.h"
#include "mainwnd/lighting_request.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "platform/window_request.h"

namespace vundro::cli {
namespace {

constexpr const char* kUsage = "usage: vundroctl profile <number|name> [--rename <new name>] [--emulate <file>]\n";
// A switch is answered once its apply has written every device.
constexpr uint32_t kAnswerTimeoutMs = 60000;

// Maps a name check to its message; kOk, and any value outside the listed ones, give an empty
// text.
const char* NameProblem(ProfileNameCheck check) {
  switch (check) {
    case ProfileNameCheck::kOk: return "";
    case ProfileNameCheck::kEmpty: return "the name is empty";
    case ProfileNameCheck::kTooLong: return "the name is longer than 19 characters";
    case ProfileNameCheck::kControlCharacter: return "the name holds a control character";
  }
  return "";
}

// Sends the rename or switch request to the running program, waits up to a minute and prints its
// decoded answer; an unanswered request gives 1.
int ThroughProgram(WindowHandle window, const std::string& request) {
  std::string answer;
  const WindowRequestStatus status =
      SendWindowRequest(window, kCopyDataProfileRequest, kCopyDataProfileReply, request, kAnswerTimeoutMs, &answer);
  if (status != WindowRequestStatus::kAnswered) {
    PrintUnansweredRequest("profile", status);
    return 1;
  }
  return PrintProgramAnswer("profile", DecodeProgramAnswer(answer));
}

// Renames without the program: the store is opened from the application-data folder, the profile
// is found by number or name, then renamed and saved to pro.dct. The store is emptied on every
// path before returning, because each branch only sets status.
int RenameHere(const std::string& what, const std::string& name) {
  if (gszAppDataDir.empty()) {
    std::fprintf(stderr, "vundroctl profile: no appdir in cfg.ini\n");
    return 1;
  }
  OpenProfileStore(ProfileStore, gszAppDataDir, tc_protitle);
  size_t index = 0;
  Profile* profile = FindProfile(ProfileStore, what, &index);
  int status = 1;
  if (!profile) {
    std::fprintf(stderr, "vundroctl profile: no profile is numbered or named %s\n", what.c_str());
  } else if (const ProfileNameCheck check = RenameProfile(profile, name); check != ProfileNameCheck::kOk) {
    std::fprintf(stderr, "vundroctl profile: %s\n", NameProblem(check));
  } else if (!SaveProfiles(ProfileStore, gszAppDataDir)) {
    std::fprintf(stderr, "vundroctl profile: pro.dct could not be saved\n");
  } else {
    // The printed number is one-based: index 0 prints profile 1.
    std::printf("profile %d is named %s\n", static_cast<int>(index + 1), ProfileName(*profile).c_str());
    status = 0;
  }
  ProfileStore.RemoveAll();
  return status;
}

// Switches without the program: once emulation has started and devices are detected, the found
// profile becomes current, and ApplyCurrentProfileLocally writes and saves it; any failure line
// gives exit status 1.
int SwitchHere(const std::string& what, const std::string& exeDir, const emu::EmulationChoice& choice) {
  StartChosenEmulation(choice, exeDir);
  return WithAttachedDevices("profile", exeDir, [&](const std::vector<DeviceDefinition*>& present) {
    size_t index = 0;
    Profile* profile = FindProfile(ProfileStore, what, &index);
    if (!profile) {
      std::fprintf(stderr, "vundroctl profile: no profile is numbered or named %s\n", what.c_str());
      return 1;
    }
    ProfileStore.SetCurrent(profile);
    const ApplyReport report = ApplyCurrentProfileLocally(present, ProfileStore, gszAppDataDir);
    for (const std::string& failure : report.failures) std::fprintf(stderr, "%s\n", failure.c_str());
    if (!report.failures.empty()) return 1;
    std::printf("profile %d (%s) is current\n", static_cast<int>(index + 1), ProfileName(*profile).c_str());
    return 0;
  });
}

int RunProfile(const std::vector<std::string>& args) {
  RecordingUi ui;
  ScopedUi scopedUi(ui);
  const std::string exeDir = GetExeDir();
  LoadProgramSettings(exeDir);
  const emu::EmulationChoice choice = emu::ChooseEmulationFile(args, GetEnvironmentText("VUNDRO_EMULATE"));
  const std::vector<std::string> words = WithoutEmulateArguments(args);
  std::string what, newName;
  bool rename = false, wrong = !choice.problem.empty();
  // A word is either --rename with its new name, taken once, or the first word not starting with
  // --, which names the profile. A second --rename, a second profile word, an empty word or a
  // trailing --rename marks the command wrong.
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--rename" && i + 1 < words.size() && !rename) {
      rename = true;
      newName = words[++i];
    } else if (what.empty() && !words[i].empty() && words[i].rfind("--", 0) != 0) {
      what = words[i];
    } else {
      wrong = true;
    }
  }
  // --rename as the last word: the name is what is missing, not the profile.
  const bool nameMissing = !words.empty() && words.back() == "--rename" && !rename;
  // A newline in the profile word is refused because the request built below separates its parts
  // with newlines.
  if (what.empty() || what.find('\n') != std::string::npos) wrong = true;
  if (wrong) {
    std::fprintf(stderr, "vundroctl profile: %s\n%s",
                 !choice.problem.empty() ? choice.problem.c_str()
                 : nameMissing           ? "--rename needs the new name"
                                         : "say which profile",
                 kUsage);
    return 2;
  }
  // The new name is checked before any program or device is touched, so a bad name gives 1
  // whichever path would have run.
  if (rename && CheckProfileName(newName) != ProfileNameCheck::kOk) {
    std::fprintf(stderr, "vundroctl profile: %s\n", NameProblem(CheckProfileName(newName)));
    return 1;
  }
  // Example: renaming 2 to Work sends "rename\n2\nWork"; switching to 3 sends "switch\n3".
  const std::string request = rename ? "rename\n" + what + "\n" + newName : "switch\n" + what;
  return WithProgramOrAlone(
      "profile", [&](WindowHandle window) { return ThroughProgram(window, request); },
      [&] { return rename ? RenameHere(what, newName) : SwitchHere(what, exeDir, choice); });
}

const CommandRegistrar kProfile("profile",
                                "<number|name> [--rename <new name>] [--emulate <file>]  make a profile current and "
                                "apply it to every attached device, or rename it",
                                RunProfile);

}  // namespace
}  // namespace vundro::cli
