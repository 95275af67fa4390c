#pragma once
// Translating the profile's shared lighting choice into each shown device's own lighting effect,
// through the device's SyncMode, SyncSpeed and SyncLight tables.
#include <vector>

namespace vundro {

struct DeviceDefinition;
struct Profile;

// shown: the definitions of the device slots that have a page, in slot order. Writes into the
// profile; the caller holds ProfileWriteLock when the apply worker may be running. Returns the
// number of devices synced.
int SyncLED(const std::vector<DeviceDefinition*>& shown, Profile* profile);

}  // namespace vundro
