#pragma once
// Choosing and creating the driver of a device definition.
#include "devices/hid_dev.h"

namespace vundro {

struct DeviceDefinition;

enum class DriverClass { kNone, kJXMS_8948, kJXKB_816, kWismicroKB, kSonixKB, kFan, kMS2, kHeadset };

// The class that serves a definition, from its DevFlag and DevType.
DriverClass ChooseDriverClass(const DeviceDefinition& definition);
// "CDevJXMS_8948" and so on; "none" for kNone.
const char* DriverClassName(DriverClass driverClass);

// Whether the class writes lighting at all (the JX keyboard's driver sends nothing).
bool WritesLighting(const DeviceDefinition& definition);

// Gives a definition without driver the driver its DevFlag and DevType call for and returns it;
// a definition that already has one keeps it. Null when no class serves the definition.
CHidDev* InitHidDev(DeviceDefinition* definition);

}  // namespace vundro
