// The native build has no windows of other processes to ask.
#include "platform/window_request.h"

namespace vundro {

WindowHandle FindTopLevelWindow(const wchar_t*, const std::string&, const wchar_t*) { return 0; }

uintptr_t OpenNamedMutex(const wchar_t*, bool* existed) {
  if (existed) *existed = false;
  return 1;
}

void CloseNamedMutex(uintptr_t) {}

WindowRequestStatus SendWindowRequest(WindowHandle, uint32_t, uint32_t, const std::string&, uint32_t, std::string*) {
  return WindowRequestStatus::kRefused;
}

std::optional<WindowRequest> ReadWindowRequest(intptr_t) { return std::nullopt; }

bool SendWindowReply(WindowHandle, uint32_t, const std::string&, uint32_t) { return false; }

}  // namespace vundro
