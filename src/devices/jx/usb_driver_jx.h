#pragma once
// The JX command channel of one device: its command, data and notify interfaces.
#include <atomic>

#include "platform/hid_system.h"

namespace vundro {

class CUSBDriverJX {
 public:
  CUSBDriverJX() = default;
  virtual ~CUSBDriverJX() { Close(); }
  CUSBDriverJX(const CUSBDriverJX&) = delete;
  CUSBDriverJX& operator=(const CUSBDriverJX&) = delete;

  // Closes each of the three handles that is open and sets it to 0.
  void Close();

  int Variant() const { return m_nDevFlag & 0xF; }

  int m_nDevFlag = 0;    // copy of the definition's DevFlag; the low four bits are the JX variant
  int m_nCmdDelay = 30;  // ms between a command and the read of its answer
  HidHandle m_hCmd = 0;
  HidHandle m_hData = 0;
  // The service thread reads it on every pass while FindDev may reopen it.
  std::atomic<HidHandle> m_hNotify{0};
};

}  // namespace vundro
