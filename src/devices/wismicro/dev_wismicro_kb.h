#pragma once
// Keyboards of the Wismicro families (0 to 9): 32-byte output reports written to the interface.
#include <cstdint>

#include "devices/kb_dev.h"

namespace vundro {

class CDevWismicroKB : public CDevKeyboardBase {
 public:
  // Keeps a copy of the definition's Name, which the product string must contain.
  explicit CDevWismicroKB(DeviceDefinition* definition);

  HidHandle m_hNotify = 0;  // stays empty
  char16_t m_szName[30] = {};
  uint32_t m_nDevCode = 0;
};

// Input and output length 32, and the product string containing the driver's copy of Name.
int AnalyzeWismicroKB(HidHandle handle, int inputLength, int outputLength, int featureLength, CHidDev* driver);

}  // namespace vundro
