#pragma once
// The optional menu library MenuEx.dll. Start-up loads it once; a missing library or missing
// entry points do no harm, every caller checks its pointer.
#include <windows.h>

#include <string>

#include "controls/control_look.h"

namespace vundro {

using MenuExFn = int(WINAPI*)();
using MenuExAlignFn = int(WINAPI*)(int align);

extern FARPROC pfnDllPreTranslateMessage;
extern FARPROC pfnCreateMenuEx;
extern MenuExFn pfnDestroyMenuEx;
extern FARPROC pfnSetGdiInit;
extern MenuExAlignFn pfnSetMenuAlign;

// Loads MenuEx.dll from the program folder (ending with the separator) and looks up its entry
// points. Null when it is missing or lacks one of the first four entry points (those found stay
// set); otherwise calls SetMenuAlign with the look's menu alignment when present and returns the
// module.
HMODULE LoadMenuExLibrary(const std::string& programFolder, const ControlLook& look);

}  // namespace vundro
