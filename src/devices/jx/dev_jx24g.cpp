// The 2.4 GHz JX mouse (variant 5): its own search and apply on the CDevJXMS_8948 class.
#include "devices/jx/dev_jx.h"

namespace vundro {

// Until its search is built such a mouse is not found, so it is never written either.
int CDevJXMS_8948::FindDevJX24G() { return 0; }

int CDevJXMS_8948::Apply_JX24G(Profile*, WindowHandle, uint32_t) { return 0; }

}  // namespace vundro
