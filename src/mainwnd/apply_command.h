#pragma once
// The Apply and Restore buttons of the main window: store or reset the lighting choice, start
// the dispatch, run the progress dialog and save the profiles.
#include <string>
#include <vector>

#include "base/config.h"
#include "base/progress_setup.h"
#include "catalogue/catalogue.h"
#include "platform/ui.h"

namespace vundro {

struct DeviceDefinition;
class LightingPanel;

// The values every Apply and Restore uses.
ProgressDialogSetup ApplyProgressSetup();

class ApplyCommandHost {
 public:
  virtual ~ApplyCommandHost() = default;
  // The definition of the first selected device icon's page, or null.
  virtual DeviceDefinition* SelectedDefinition() = 0;
  // The definitions of the device slots that have a page, in slot order.
  virtual std::vector<DeviceDefinition*> ShownDevices() = 0;
  // Runs the progress dialog modally over the main window; returns when it has closed.
  virtual void RunProgressDialog(const ProgressDialogSetup& setup) = 0;
  virtual WindowHandle Owner() = 0;
  // The catalogue whose present devices the dispatch writes.
  virtual const CSupportDevList& Catalogue() { return gSupportDevList; }
  // True once the exit command has run (a confirmation's message loop may run it).
  virtual bool Exiting() { return false; }
};

enum class ApplyCommand { kApply, kRestore };

// Runs the command; true when the dispatch was requested and the profiles were saved. While an
// apply still runs, the command is kept for RunPendingApplyCommand (and false returned).
bool RunApplyCommand(ApplyCommand command, ApplyCommandHost& host, LightingPanel& panel);
// Runs the kept command, if any (the owner window got WM_APPLY_DISPATCH_DONE).
bool RunPendingApplyCommand(ApplyCommandHost& host, LightingPanel& panel);
// Forgets a kept command (the program ends).
void DropPendingApplyCommand();

}  // namespace vundro
