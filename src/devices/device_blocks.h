#pragma once
// The blocks a found device gets in the profiles, filled by its driver.
#include "catalogue/profile.h"

namespace vundro {

// Gives a found device a block with its driver's defaults in every profile that has none, or
// counts one more use of it.
void EnsureDeviceProfile(const DeviceDefinition* definition, CProList& store = ProfileStore);

}  // namespace vundro
