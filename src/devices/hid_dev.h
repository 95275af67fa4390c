#pragma once
// The driver interface every device family implements.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/hid_system.h"
#include "platform/ui.h"

namespace vundro {

struct DeviceDefinition;
struct DeviceProfile;
struct Profile;

constexpr uint32_t APPLY_LED = 0x2;
constexpr uint32_t APPLY_RESET = 0x80000000u;

class CHidDev {
 public:
  // Slot 0.
  virtual ~CHidDev() = default;
  // Slot 1. 0 not found; 1 found and opened; 2 or more: that many attached, none opened; -1 unusable.
  virtual int FindDev(int reserved1 = 0, int reserved2 = 0) { return 1; }
  // Slot 2.
  virtual int AttachWnd(WindowHandle owner) { return 1; }
  // Slot 3.
  virtual int StopDev() { return 1; }
  // Slot 4. The primary handle; 0 while the device is not open.
  virtual HidHandle GetDevHandle() { return 0; }
  // Slot 5.
  virtual void CloseDev() {}
  // Slot 6. Fills a device block with the device's defaults.
  virtual void LoadDefault(DeviceProfile* block) {}
  // Slot 7: kept by every class, called by nothing.
  virtual int Reserved7() { return 1; }
  // Slot 8. Writes the device's settings from the profile; 1 written, 0 failed.
  virtual int ApplySetting(Profile* profile, WindowHandle progress, unsigned progressMessage, uint32_t flags) {
    return 1;
  }
  // After the slots: the ModeSettings of a device block (0 to 4) whose lighting ApplySetting
  // writes, so that the lighting choice is put where the apply takes it from.
  virtual int LightingModeIndex(const DeviceProfile& block);

  // 1 while an apply with APPLY_RESET runs. The apply thread writes it while the UI thread may
  // look at it.
  std::atomic<int> m_nResetFlag{0};
  // Pause in ms between a query and the read of its answer during FindDev.
  int m_nCmdDelay = 0;
  WindowHandle m_hOwner = 0;
  // Held by whoever talks to the device from outside the driver's own threads: the apply worker
  // for a whole ApplySetting, the UI thread for a removal check, so their reports never mix.
  std::mutex m_accessLock;

 protected:
  // AttachWnd of the drivers that keep the first owner given.
  int KeepFirstOwner(WindowHandle owner) {
    if (!m_hOwner) m_hOwner = owner;
    return 1;
  }
};

// Stopping as the drivers with events do it: set the stop flag; when there is a stop event,
// signal it, give the reader waitMs to see it and close it; close the read event.
void StopDriverEvents(std::atomic<int>& stopFlag, HidEvent& stopEvent, HidEvent& readEvent, uint32_t waitMs);

}  // namespace vundro
