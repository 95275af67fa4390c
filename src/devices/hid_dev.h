#pragma once
// The driver interface every device family implements.
#include <cstdint>

#include "platform/ui.h"

namespace vundro {

struct DeviceDefinition;
struct DeviceProfile;
struct Profile;

constexpr uint32_t APPLY_LED = 0x2;
constexpr uint32_t APPLY_RESET = 0x80000000u;

class CHidDev {
 public:
  virtual ~CHidDev() = default;
  // 0 not found; 1 found and opened; 2 or more: that many attached, none opened; -1 unusable.
  virtual int FindDev(int reserved1 = 0, int reserved2 = 0) { return 1; }
  virtual int AttachWnd(WindowHandle owner) { return 1; }
  virtual int StopDev() { return 1; }
  // The primary handle; 0 while the device is not open.
  virtual uintptr_t GetDevHandle() { return 0; }
  virtual void CloseDev() {}
  // Fills a device block with the device's defaults.
  virtual void LoadDefault(DeviceProfile* block) {}
  virtual int Reserved7() { return 1; }
  // Writes the device's settings from the profile; 1 written, 0 failed.
  virtual int ApplySetting(Profile* profile, WindowHandle progress, unsigned progressMessage, uint32_t flags) {
    return 1;
  }

  int m_nResetFlag = 0;
  int m_nCmdDelay = 0;
  WindowHandle m_hOwner = 0;
};

}  // namespace vundro
