#pragma once
// vundroctl's own work on the devices when the program is not running: finding the attached
// devices as the program does at start, listing them, and applying a lighting choice with the
// program's core and drivers, no window involved.
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/profile.h"
#include "mainwnd/lighting_request.h"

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

// "JX wired mouse", "Sonix keyboard", ...: the family a definition's driver serves.
std::string FamilyName(const DeviceDefinition& definition);
// One line of `vundroctl devices`.
std::string DescribeDevice(const DeviceDefinition& definition);

// Makes the request the current profile's choice, writes it into every present device's block
// and the devices, and saves the profiles into appDataDir. The report names each device that
// was not written; a save that fails is one more line.
ApplyReport ApplyLocally(const LightingRequest& request, const std::vector<DeviceDefinition*>& present, CProList& store,
                         const std::string& appDataDir);

}  // namespace vundro::cli
