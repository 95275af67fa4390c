#pragma once
// The MS2 mice: 64-byte feature reports on one vendor-defined interface.
#include "devices/handle_dev.h"

namespace vundro {

class CDevMS2 : public CDevHandleBase {
 public:
  explicit CDevMS2(DeviceDefinition* definition) : CDevHandleBase(definition) {}
};

// Input length 16, feature length 64, and a product string that does not differ from the
// definition's USBString (a definition without one, or an unreadable string, accepts).
int AnalyzeMS2(HidHandle handle, int inputLength, int outputLength, int featureLength, CHidDev* driver);

}  // namespace vundro
