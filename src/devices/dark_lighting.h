#pragma once
// Each device's own dark, for lights out: what its family is sent so that it shows no light.
// The block is a copy of the device's settings that is written and never stored.
#include "catalogue/definition.h"
#include "catalogue/profile.h"

namespace vundro {

// Sets the block's current lighting to the device's dark setting. False when the device has
// no lighting to put out (the block is left as it was).
bool SetDarkLighting(const DeviceDefinition& definition, DeviceProfile* block);

}  // namespace vundro
