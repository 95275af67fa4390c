#pragma once
// The steps that every driver's ApplySetting and LoadDefault share around their own work.
#include <cstdint>
#include <string>
#include <vector>

#include "devices/hid_dev.h"

namespace vundro {

// How a class announces its apply.
struct ApplyStart {
  const char* line;         // first word of the start line, e.g. "CDevMS2::ApplySetting"
  bool withName = true;     // the line ends with " Name=" and the definition's Name
  bool logNoWindow = true;  // log "hWnd=0" when the progress handle names no window
};

// Logs "<line>: VID=%04X PID=%04X[ Name=%s]" with the definition's identity.
void LogApplyStart(const ApplyStart& start, const DeviceDefinition* definition);

// Sets the driver's reset flag back to 0 when the apply ends, however it ends.
class ResetFlagGuard {
 public:
  explicit ResetFlagGuard(CHidDev& driver) : driver_(driver) {}
  ~ResetFlagGuard() { driver_.m_nResetFlag = 0; }
  ResetFlagGuard(const ResetFlagGuard&) = delete;
  ResetFlagGuard& operator=(const ResetFlagGuard&) = delete;

 private:
  CHidDev& driver_;
};

// One run of ApplySetting. The constructor logs the start line, finds the device's block in the
// profile, checks the progress window and, on APPLY_RESET, sets the reset flag and logs
// "Apply Reset..."; the class does its work only when block() is not null (else it returns 0
// at once, having written nothing). The reset flag is 0 again when the session ends.
class ApplySession {
 public:
  ApplySession(CHidDev& driver, const DeviceDefinition* definition, const ApplyStart& start, Profile* profile,
               WindowHandle progress, uint32_t flags);

  DeviceProfile* block() const { return block_; }
  // The progress window, or 0 when the handle given named none.
  WindowHandle window() const { return window_; }
  bool lighting() const { return (flags_ & APPLY_LED) != 0; }
  bool reset() const { return (flags_ & APPLY_RESET) != 0; }
  // After a failed step: true when the apply goes on (the GoWithNoDev option), false when it
  // ends with 0.
  static bool GoOnAfterFailure();

 private:
  ResetFlagGuard guard_;
  DeviceProfile* block_ = nullptr;
  WindowHandle window_ = 0;
  uint32_t flags_;
};

// A message box a driver raises during its apply. The apply worker holds the driver's access
// lock meanwhile, and a removal check of the window waits for that lock: so inside a
// DeferredApplyMessages scope of this thread the box is kept and shown when the scope shows it,
// after the lock is released. Outside such a scope it is shown at once.
void ShowApplyMessage(const std::string& text, const std::string& caption, unsigned style);

class DeferredApplyMessages {
 public:
  DeferredApplyMessages();
  ~DeferredApplyMessages();  // drops what was not shown
  DeferredApplyMessages(const DeferredApplyMessages&) = delete;
  DeferredApplyMessages& operator=(const DeferredApplyMessages&) = delete;
  // Shows the kept boxes in order (without owner, as the drivers raise them).
  void ShowNow();
  struct Box {
    std::string text, caption;
    unsigned style;
  };
  // Hands the kept boxes to a caller that shows them later.
  std::vector<Box> Take();

 private:
  friend void ShowApplyMessage(const std::string&, const std::string&, unsigned);
  std::vector<Box> boxes_;
  DeferredApplyMessages* outer_;
};

// The first step of every LoadDefault: zero the five ModeSettings, keeping the identity, the
// current mode, the use count and the reserved tail.
void ClearModeSettings(DeviceProfile* block);

}  // namespace vundro
