/*
 * Drives the headset through the Q714 LED library. FindDev connects the library's HID access and
 * stores the headset count. ApplySetting maps the profile's shared lighting choice to library
 * values and calls mode, then colours for choices 1 and 2, then brightness and speed, with 5 ms
 * pauses.
 */
#include "devices/headset/dev_headset.h"

#include "base/log.h"
#include "catalogue/definition.h"
#include "catalogue/profile.h"
#include "platform/clock.h"
#include "q714led.h"

namespace vundro {
namespace {

constexpr uint32_t kCallPauseMs = 5;

int FromTable(int index, std::initializer_list<int> table) {
  if (index < 0 || index >= static_cast<int>(table.size())) return -1;
  return table.begin()[index];
}

}  // namespace

// Choice 0 maps to library mode 4, 1 to 1, 2 to 2 and 3 to 0; FromTable gives -1 beyond the list.
int HeadsetModeOf(int choice) { return FromTable(choice, {4, 1, 2, 0}); }
int HeadsetSpeedOf(int speedChoice) { return FromTable(speedChoice, {0, 2, 3}); }
int HeadsetLightOf(int lightChoice) { return FromTable(lightChoice, {0, 4, 6}); }
// The high nibble inverted: 0xFF gives 0, 0x80 gives 7, 0x00 gives 15.
int HeadsetComponent(uint8_t component) { return 15 - component / 16; }

int CDevHeadset::FindDev(int, int) {
  // Connecting first makes FindQ714Device search through the HID system in force.
  ConnectLedLibrary();
  const int count = FindQ714Device();
  m_nDevCount = count;
  pfnLog("CDevHeadset::FindHIDDevice = %d", count);
  return count;
}

int CDevHeadset::ApplySetting(Profile* profile, WindowHandle progress, unsigned, uint32_t flags) {
  const ApplySession session(*this, m_pDefinition, {"CDevHeadset::ApplySetting", true, false}, profile, progress,
                             flags);
  if (!session.block()) return 0;
  if (!session.lighting()) return 1;
  // A profile file may hold a choice outside the four; such a choice is not sent.
  const int choice = profile->nSyncChoice;
  if (choice < 0 || choice >= kSyncChoiceCount) return 0;
  const SyncEffect& sync = profile->sync[choice];
  const int mode = HeadsetModeOf(choice);
  const int speed = HeadsetSpeedOf(sync.nSpeed);
  const int light = HeadsetLightOf(sync.nLight);
  Clock& clock = GetClock();
  // Logs the failed call. True stops the apply; false means GoOnAfterFailure lets it go on.
  auto failed = [](const char* line) {
    pfnLog("%s", line);
    return !ApplySession::GoOnAfterFailure();
  };

  if (!SetQ714LedMode(mode, 1) && failed("SetQ714LedMode failed")) return 0;
  clock.Sleep(kCallPauseMs);
  int colors[Q714_COLOR_COUNT * 3] = {};
  // Choice 1 sends five colours and choice 2 one. Each COLORREF byte, red first, becomes a
  // component, and unused slots stay 0.
  const int colorCount = choice == 1 ? 5 : choice == 2 ? 1 : 0;
  for (int i = 0; i < colorCount; ++i) {
    const uint32_t color = sync.clrColors[i];
    colors[i * 3] = HeadsetComponent(static_cast<uint8_t>(color));
    colors[i * 3 + 1] = HeadsetComponent(static_cast<uint8_t>(color >> 8));
    colors[i * 3 + 2] = HeadsetComponent(static_cast<uint8_t>(color >> 16));
  }
  if (colorCount > 0 && !SetQ714LedColor(colors) && failed("SetQ714LedColor failed")) return 0;
  clock.Sleep(kCallPauseMs);
  if (!SetQ714LedFeature(light, speed, 0) && failed("SetQ714LedFeature failed")) return 0;
  pfnLog("CDevHeadset: mode=%d, light=%d, speed=%d, color=%06x", mode, light, speed, sync.clrColors[0]);
  return 1;
}

}  // namespace vundro
