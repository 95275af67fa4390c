#pragma once
// The application object: start-up, single instance, shut-down.
#if defined(_WIN32)
#include <windows.h>

namespace vundro {

// Runs the program; returns the process exit code.
int RunApplication(HINSTANCE instance);

}  // namespace vundro
#endif
