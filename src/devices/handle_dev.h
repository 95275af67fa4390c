#pragma once
// What the MS2 mouse and fan drivers share: one device handle, the definition and a copy of
// its device code; they keep the first owner window given.
#include <cstdint>

#include "devices/hid_dev.h"

namespace vundro {

class CDevHandleBase : public CHidDev {
 public:
  explicit CDevHandleBase(DeviceDefinition* definition) : m_pDefinition(definition) {}
  ~CDevHandleBase() override;
  int AttachWnd(WindowHandle owner) override { return KeepFirstOwner(owner); }
  HidHandle GetDevHandle() override { return m_hDevice; }
  void CloseDev() override;

  HidHandle m_hDevice = 0;
  DeviceDefinition* m_pDefinition = nullptr;
  uint32_t m_nDevCode = 0;
};

}  // namespace vundro
