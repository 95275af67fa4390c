#pragma once
// vundroctl's own work on the devices when the program is not running: finding the attached
// devices as the program does at start, listing them, and applying a lighting choice with the
// program's core and drivers, no window involved.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/profile.h"
#include "mainwnd/lighting_request.h"
#include "platform/ui.h"
#include "platform/window_request.h"

namespace vundro::cli {

// What the program reads at start, for vundroctl beside it: cfg.ini into gVar, the
// application-data folder (made when missing), the language texts and the window title.
void LoadProgramSettings(const std::string& exeDir);

// The options of `vundroctl apply`: the lighting values and --emulate. False, with the reason,
// for an unknown option or a bad value.
bool ParseApplyArguments(const std::vector<std::string>& args, LightingRequest* request, std::string* error);

// The catalogue of a program folder with a driver for every attached device. The drivers are
// stopped and freed, and the catalogue emptied, when it goes.
class AttachedDevices {
 public:
  explicit AttachedDevices(CSupportDevList& list) : list_(list) {}
  ~AttachedDevices();
  AttachedDevices(const AttachedDevices&) = delete;
  AttachedDevices& operator=(const AttachedDevices&) = delete;

  // Reads the definitions below exeDir and looks for their devices. False, with the reason, when
  // two devices of one model are attached (the program refuses to start then as well).
  bool Detect(const std::string& exeDir, std::string* problem);
  // The present devices in catalogue order.
  std::vector<DeviceDefinition*> Present() const;

 private:
  CSupportDevList& list_;
};

// One process talks to the devices: the running program, or vundroctl while it holds the
// program's mutex and its own mark (a program start waits for it meanwhile). Runs
// throughProgram with the program's window when it runs, else alone with both held; their
// status, or 1 with the reason printed when the program stays starting or closing.
int WithProgramOrAlone(const char* command, const std::function<int(WindowHandle)>& throughProgram,
                       const std::function<int()>& alone);

// The arguments without "--emulate <file>" and "--emulate=<file>".
std::vector<std::string> WithoutEmulateArguments(const std::vector<std::string>& args);

// Prints why a request to the running program got no answer (after "vundroctl <command>: ").
void PrintUnansweredRequest(const char* command, WindowRequestStatus status);

// vundroctl's own work on the attached devices: the profiles of the application-data folder
// opened, the devices found, work run with the present ones, and everything let go again. The
// status of work, or 1 with the reason printed (after "vundroctl <command>: ").
int WithAttachedDevices(const char* command, const std::string& exeDir,
                        const std::function<int(const std::vector<DeviceDefinition*>&)>& work);

// Makes the request the current profile's choice, writes it into every present device's block
// and the devices, and saves the profiles into appDataDir. The report names each device that
// was not written; a save that fails is one more line.
ApplyReport ApplyLocally(const LightingRequest& request, const std::vector<DeviceDefinition*>& present, CProList& store,
                         const std::string& appDataDir);
// The same for the current profile's choice as it stands (a profile switch).
ApplyReport ApplyCurrentProfileLocally(const std::vector<DeviceDefinition*>& present, CProList& store,
                                       const std::string& appDataDir);

}  // namespace vundro::cli
