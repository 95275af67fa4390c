#pragma once
// The main window: a dialog on the blank main template, titled with the configured title,
// which is also the name under which a second instance finds it.
#include <windows.h>

#include "platform/win32/framework.h"

namespace vundro {

class CVundroDlg : public CDialog {
 public:
  CVundroDlg() : CDialog(kIddMain) {}

  // Shows and activates the window (tray click, a second instance's request).
  void ShowMainWindow();

 protected:
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace vundro
