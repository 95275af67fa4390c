// Entry point of VundroSync.exe.
#include <windows.h>

#include "app/vundro_app.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { return vundro::RunApplication(instance); }
