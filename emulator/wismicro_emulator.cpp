#include "wismicro_emulator.h"

#include <algorithm>

#include "platform/text.h"

namespace vundro::emu {

namespace {

// The keyboard's side of the protocol, kept apart from the driver so that a wrong byte sent
// shows as a wrong state.
constexpr size_t kReportSize = 32;
constexpr uint8_t kLightingHeader[] = {0x06, 0xBE, 0x15, 0x00, 0x01, 0x02};  // bytes 0 to 5
constexpr uint8_t kSingleColourEffect = 1;  // carries the fixed red in 12-14 and the flag in 19
constexpr uint8_t kMaxDirection = 3;
constexpr uint8_t kOffEffect = 0;
constexpr uint8_t kStillColourEffect = 2;

// The off effect, or the still colour black or at brightness 0.
bool IsDark(const WismicroLighting& l) {
  return l.effect == kOffEffect || (l.effect == kStillColourEffect && (l.colour == 0 || l.brightness == 0));
}

}  // namespace

WismicroEmulator::WismicroEmulator(const DeviceIdentity& identity)
    : EmulatedDevice(identity.VID, identity.PID, identity.Name) {
  AddInterface(MakeInterface(1, 6, 9, 2, 0, identity.Name));
  vendorInterface_ = AddInterface(MakeInterface(1, 0, 32, 32, 0, identity.Name));
  interfaces()[vendorInterface_].reportId = kLightingHeader[0];
}

bool WismicroEmulator::OnWrite(int interfaceIndex, const uint8_t* data, size_t length) {
  if (interfaceIndex != vendorInterface_) return EmulatedDevice::OnWrite(interfaceIndex, data, length);
  if (length != kReportSize || !Take(data)) {
    ++rejected_;
    return false;
  }
  return true;
}

bool WismicroEmulator::Take(const uint8_t* r) {
  if (!std::equal(std::begin(kLightingHeader), std::end(kLightingHeader), r)) return false;
  const bool single = r[6] == kSingleColourEffect;
  // The fixed red and the colour flag belong to the single-colour effect only.
  if (r[9] > kMaxDirection || r[19] != (single ? 1 : 0) || r[12] != (single ? 0xFF : 0) || r[13] || r[14]) return false;
  // Bytes 10, 11, 15 and 20 to 31 carry nothing.
  if (r[10] || r[11] || r[15] || std::any_of(r + 20, r + kReportSize, [](uint8_t b) { return b != 0; })) return false;
  lighting_ = {true, r[6], r[7], r[8], r[9], static_cast<uint32_t>(r[16] | (r[17] << 8) | (r[18] << 16)), single};
  return true;
}

std::string WismicroEmulator::DescribeState() const {
  if (!lighting_.set)
    return rejected_ ? Format("lighting not set, %d reports rejected", rejected_) : "lighting not set";
  const WismicroLighting& l = lighting_;
  std::string text =
      Format("effect %d, colour #%02X%02X%02X, speed %d, brightness %d, direction %d", l.effect, l.colour & 0xFF,
             (l.colour >> 8) & 0xFF, (l.colour >> 16) & 0xFF, l.speed, l.brightness, l.direction);
  if (rejected_) text += Format(", %d reports rejected", rejected_);
  if (IsDark(l)) text += ", dark";
  return text;
}

}  // namespace vundro::emu
