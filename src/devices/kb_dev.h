#pragma once
// What the Sonix and Wismicro keyboard drivers share: one command handle, and events and a stop
// flag that no operation of theirs creates.
#include <atomic>

#include "devices/hid_dev.h"

namespace vundro {

class CDevKeyboardBase : public CHidDev {
 public:
  explicit CDevKeyboardBase(DeviceDefinition* definition) : m_pDefinition(definition) {}
  ~CDevKeyboardBase() override;
  int AttachWnd(WindowHandle owner) override;
  int StopDev() override;
  HidHandle GetDevHandle() override { return m_hCmd; }
  void CloseDev() override;

  HidHandle m_hCmd = 0;
  HidEvent m_hReadEvent = 0;
  HidEvent m_hStopEvent = 0;
  std::atomic<int> m_nStop{0};
  DeviceDefinition* m_pDefinition = nullptr;
};

}  // namespace vundro
