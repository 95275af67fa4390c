#include "emulation_mode.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "app/globals.h"
#include "app/log.h"
#include "emulation_file.h"
#include "platform/system.h"
#include "platform/ui.h"

namespace vundro::emu {
namespace {

constexpr const char* kOption = "--emulate";

std::mutex gStartMutex;
std::atomic<EmulatedHidSystem*> gActive{nullptr};

}  // namespace

EmulationChoice ChooseEmulationFile(const std::vector<std::string>& args,
                                    const std::optional<std::string>& environmentValue) {
  const std::string withValue = std::string(kOption) + "=";
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == kOption) {
      if (i + 1 < args.size() && !args[i + 1].empty()) return {args[i + 1], {}};
      return {{}, "--emulate needs the path of an emulation file"};
    }
    if (args[i].rfind(withValue, 0) == 0) {
      if (args[i].size() > withValue.size()) return {args[i].substr(withValue.size()), {}};
      return {{}, "--emulate needs the path of an emulation file"};
    }
  }
  if (environmentValue && !environmentValue->empty()) return {*environmentValue, {}};
  return {};
}

std::vector<std::string> StartEmulation(const std::string& file, const std::string& programDir) {
  std::lock_guard lock(gStartMutex);
  // Lives to the end of the process: drivers and threads may hold handles of it until then.
  static std::unique_ptr<EmulatedHidSystem> system;
  if (!system) system = std::make_unique<EmulatedHidSystem>();
  const EmulationConfig config = ReadEmulationFile(file, programDir);
  std::vector<std::string> problems = config.problems;
  for (std::string& p : AttachDevices(*system, config)) problems.push_back(std::move(p));
  if (!config.stateFile.empty()) system->SetStateFile(config.stateFile);
  SetHidSystem(system.get());
  gActive = system.get();
  return problems;
}

EmulatedHidSystem* ActiveEmulation() { return gActive.load(); }

bool SelectHidSystem(const std::vector<std::string>& args) {
  const EmulationChoice choice = ChooseEmulationFile(args, GetEnvironmentText("VUNDRO_EMULATE"));
  std::vector<std::string> problems;
  if (!choice.problem.empty()) problems.push_back(choice.problem);
  if (!choice.file.empty()) {
    for (std::string& p : StartEmulation(choice.file, gszExeDir)) problems.push_back(std::move(p));
    pfnLog("Emulation: %s, %d devices", choice.file.c_str(), static_cast<int>(gActive.load()->Devices().size()));
  }
  if (!problems.empty()) {
    std::string text = "Emulation file problems:";
    for (const std::string& p : problems) {
      pfnLog("Emulation: %s", p.c_str());
      text += "\n" + p;
    }
    GetUi().ShowMessageBox(text, "Warning", kMbOk | kMbIconWarning);
  }
  return !choice.file.empty();
}

}  // namespace vundro::emu
