#include "devices/fan/dev_fan.h"

#include "devices/hid_access.h"

namespace vundro {

CDevFan::~CDevFan() { CloseHidHandle(m_hDevice); }

void CDevFan::CloseDev() { CloseHidHandle(m_hDevice); }

int AnalyzeFan(HidHandle, int inputLength, int outputLength, int, CHidDev*) {
  return inputLength == 65 && outputLength == 65;
}

}  // namespace vundro
