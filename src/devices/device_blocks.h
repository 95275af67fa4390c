#pragma once
// The blocks a found device gets in the profiles, filled by its driver.
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/profile.h"

namespace vundro {

// Gives a found device a block with its driver's defaults in every profile that has none, or
// counts one more use of it. A block of a device of the catalogue that is present is never
// given to another.
void EnsureDeviceProfile(const DeviceDefinition* definition, CProList& store = ProfileStore,
                         const CSupportDevList& catalogue = gSupportDevList);

// Before devices are written: every present device of the list that lacks a block in a profile
// (taken earlier, or a file from before it was found) gets one, without counting a use. The
// blocks of the list's present devices are kept.
void EnsurePresentBlocks(const std::vector<DeviceDefinition*>& devices, CProList& store = ProfileStore);

}  // namespace vundro
