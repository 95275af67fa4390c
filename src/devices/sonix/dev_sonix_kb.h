#pragma once
// Keyboards of the Sonix families (10 to 13): 65-byte feature reports on the keyboard interface.
#include "devices/kb_dev.h"

namespace vundro {

class CDevSonixKB : public CDevKeyboardBase {
 public:
  explicit CDevSonixKB(DeviceDefinition* definition) : CDevKeyboardBase(definition) {}
};

// Input length 9, feature length 65, and the product string, without leading and trailing
// blanks, equal to the definition's Name.
int AnalyzeSonixKB(HidHandle handle, int inputLength, int outputLength, int featureLength, CHidDev* driver);

}  // namespace vundro
