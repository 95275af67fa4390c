#pragma once
// The JX family drivers: the wired and 2.4 GHz mice (CDevJXMS_8948) and the keyboard
// (CDevJXKB_816). Both embed a CUSBDriverJX and share the fields of CDevJXBase.
#include <atomic>
#include <cstdint>

#include "devices/hid_dev.h"
#include "devices/jx/usb_driver_jx.h"

namespace vundro {

// What the thread reading the notify interface works with.
struct ServiceThreadParam {
  std::atomic<HidHandle>* phNotify = nullptr;
  uint8_t reportId = 7;
  uint32_t readLength = 8;
  WindowHandle owner = 0;
  HidEvent readEvent = 0;
  HidEvent stopEvent = 0;
  std::atomic<int>* pStop = nullptr;
};

class CDevJXBase : public CHidDev {
 public:
  explicit CDevJXBase(DeviceDefinition* definition);
  ~CDevJXBase() override;
  void CloseDev() override;

  HidEvent m_hReadEvent = 0;  // overlapped reads of the notify interface
  HidEvent m_hStopEvent = 0;
  std::atomic<int> m_nStop{0};
  ServiceThreadParam m_param;
  DeviceDefinition* m_pDefinition = nullptr;
  CUSBDriverJX m_usb;
  std::atomic<int> m_bCounting{0};  // 1 while FindDev only counts devices
  uint32_t m_nExpectedDevCode = 0;  // the definition's DevCode (2.4 GHz variant)
};

class CDevJXMS_8948 : public CDevJXBase {
 public:
  explicit CDevJXMS_8948(DeviceDefinition* definition) : CDevJXBase(definition) {}
  int StopDev() override;
  HidHandle GetDevHandle() override { return m_usb.m_hCmd; }

  uint16_t m_wMatchedPid = 0;  // 2.4 GHz variant: the product ID that was found
};

class CDevJXKB_816 : public CDevJXBase {
 public:
  explicit CDevJXKB_816(DeviceDefinition* definition) : CDevJXBase(definition) {}
  int AttachWnd(WindowHandle owner) override;
  int StopDev() override;
};

// Analysers of the JX interfaces (FindHidInterface).
int Analyze1(HidHandle handle, int inputLength, int outputLength, int featureLength, CHidDev* driver);
int Analyze2(HidHandle handle, int inputLength, int outputLength, int featureLength, CHidDev* driver);
int AnalyzeNotify(HidHandle handle, int inputLength, int outputLength, int featureLength, CHidDev* driver);
int Aly2_JX24G(HidHandle handle, int inputLength, int outputLength, int featureLength, CHidDev* driver);

}  // namespace vundro
