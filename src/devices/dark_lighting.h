#pragma once
// Each device's own dark, for lights out: what its family is sent so that it shows no light.
// The profile is a copy of the user's that is written and never stored.
#include "catalogue/definition.h"
#include "catalogue/profile.h"

namespace vundro {

// Sets the device's dark in the profile: the current lighting of its block, and for the two
// families that write the profile's shared choice instead (the Sonix keyboard, the headset)
// that choice. The device's driver, given this profile and APPLY_LED, then writes the dark.
// False when the device has no lighting the program can put out, or the profile has no block
// for a device whose driver reads one; the profile is then left as it was.
bool SetDarkLighting(const DeviceDefinition& definition, Profile* profile);

}  // namespace vundro
