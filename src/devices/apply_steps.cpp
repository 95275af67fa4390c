/*
 * Holds the apply steps that every driver shares. A message box raised during an apply goes to
 * this thread's innermost DeferredApplyMessages scope, or is shown at once when there is none.
 * ApplySession logs the start and looks up the device's block. Only when a block is found does it
 * record the progress window and set the reset flag, which its guard clears when the session ends.
 */
#include "devices/apply_steps.h"

#include <cstring>

#include "base/config.h"
#include "base/log.h"
#include "catalogue/definition.h"
#include "catalogue/profile.h"

namespace vundro {

namespace {
// Per thread, so only boxes raised on the thread that opened a scope are kept.
thread_local DeferredApplyMessages* tDeferred = nullptr;
}  // namespace

void ShowApplyMessage(const std::string& text, const std::string& caption, unsigned style) {
  if (tDeferred) {
    tDeferred->boxes_.push_back({text, caption, style});
    return;
  }
  GetUi().ShowMessageBox(text, caption, style);
}

// Scopes nest as a stack: each one restores the scope it replaced, so they must end in reverse
// order.
DeferredApplyMessages::DeferredApplyMessages() : outer_(tDeferred) { tDeferred = this; }

DeferredApplyMessages::~DeferredApplyMessages() { tDeferred = outer_; }

std::vector<DeferredApplyMessages::Box> DeferredApplyMessages::Take() {
  std::vector<Box> boxes;
  // Swapping leaves boxes_ empty, so a later ShowNow shows nothing twice.
  boxes.swap(boxes_);
  return boxes;
}

void DeferredApplyMessages::ShowNow() {
  std::vector<Box> boxes;
  boxes.swap(boxes_);
  for (const Box& box : boxes) GetUi().ShowMessageBox(box.text, box.caption, box.style);
}

void LogApplyStart(const ApplyStart& start, const DeviceDefinition* definition) {
  // A null definition logs VID and PID as 0000 and an empty name.
  const unsigned vid = definition ? definition->VID : 0;
  const unsigned pid = definition ? definition->PID : 0;
  if (start.withName)
    pfnLog("%s: VID=%04X PID=%04X Name=%s", start.line, vid, pid, definition ? definition->Name.c_str() : "");
  else
    pfnLog("%s: VID=%04X PID=%04X", start.line, vid, pid);
}

ApplySession::ApplySession(CHidDev& driver, const DeviceDefinition* definition, const ApplyStart& start,
                           Profile* profile, WindowHandle progress, uint32_t flags)
    : guard_(driver), flags_(flags) {
  LogApplyStart(start, definition);
  block_ = FindDeviceProfile(definition, profile);
  // Without a block, the window is not recorded and the reset flag stays unset.
  if (!block_) return;
  if (GetUi().IsWindowHandle(progress)) {
    window_ = progress;
  } else if (start.logNoWindow) {
    pfnLog("hWnd=0");
  }
  if (reset()) {
    driver.m_nResetFlag = 1;
    pfnLog("Apply Reset...");
  }
}

bool ApplySession::GoOnAfterFailure() { return gVar.GoWithNoDev != 0; }

void ClearModeSettings(DeviceProfile* block) {
  if (block) std::memset(block->modes, 0, sizeof block->modes);
}

}  // namespace vundro
