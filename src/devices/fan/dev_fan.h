#pragma once
// The LED fan controller: 65-byte output reports, one parameter each, and a keep-alive report.
#include <atomic>
#include <cstdint>
#include <thread>

#include "devices/hid_dev.h"

namespace vundro {

class CDevFan : public CHidDev {
 public:
  explicit CDevFan(DeviceDefinition* definition) : m_pDefinition(definition) {}
  ~CDevFan() override;
  int AttachWnd(WindowHandle owner) override { return KeepFirstOwner(owner); }
  HidHandle GetDevHandle() override { return m_hDevice; }
  void CloseDev() override;

  HidHandle m_hDevice = 0;
  DeviceDefinition* m_pDefinition = nullptr;
  uint32_t m_nDevCode = 0;
  std::atomic<int> m_nBusy{0};  // 1 while a report sequence is written (keep-alive or apply)
  std::thread m_hKeepAlive;
};

// Input and output length 65.
int AnalyzeFan(HidHandle handle, int inputLength, int outputLength, int featureLength, CHidDev* driver);

}  // namespace vundro
