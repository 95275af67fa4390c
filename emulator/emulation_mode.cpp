/*
 * Chooses and starts a process-wide emulated HID system. ChooseEmulationFile picks the file from
 * the arguments or the environment, and SelectHidSystem reports problems in one warning box.
 * StartEmulation creates the one system on first use, then adds each file's devices to it and
 * makes it current. The hot-plug control is made here but started only when StartHotPlugControl is
 * called. gStartMutex serializes starting and the control calls. The atomics let SavePauseMs,
 * WindowFailures and ActiveEmulation be read without it.
 */
#include "emulation_mode.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "base/globals.h"
#include "base/log.h"
#include "emulation_file.h"
#include "platform/system.h"
#include "platform/ui.h"

namespace vundro::emu {
namespace {

constexpr const char* kOption = "--emulate";

std::mutex gStartMutex;
std::atomic<EmulatedHidSystem*> gActive{nullptr};
// Lives to the end of the process: drivers and threads may hold handles of the system until then.
struct Emulation {
  std::unique_ptr<EmulatedHidSystem> system;
  std::vector<AttachedDevice> attached;  // of every file started
  // Made by StartEmulation, started once the window is up. Declared last: it ends first.
  std::unique_ptr<HotPlugControl> hotPlug;
};
Emulation gEmulation;
std::atomic<int> gSavePauseMs{0};
std::atomic<int> gWindowFailures{0};

// Each event must name a device the file attached.
void CheckEvents(const EmulationConfig& config, const std::vector<AttachedDevice>& attached,
                 std::vector<std::string>* problems) {
  for (const HotPlugEvent& event : config.events) {
    // A device matches by section or by device name, both without regard to case. attached holds
    // every file started so far, so events may name earlier files' devices.
    const bool known = std::any_of(attached.begin(), attached.end(), [&](const AttachedDevice& d) {
      return EqualsNoCase(d.section, event.device) || EqualsNoCase(d.device->name(), event.device);
    });
    if (!known)
      problems->push_back(Format("%s [Events]: no device \"%s\"", config.fileName.c_str(), event.device.c_str()));
  }
}

}  // namespace

EmulationChoice ChooseEmulationFile(const std::vector<std::string>& args,
                                    const std::optional<std::string>& environmentValue) {
  const std::string withValue = std::string(kOption) + "=";
  // The first --emulate among the arguments decides, and the command line takes precedence over
  // the environment. A bare --emulate at the end, or one followed by an empty argument, is a
  // problem.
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
  std::unique_ptr<EmulatedHidSystem>& system = gEmulation.system;
  // The system is created once; later calls add their devices to it and to the same attached list.
  if (!system) {
    system = std::make_unique<EmulatedHidSystem>();
    system->SetTracing(false);
  }
  const EmulationConfig config = ReadEmulationFile(file, programDir);
  std::vector<std::string> problems = config.problems;
  std::vector<AttachedDevice>& attached = gEmulation.attached;
  for (std::string& p : AttachDevices(*system, config, &attached)) problems.push_back(std::move(p));
  CheckEvents(config, attached, &problems);
  if (!config.stateFile.empty()) system->SetStateFile(config.stateFile);
  gSavePauseMs = config.savePauseMs;
  gWindowFailures = config.windowFailures;
  // An existing control that has not started yet is replaced. Its events are those of the latest
  // file, while attached covers every file so far.
  if (!gEmulation.hotPlug || !gEmulation.hotPlug->Started()) {
    // A stale command from an earlier run must not act on this one.
    RemoveFile(config.controlFile);
    gEmulation.hotPlug = std::make_unique<HotPlugControl>(*system, attached, config.events, config.controlFile);
  }
  SetHidSystem(system.get());
  // gActive is set only after SetHidSystem, so ActiveEmulation returns non-null only once the
  // system is in force.
  gActive = system.get();
  return problems;
}

void StartHotPlugControl() {
  std::lock_guard lock(gStartMutex);
  if (gEmulation.hotPlug) gEmulation.hotPlug->Start();
}

void StopHotPlugControl() {
  std::lock_guard lock(gStartMutex);
  if (gEmulation.hotPlug) gEmulation.hotPlug->Stop();
}

int SavePauseMs() { return gSavePauseMs.load(); }

int WindowFailures() { return gWindowFailures.load(); }

EmulatedHidSystem* ActiveEmulation() { return gActive.load(); }

bool SelectHidSystem(const std::vector<std::string>& args) {
  const EmulationChoice choice = ChooseEmulationFile(args, GetEnvironmentText("VUNDRO_EMULATE"));
  std::vector<std::string> problems;
  if (!choice.problem.empty()) problems.push_back(choice.problem);
  if (!choice.file.empty()) {
    for (std::string& p : StartEmulation(choice.file, gszExeDir)) problems.push_back(std::move(p));
    // gActive is non-null here, since StartEmulation always sets it; the count covers devices from
    // every file started.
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
  // True whenever a file was named, even if every device failed.
  return !choice.file.empty();
}

}  // namespace vundro::emu
