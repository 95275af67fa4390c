#include "devices/jx/usb_driver_jx.h"

#include "devices/hid_access.h"

namespace vundro {

void CUSBDriverJX::Close() {
  CloseHidHandle(m_hCmd);
  CloseHidHandle(m_hData);
  if (const HidHandle notify = m_hNotify.exchange(0)) GetHidSystem().Close(notify);
}

}  // namespace vundro
