/*
 * Closes the shared command handle on destruction or CloseDev, and hands the stop flag and both
 * events to StopDriverEvents when stopping.
 */
#include "devices/kb_dev.h"

#include "devices/hid_access.h"

namespace vundro {

CDevKeyboardBase::~CDevKeyboardBase() { CloseHidHandle(m_hCmd); }

int CDevKeyboardBase::AttachWnd(WindowHandle owner) {
  m_hOwner = owner;
  return 1;
}

int CDevKeyboardBase::StopDev() {
  StopDriverEvents(m_nStop, m_hStopEvent, m_hReadEvent, 400);
  return 1;
}

void CDevKeyboardBase::CloseDev() { CloseHidHandle(m_hCmd); }

}  // namespace vundro
