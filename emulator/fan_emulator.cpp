#include "fan_emulator.h"

#include "emulated_hid_system.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace vundro::emu {

FanEmulator::FanEmulator(uint16_t vid, uint16_t pid, std::string name) : EmulatedDevice(vid, pid, name) {
  AddInterface(MakeInterface(0xFF01, 1, 65, 65, 0, std::move(name)));
}

bool FanEmulator::OnWrite(int, const uint8_t* data, size_t length) {
  if (length != 65 || data[0] != 0 || data[1] != 0xA5 || data[2] != 0x5A || data[3] != 0x11) return false;
  if (data[4] == 0x04 && data[5] == 0x00) {
    for (int i = 0; i < 3; ++i) lighting_.color[i] = data[6 + i];
    return true;
  }
  if (data[4] != 0x02) return false;
  switch (data[5]) {
    case 0x0B: lighting_.mode = data[6]; return true;
    case 0x0C: lighting_.speed = data[6]; return true;
    case 0x0D: lighting_.light = data[6]; return true;
    case 0x0E:
      if (data[6] > 1) return false;
      lighting_.enable = data[6];
      return true;
    case 0x10:
      if (data[6] != 0x05) return false;
      for (size_t n = 7; n <= 63; ++n)
        if (data[n] != n - 1) return false;
      keepAlives_.push_back(GetClock().NowMs());
      return true;
    default: return false;
  }
}

bool FanEmulator::IsBackgroundReport(const uint8_t* data, size_t length) const {
  return length == 65 && data[4] == 0x02 && data[5] == 0x10;
}

FanEmulator::Lighting FanEmulator::lighting() const {
  return Locked([&] { return lighting_; });
}

std::vector<uint64_t> FanEmulator::keepAlives() const {
  return Locked([&] { return keepAlives_; });
}

std::string FanEmulator::DescribeState() const {
  return Format("lighting %s, effect %d, colour #%02X%02X%02X, brightness %d, speed %d, %d keep-alive reports",
                lighting_.enable ? "on" : "off", lighting_.mode, lighting_.color[0], lighting_.color[1],
                lighting_.color[2], lighting_.light, lighting_.speed, static_cast<int>(keepAlives_.size()));
}

}  // namespace vundro::emu
