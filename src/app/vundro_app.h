#pragma once
// The application object: start-up, single instance, shut-down.
#if defined(_WIN32)
#include <windows.h>

#include "base/app_font_win.h"
#include "base/messages.h"
#include "platform/win32/framework.h"

namespace vundro {

inline constexpr const wchar_t* kMutexName = kInstanceMutexName;
// The exit code of a start that ended without showing its window (or its tray icon) for a
// reason other than handing over to the running instance.
inline constexpr int kExitStartFailed = 1;

class CVundroApp : public CApp {
 protected:
  BOOL InitInstance() override;  // always FALSE: the main dialog runs inside it
  int ExitInstance() override;

 private:
  ULONG_PTR m_gdiplusToken = 0;
  HANDLE m_hMutex = nullptr;
  int m_bFontsReady = 0;
  int m_exitCode = 0;
};

// Runs the program; returns the process exit code.
int RunApplication(HINSTANCE instance);

void EnableDpiAwareness();
// The application font from appfont.ttf and FontName; 1 when it was created and registered.
int CreateAppFont();
void RemoveAppFont();

}  // namespace vundro
#endif
