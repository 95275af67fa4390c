/*
 * Defines the four apply calls with empty bodies; the running check always answers false.
 */
#include "app/apply_flow.h"

namespace vundro {

void StartApplyThread(WindowHandle) {}
void EndApplyThread() {}
void StartApplyDispatch(const std::vector<DeviceDefinition*>&) {}
bool IsApplyDispatchRunning() { return false; }

}  // namespace vundro
