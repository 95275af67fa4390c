#pragma once
// Writing the current profile into the present devices: one long-lived worker that applies one
// device at a time, and a short-lived dispatcher that hands it every present device in turn and
// reports the percentage to the progress dialog.
#include <vector>

#include "platform/ui.h"

namespace vundro {

struct DeviceDefinition;

// Starts the worker; owner is the main window (owner of the worker's message boxes).
void StartApplyThread(WindowHandle owner);
// Ends the worker (window destruction).
void EndApplyThread();
// Copies the lighting choice into every shown device's block (shown: the definitions of the
// device slots that have a page, in slot order) and starts a dispatcher unless one runs.
void StartApplyDispatch(const std::vector<DeviceDefinition*>& shown);
// True while a dispatcher runs.
bool IsApplyDispatchRunning();

}  // namespace vundro
