#pragma once
// The one text font of the main window and the skinned controls (Windows build).
#include <windows.h>

namespace vundro {

// Null until start-up made it.
extern HFONT gAppFont;

}  // namespace vundro
