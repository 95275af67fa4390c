#pragma once
// Keyboard definitions: the key table checks and the Fn layer.
#include <string>

#include "catalogue/definition.h"

namespace vundro {

// Shows a warning for every key whose first matrix index another key (with a function) shares.
void CheckMatrixDuplicates(int keyCount, const KeyAssign* keys);
// Fills the Fn half of the key records from the section FN of the file.
void ReadFnSection(const std::string& path, DeviceDefinition& def);
// The smallest Fn slot 0 to 63 that no key record holds, or -1.
int NextFreeFnSlot(const DeviceDefinition& def);

}  // namespace vundro
