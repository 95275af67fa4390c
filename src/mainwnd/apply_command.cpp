#include "mainwnd/apply_command.h"

#include <optional>

#include "base/globals.h"
#include "base/texts.h"
#include "catalogue/definition.h"
#include "catalogue/profile.h"
#include "catalogue/profile_store.h"
#include "mainwnd/apply_flow.h"
#include "mainwnd/lighting_panel.h"
#include "platform/system.h"

namespace vundro {
namespace {

std::string SkinFile(const char* name) { return gszExeDir + "skins" + kPathSep + name; }

// A command clicked while a dispatch still runs; it runs when the dispatch has ended, and the
// last of several such clicks is the one that runs. UI thread only.
struct PendingCommand {
  ApplyCommand command;
  bool confirmed;  // a Restore the user has already said yes to
};
std::optional<PendingCommand> gPendingCommand;

bool RunCommand(ApplyCommand command, bool confirmed, ApplyCommandHost& host, LightingPanel& panel);

}  // namespace

ProgressDialogSetup ApplyProgressSetup() {
  ProgressDialogSetup setup;
  setup.background = SkinFile("progress_nr.png");
  setup.fill = SkinFile("progress_ov.png");
  setup.bar = {50, 97, 482, 106};
  setup.text = tc_msg[11];
  setup.textRect = {15, 12, 455, 32};
  setup.minimum = 0;
  setup.maximum = 100;
  setup.trace = 0;
  return setup;
}

bool RunApplyCommand(ApplyCommand command, ApplyCommandHost& host, LightingPanel& panel) {
  return RunCommand(command, false, host, panel);
}

namespace {

bool RunCommand(ApplyCommand command, bool confirmed, ApplyCommandHost& host, LightingPanel& panel) {
  if (host.Exiting()) return false;
  Ui& ui = GetUi();
  const WindowHandle owner = host.Owner();
  DeviceDefinition* selected = host.SelectedDefinition();
  CHidDev* driver = selected ? selected->pDriver : nullptr;
  if (!driver) {
    ui.ShowInfoMessage(owner, "Apply: pDev=0");
    return false;
  }
  if (driver->GetDevHandle() == 0 && !gVar.GoWithNoDev) {
    ui.ShowInfoMessage(owner, tc_msg[1]);
    return false;
  }

  // A click that reaches the button while an apply runs (an ApplyNow write, or an apply whose
  // dialog was closed early) is done once that apply has ended.
  if (NotifyWhenDispatchEnds()) {
    gPendingCommand = PendingCommand{command, confirmed};
    return false;
  }

  uint32_t flags = APPLY_LED;
  if (command == ApplyCommand::kRestore) {
    if (!confirmed) {
      if (!ui.AskConfirmation(owner, tc_msg[0])) return false;
      // The question's message loop may have ended the program, changed or unplugged the
      // selected device or started an apply: everything is checked again.
      return RunCommand(command, true, host, panel);
    }
    Profile* profile = ProfileStore.GetCurrent();
    if (!profile) return false;
    {
      ProfileWriteLock lock;
      SetSyncDefaults(profile);
    }
    panel.ShowProfile(profile);
    {
      ProfileWriteLock lock;
      if (DeviceProfile* block = FindDeviceProfile(selected, profile)) driver->LoadDefault(block);
    }
    // The defaults fill every hardware mode of the block; only a reset apply writes the modes
    // other than the current one, so the device ends up holding what the profile now says.
    flags |= APPLY_RESET;
  } else {
    panel.ReadSyncUI();
  }

  const ProgressDialogSetup setup = ApplyProgressSetup();
  // One apply at a time: a dialog without its dispatch would wait for a close that never comes.
  if (!StartApplyDispatch(host.ShownDevices(), host.Catalogue(), flags)) return false;
  host.RunProgressDialog(setup);
  SaveProfiles();
  SaveCurrentId();
  return true;
}

}  // namespace

bool RunPendingApplyCommand(ApplyCommandHost& host, LightingPanel& panel) {
  if (!gPendingCommand) return false;
  const PendingCommand pending = *gPendingCommand;
  gPendingCommand.reset();
  return RunCommand(pending.command, pending.confirmed, host, panel);
}

void DropPendingApplyCommand() { gPendingCommand.reset(); }

}  // namespace vundro
