#pragma once
// The emulation file: an INI file listing the devices to attach, each by its definition file,
// with optional state and faults. The format is described in docs/emulation.md.
#include <memory>
#include <string>
#include <vector>

#include "device_identity.h"
#include "emulated_device.h"
#include "emulated_hid_system.h"
#include "hot_plug_control.h"

namespace vundro::emu {

// At most this many device sections, [Device1] to [Device64], are read.
constexpr int kMaxEmulatedDevices = 64;
constexpr int kMaxEmulatedInterfaces = 16;

struct EmulatedDeviceConfig {
  std::string section;         // "Device3"
  std::string definitionFile;  // the definition file found; empty for a device given by interfaces only
  // What the emulator needs from the definition: VID, PID, DevCode, DevCodeExt, DevType, DevFlag,
  // Name and USBString.
  DeviceIdentity identity;
  bool plugged = true;
  EmulatedState state;
  EmulatedFaults faults;
  // Interfaces given in the file; when there are any, the device is a generic one with them.
  std::vector<InterfaceSpec> interfaces;
};

struct EmulationConfig {
  std::string fileName;     // the emulation file's name, which problem lines begin with
  std::string stateFile;    // full path: StateFile, or "<name>-state.txt" beside the emulation file
  std::string controlFile;  // full path: ControlFile, or "<name>-control.txt" beside the emulation file
  std::vector<EmulatedDeviceConfig> devices;
  std::vector<HotPlugEvent> events;  // [Events], in file order
  // Tests of interrupted saves: how long the program pauses between writing a stored file's
  // temporary copy and putting it in place ([Emulation] SavePauseMs); 0: no pause.
  int savePauseMs = 0;
  // Tests of starts that can make no window: how many of the program's first tries to create
  // its main window fail as if the desktop were not there ([Emulation] WindowFailures).
  int windowFailures = 0;
  std::vector<std::string> problems;  // one line each; the device concerned is left out
};

// Reads an emulation file. Relative definition paths are looked up beside the emulation file
// first, then in programDir.
EmulationConfig ReadEmulationFile(const std::string& path, const std::string& programDir);

// The emulator of a configured device: a generic device when the file gives interfaces, else
// the emulator of the device's family. Null, with the reason in problem, when there is none.
std::shared_ptr<EmulatedDevice> CreateDeviceEmulator(const EmulatedDeviceConfig& config, std::string* problem);

// Adds the configured devices to the system. Returns the problems, one line each; the devices
// added go to attached when it is given.
std::vector<std::string> AttachDevices(EmulatedHidSystem& system, const EmulationConfig& config,
                                       std::vector<AttachedDevice>* attached = nullptr);

// Reads the file and adds its devices to the system. Returns the problems, one line each.
std::vector<std::string> LoadEmulationFile(EmulatedHidSystem& system, const std::string& path,
                                           const std::string& programDir);

}  // namespace vundro::emu
