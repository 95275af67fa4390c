#include "app/vundro_app.h"

#include "app/config.h"
#include "app/globals.h"
#include "app/log.h"
#include "app/startup.h"
#include "emulation_mode.h"
#include "platform/system.h"

namespace vundro {

int RunApplication(HINSTANCE) {
  gszExeDir = GetExeDir();
  if (gszExeDir.empty()) return 0;
  ReadConfig();
  CreateAppDataDir();
  LogLaunch();
  emu::SelectHidSystem(GetCommandLineArguments());
  pfnLog("Driver exit");
  return 0;
}

}  // namespace vundro
