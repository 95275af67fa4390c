#pragma once
// Start-up steps that do not need a window.
#include <string>

namespace vundro {

// Forms gszAppDataDir from the local application-data folder and appdir, and creates it
// (one level; a failure is not reported).
void CreateAppDataDir();

// The "Launch ..." lines that mark the start of a run in the log.
void LogLaunch();

}  // namespace vundro
