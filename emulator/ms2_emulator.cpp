#include "ms2_emulator.h"

#include "devices/ms2/dev_ms2.h"
#include "platform/text.h"

namespace vundro::emu {

MS2Emulator::MS2Emulator(const DeviceDefinition& identity)
    : EmulatedDevice(identity.VID, identity.PID, identity.Name) {
  const std::string product = identity.USBString.empty() ? identity.Name : identity.USBString;
  // The pointer collection comes first, as on the real mouse.
  AddInterface(MakeInterface(1, 2, 8, 0, 0, product));
  vendorInterface_ =
      AddInterface(MakeInterface(0xFF18, 1, 16, 0, 64, product));
}

bool MS2Emulator::OnSetFeature(int interfaceIndex, const uint8_t* data, size_t length) {
  if (interfaceIndex != vendorInterface_ || length != kMS2ReportSize || !Take(data)) {
    ++rejected_;
    return false;
  }
  return EmulatedDevice::OnSetFeature(interfaceIndex, data, length);
}

bool MS2Emulator::Take(const uint8_t* r) {
  if (r[0] != kMS2ReportId || r[kMS2ReportSize - 1] != MS2CheckByte(r)) return false;
  switch (r[1]) {
    case kMS2Initialise:
      if (r[2] != 0x12 || r[3] != 0x12) return false;
      initialised_ = true;
      return true;
    case kMS2SetEffect:
      effect_ = r[2];
      return true;
    case kMS2SetZone: {
      const uint8_t mode = r[3];
      if (r[2] >= kMS2Zones || (mode != kMS2ZoneColour && mode != kMS2ZoneAnimated && mode != kMS2ZoneOff))
        return false;
      MS2Zone& zone = zones_[r[2]];
      zone.set = true;
      zone.mode = mode;
      zone.colour = r[4] | (r[5] << 8) | (r[6] << 16);
      return true;
    }
    default:
      return false;
  }
}

std::string MS2Emulator::DescribeState() const {
  std::string text = effect_ < 0 ? std::string("effect none") : Format("effect %d", effect_);
  std::string zones;
  for (int i = 0; i < kMS2Zones; ++i) {
    const MS2Zone& z = zones_[i];
    if (!z.set) continue;
    const char* mode = z.mode == kMS2ZoneColour ? "colour" : z.mode == kMS2ZoneAnimated ? "animated" : "off";
    zones += Format(" %d=%s", i, mode);
    if (z.mode != kMS2ZoneOff)
      zones += Format(":#%02X%02X%02X", z.colour & 0xFF, (z.colour >> 8) & 0xFF, (z.colour >> 16) & 0xFF);
  }
  if (!zones.empty()) text += ", zones" + zones;
  if (rejected_) text += Format(", %d reports rejected", rejected_);
  return text;
}

}  // namespace vundro::emu
