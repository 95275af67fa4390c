#pragma once
// The MS2 mice: 64-byte feature reports on one vendor-defined interface.
#include <cstdint>

#include "devices/hid_dev.h"

namespace vundro {

class CDevMS2 : public CHidDev {
 public:
  explicit CDevMS2(DeviceDefinition* definition) : m_pDefinition(definition) {}
  ~CDevMS2() override;
  int AttachWnd(WindowHandle owner) override { return KeepFirstOwner(owner); }
  HidHandle GetDevHandle() override { return m_hDevice; }
  void CloseDev() override;

  HidHandle m_hDevice = 0;
  DeviceDefinition* m_pDefinition = nullptr;
  uint32_t m_nDevCode = 0;
};

// Input length 16, feature length 64, and a product string that does not differ from the
// definition's USBString (a definition without one, or an unreadable string, accepts).
int AnalyzeMS2(HidHandle handle, int inputLength, int outputLength, int featureLength, CHidDev* driver);

}  // namespace vundro
