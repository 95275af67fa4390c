/*
 * Both the destructor and CloseDev close the shared handle and zero it.
 */
#include "devices/handle_dev.h"

#include "devices/hid_access.h"

namespace vundro {

CDevHandleBase::~CDevHandleBase() { CloseHidHandle(m_hDevice); }

void CDevHandleBase::CloseDev() { CloseHidHandle(m_hDevice); }

}  // namespace vundro
