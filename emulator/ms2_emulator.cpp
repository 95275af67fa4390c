#include "ms2_emulator.h"

#include <algorithm>

#include "platform/text.h"

namespace vundro::emu {

namespace {

// The mouse's side of the protocol, kept apart from the driver so that a wrong byte sent shows
// as a wrong state.
constexpr size_t kReportSize = 64;
constexpr uint8_t kReportId = 0x01;
enum : uint8_t { kInitialise = 0x00, kSetEffect = 0x12, kSetZone = 0x13 };
enum : uint8_t { kZoneColour = 0xC0, kZoneAnimated = 0x80, kZoneNone = 0x00 };
constexpr int kZoneEffect = 0;  // the effect that shows the zones' own colours

// Byte 63 holds the exclusive or of bytes 1 to 62.
bool CheckByteMatches(const uint8_t* report) {
  uint8_t check = 0;
  for (size_t i = 1; i + 1 < kReportSize; ++i) check ^= report[i];
  return report[kReportSize - 1] == check;
}

}  // namespace

MS2Emulator::MS2Emulator(const DeviceIdentity& identity) : EmulatedDevice(identity.VID, identity.PID, identity.Name) {
  const std::string product = identity.USBString.empty() ? identity.Name : identity.USBString;
  // The pointer collection comes first, as on the real mouse.
  AddInterface(MakeInterface(1, 2, 8, 0, 0, product));
  vendorInterface_ = AddInterface(MakeInterface(0xFF18, 1, 16, 0, 64, product));
  interfaces()[vendorInterface_].reportId = kReportId;
}

bool MS2Emulator::OnSetFeature(int interfaceIndex, const uint8_t* data, size_t length) {
  if (interfaceIndex != vendorInterface_ || length != kReportSize || !Take(data)) {
    ++rejected_;
    return false;
  }
  return EmulatedDevice::OnSetFeature(interfaceIndex, data, length);
}

bool MS2Emulator::Take(const uint8_t* r) {
  if (r[0] != kReportId || !CheckByteMatches(r)) return false;
  switch (r[1]) {
    case kInitialise:
      if (r[2] != 0x12 || r[3] != 0x12) return false;
      initialised_ = true;
      return true;
    case kSetEffect: effect_ = r[2]; return true;
    case kSetZone: {
      const uint8_t mode = r[3];
      if (r[2] >= kMS2Zones || (mode != kZoneColour && mode != kZoneAnimated && mode != kZoneNone)) return false;
      MS2Zone& zone = zones_[r[2]];
      zone.set = true;
      zone.mode = mode;
      zone.colour = r[4] | (r[5] << 8) | (r[6] << 16);
      return true;
    }
    default: return false;
  }
}

std::string MS2Emulator::DescribeState() const {
  std::string text = effect_ < 0 ? std::string("effect none") : Format("effect %d", effect_);
  std::string zones;
  for (int i = 0; i < kMS2Zones; ++i) {
    const MS2Zone& z = zones_[i];
    if (!z.set) continue;
    // The mode byte and the colour as the mouse holds them.
    zones +=
        Format(" %d=%02X:#%02X%02X%02X", i, z.mode, z.colour & 0xFF, (z.colour >> 8) & 0xFF, (z.colour >> 16) & 0xFF);
  }
  if (!zones.empty()) text += ", zones" + zones;
  if (rejected_) text += Format(", %d reports rejected", rejected_);
  // The zone colours show only with effect 0; a zone lights nothing without colour or mode.
  const bool anyZone = std::any_of(zones_.begin(), zones_.end(), [](const MS2Zone& z) { return z.set; });
  const bool dark = effect_ == kZoneEffect && anyZone &&
                    std::all_of(zones_.begin(), zones_.end(),
                                [](const MS2Zone& z) { return !z.set || z.colour == 0 || z.mode == kZoneNone; });
  if (dark) text += ", dark";
  return text;
}

}  // namespace vundro::emu
