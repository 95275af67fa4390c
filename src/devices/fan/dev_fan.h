#pragma once
// The LED fan controller: 65-byte output reports, one parameter each, and a keep-alive report.
#include <atomic>
#include <thread>

#include "devices/handle_dev.h"

namespace vundro {

class CDevFan : public CDevHandleBase {
 public:
  explicit CDevFan(DeviceDefinition* definition) : CDevHandleBase(definition) {}

  std::atomic<int> m_nBusy{0};  // 1 while a report sequence is written (keep-alive or apply)
  std::thread m_hKeepAlive;
};

// Input and output length 65.
int AnalyzeFan(HidHandle handle, int inputLength, int outputLength, int featureLength, CHidDev* driver);

}  // namespace vundro
