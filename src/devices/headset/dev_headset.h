#pragma once
// The headset, reached through the LED library rather than HID reports.
#include "devices/apply_steps.h"
#include "devices/hid_dev.h"

namespace vundro {

class CDevHeadset : public CHidDev {
 public:
  explicit CDevHeadset(DeviceDefinition* definition) : m_pDefinition(definition) {}
  int AttachWnd(WindowHandle owner) override { return KeepFirstOwner(owner); }
  // The device count the library returned, where the other drivers keep their handle.
  HidHandle GetDevHandle() override { return static_cast<HidHandle>(m_nDevCount); }
  // A headset block holds no settings of its own.
  void LoadDefault(DeviceProfile* block) override { ClearModeSettings(block); }

  int m_nDevCount = 0;
  DeviceDefinition* m_pDefinition = nullptr;
};

}  // namespace vundro
