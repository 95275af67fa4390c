/*
 * Emulates the headset's lighting side. The constructor adds an audio-control interface and then
 * the vendor lighting interface, which lands at index 1. OnWrite accepts only 33-byte reports on
 * that interface that carry the magic pair and a correct check byte; each accepted report sets one
 * group of Lighting fields and adds to its counter. lighting() copies the state out under the
 * device lock, and DescribeState turns the inverted intensities into a hex colour.
 */
#include "headset_emulator.h"

#include <algorithm>

#include "platform/text.h"

namespace {
// The headset's lighting interface and reports, as the headset takes them.
constexpr uint16_t kLightingUsagePage = 0xFF14;
constexpr uint16_t kLightingUsage = 0x01;
constexpr size_t kReportSize = 33;
constexpr uint8_t kMagic1 = 0x51, kMagic2 = 0x71;
enum : uint8_t { kCommandMode = 0x01, kCommandColours = 0x02, kCommandFeature = 0x03 };
enum : int { kModeOff = 0, kModeStillColour = 2 };
constexpr int kDarkIntensity = 15;  // the inverted intensities: 15 is no light
}  // namespace

namespace vundro::emu {

HeadsetEmulator::HeadsetEmulator(uint16_t vid, uint16_t pid, std::string name) : EmulatedDevice(vid, pid, name) {
  // A headset also has its audio controls; the lighting interface is the vendor one.
  AddInterface(MakeInterface(0x0C, 1, 3, 0, 0, name));
  // The first interface reads name before it is moved into the second one, so swapping these two
  // lines would give the audio interface a moved-from name.
  AddInterface(MakeInterface(kLightingUsagePage, kLightingUsage, 0, kReportSize, 0, std::move(name)));
}

bool HeadsetEmulator::OnWrite(int interfaceIndex, const uint8_t* data, size_t length) {
  // Byte 0 must be zero and bytes 1 and 2 the magic pair; byte 3 picks the command, and its values
  // start at byte 4.
  if (interfaceIndex != 1 || length != kReportSize || data[0] != 0 || data[1] != kMagic1 || data[2] != kMagic2)
    return false;
  // The check byte is the low byte of the sum of bytes 1 to 31, so a sum of 0x1C2 needs byte 32 to
  // be 0xC2.
  unsigned sum = 0;
  for (size_t i = 1; i + 1 < length; ++i) sum += data[i];
  if (static_cast<uint8_t>(sum) != data[length - 1]) return false;
  const uint8_t* p = data + 4;
  switch (data[3]) {
    case kCommandMode:
      if (p[0] > 4 || p[1] > 1) return false;
      lighting_.mode = p[0];
      lighting_.apply = p[1];
      ++lighting_.modeReports;
      return true;
    case kCommandColours:
      // All 21 intensities are checked before any is stored, so a report with one value above 15
      // leaves the colours unchanged.
      for (int i = 0; i < 21; ++i)
        if (p[i] > 15) return false;
      for (int i = 0; i < 21; ++i) lighting_.colors[i] = p[i];
      ++lighting_.colorReports;
      return true;
    case kCommandFeature:
      if (p[0] > 6 || p[1] > 3) return false;
      lighting_.brightness = p[0];
      lighting_.speed = p[1];
      ++lighting_.featureReports;
      return true;
    default: return false;
  }
}

HeadsetEmulator::Lighting HeadsetEmulator::lighting() const {
  return Locked([&] { return lighting_; });
}

std::string HeadsetEmulator::DescribeState() const {
  if (lighting_.modeReports + lighting_.colorReports + lighting_.featureReports == 0) return "lighting not set";
  const auto& c = lighting_.colors;
  // The library takes inverted 4-bit intensities: 0 is full, 15 dark.
  const auto shown = [](int v) { return (15 - std::clamp(v, 0, 15)) * 17; };
  // Off, or the still colour black.
  const bool dark = lighting_.mode == kModeOff || (lighting_.mode == kModeStillColour && c[0] >= kDarkIntensity &&
                                                   c[1] >= kDarkIntensity && c[2] >= kDarkIntensity);
  // shown maps 0 to 0xFF and 15 to 0x00, so sent values 5,0,15 print as #AAFF00.
  return Format("mode %d, colour #%02X%02X%02X (sent %d,%d,%d), brightness %d, speed %d%s", lighting_.mode, shown(c[0]),
                shown(c[1]), shown(c[2]), c[0], c[1], c[2], lighting_.brightness, lighting_.speed,
                dark ? ", dark" : "");
}

}  // namespace vundro::emu
