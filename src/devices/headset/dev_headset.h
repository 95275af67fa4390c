#pragma once
// The headset, reached through the LED library rather than HID reports.
#include "devices/apply_steps.h"
#include "devices/hid_dev.h"

namespace vundro {

class CDevHeadset : public CHidDev {
 public:
  explicit CDevHeadset(DeviceDefinition* definition) : m_pDefinition(definition) {}
  // Asks the library how many headsets there are and keeps the count.
  int FindDev(int reserved1 = 0, int reserved2 = 0) override;
  int AttachWnd(WindowHandle owner) override { return KeepFirstOwner(owner); }
  // The device count the library returned, where the other drivers keep their handle.
  HidHandle GetDevHandle() override { return static_cast<HidHandle>(m_nDevCount.load()); }
  // A headset block holds no settings of its own.
  void LoadDefault(DeviceProfile* block) override { ClearModeSettings(block); }
  // Writes the profile's shared lighting choice.
  int ApplySetting(Profile* profile, WindowHandle progress, unsigned progressMessage, uint32_t flags) override;

  // Written on the UI thread, read by the apply thread.
  std::atomic<int> m_nDevCount{0};
  DeviceDefinition* m_pDefinition = nullptr;
};

// The library's values for a shared lighting choice; -1 outside the tables.
int HeadsetModeOf(int choice);
int HeadsetSpeedOf(int speedChoice);
int HeadsetLightOf(int lightChoice);
// One colour component as the library takes it: a 4-bit inverted intensity.
int HeadsetComponent(uint8_t component);

inline constexpr const char* kLedLibraryFile = "HMK_Q714LED.dll";

// Hands the LED library a HID access that follows the HID system in force, so that it reaches
// the emulated headset in emulation mode and in tests, and drops the headset the library had
// found. False when the library takes no such access (it has only the four lighting calls).
bool ConnectLedLibrary();

}  // namespace vundro
