#include "app/startup.h"

#include "app/config.h"
#include "app/globals.h"
#include "app/log.h"
#include "platform/clock.h"
#include "platform/system.h"

namespace vundro {

void CreateAppDataDir() {
  gszAppDataDir = GetLocalAppDataDir() + kPathSep + gVar.appdir + kPathSep;
  if (!FileExists(gszAppDataDir)) CreateDir(gszAppDataDir);
}

void LogLaunch() {
  const LocalTime t = GetClock().Now();
  pfnLog("--------------------------------------------------");
  pfnLog("Launch %04d-%d-%d:%dH, Ver=%s, Title=%s", t.year, t.month, t.day, t.hour, gVar.Ver.c_str(),
         gVar.pszTitle.c_str());
}

}  // namespace vundro
