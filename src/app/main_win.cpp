// Entry point of VundroSync.exe.
#include <windows.h>

#include "app/vundro_app.h"
#include "platform/system.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  vundro::LoadLibrariesFromSystemFolderOnly();
  return vundro::RunApplication(instance);
}
