#include "wismicro_emulator.h"

#include <algorithm>

#include "devices/wismicro/dev_wismicro_kb.h"
#include "platform/text.h"

namespace vundro::emu {

WismicroEmulator::WismicroEmulator(const DeviceDefinition& identity)
    : EmulatedDevice(identity.VID, identity.PID, identity.Name) {
  AddInterface(MakeInterface(1, 6, 9, 2, 0, identity.Name));
  vendorInterface_ =
      AddInterface(MakeInterface(1, 0, 32, 32, 0, identity.Name));
}

bool WismicroEmulator::OnWrite(int interfaceIndex, const uint8_t* data, size_t length) {
  if (interfaceIndex != vendorInterface_) return EmulatedDevice::OnWrite(interfaceIndex, data, length);
  if (length != kWismicroReportSize || !Take(data)) {
    ++rejected_;
    return false;
  }
  return true;
}

bool WismicroEmulator::Take(const uint8_t* r) {
  if (!std::equal(kWismicroLightHeader.begin(), kWismicroLightHeader.end(), r)) return false;
  const bool single = r[6] == kWismicroSingleColourEffect;
  // The fixed red and the colour flag belong to the single-colour effect only; 3 directions.
  if (r[9] > 3 || r[19] != (single ? 1 : 0) || r[12] != (single ? 0xFF : 0) || r[13] || r[14]) return false;
  lighting_ = {true, r[6], r[7], r[8], r[9], static_cast<uint32_t>(r[16] | (r[17] << 8) | (r[18] << 16)), single};
  return true;
}

std::string WismicroEmulator::DescribeState() const {
  if (!lighting_.set) return rejected_ ? Format("lighting not set, %d reports rejected", rejected_) : "lighting not set";
  const WismicroLighting& l = lighting_;
  std::string text = Format("effect %d, colour #%02X%02X%02X, speed %d, brightness %d, direction %d", l.effect,
                            l.colour & 0xFF, (l.colour >> 8) & 0xFF, (l.colour >> 16) & 0xFF, l.speed, l.brightness,
                            l.direction);
  if (rejected_) text += Format(", %d reports rejected", rejected_);
  return text;
}

}  // namespace vundro::emu
