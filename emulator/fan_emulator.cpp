/*
 * Emulates a fan's lighting controller. OnWrite accepts only 65-byte output reports beginning 00
 * A5 5A 11 and rejects any other shape by returning false. A colour command sets the RGB colour,
 * parameter commands set effect, speed, brightness or on/off, and keep-alives are timestamped. The
 * accessors copy the state under Locked; DescribeState summarizes it as text.
 */
#include "fan_emulator.h"

#include <algorithm>

#include "emulated_hid_system.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace vundro::emu {

FanEmulator::FanEmulator(uint16_t vid, uint16_t pid, std::string name) : EmulatedDevice(vid, pid, name) {
  AddInterface(MakeInterface(0xFF01, 1, 65, 65, 0, std::move(name)));
}

namespace {

constexpr size_t kReportLength = 65;
constexpr uint8_t kParameter = 0x02;
constexpr uint8_t kColour = 0x04;
constexpr uint8_t kKeepAlive = 0x10;
constexpr size_t kValueByte = 6;
constexpr size_t kLastByte = 64;
constexpr int kStillColourEffect = 0;

// Lighting off, or the still colour black or at brightness 0.
bool IsDark(const FanEmulator::Lighting& l) {
  // For example, enable 1, effect 0 and brightness 0 is dark, but effect 3 with black is not.
  if (l.enable == 0) return true;
  return l.mode == kStillColourEffect && (l.light == 0 || (l.color[0] == 0 && l.color[1] == 0 && l.color[2] == 0));
}

// Bytes first to 64 of a report are all 0.
bool ZeroFrom(const uint8_t* data, size_t first) {
  // Checks bytes first through 64 inclusive, so it relies on OnWrite having already required a
  // 65-byte report.
  return std::all_of(data + first, data + kLastByte + 1, [](uint8_t b) { return b == 0; });
}

}  // namespace

bool FanEmulator::OnWrite(int, const uint8_t* data, size_t length) {
  if (length != kReportLength || data[0] != 0 || data[1] != 0xA5 || data[2] != 0x5A || data[3] != 0x11) return false;
  if (data[4] == kColour && data[5] == 0x00) {
    // Red, green, blue in bytes 6 to 8; nothing after them.
    if (!ZeroFrom(data, kValueByte + 3)) return false;
    for (int i = 0; i < 3; ++i) lighting_.color[i] = data[kValueByte + i];
    return true;
  }
  if (data[4] != kParameter) return false;
  if (data[5] == kKeepAlive) {
    // 0x05, then 6, 7, ... 62 in bytes 7 to 63, and a closing 0.
    if (data[kValueByte] != 0x05) return false;
    // For n from 7 to 63 the byte must equal n - 1, that is 6 to 62.
    for (size_t n = kValueByte + 1; n < kLastByte; ++n)
      if (data[n] != n - 1) return false;
    if (data[kLastByte] != 0) return false;
    keepAlives_.push_back(GetClock().NowMs());
    return true;
  }
  // One value in byte 6; nothing after it.
  if (!ZeroFrom(data, kValueByte + 1)) return false;
  const uint8_t value = data[kValueByte];
  switch (data[5]) {
    case 0x0B: lighting_.mode = value; return true;
    case 0x0C: lighting_.speed = value; return true;
    case 0x0D: lighting_.light = value; return true;
    case 0x0E:
      // Enable takes only 0 or 1. The other parameters store any byte unchecked.
      if (value > 1) return false;
      lighting_.enable = value;
      return true;
    default: return false;
  }
}

bool FanEmulator::IsBackgroundReport(const uint8_t* data, size_t length) const {
  // Matched by length and the keep-alive command bytes only; the header is not checked.
  return length == 65 && data[4] == 0x02 && data[5] == 0x10;
}

FanEmulator::Lighting FanEmulator::lighting() const {
  return Locked([&] { return lighting_; });
}

std::vector<uint64_t> FanEmulator::keepAlives() const {
  return Locked([&] { return keepAlives_; });
}

std::string FanEmulator::DescribeState() const {
  return Format("lighting %s, effect %d, colour #%02X%02X%02X, brightness %d, speed %d, %d keep-alive reports%s",
                lighting_.enable ? "on" : "off", lighting_.mode, lighting_.color[0], lighting_.color[1],
                lighting_.color[2], lighting_.light, lighting_.speed, static_cast<int>(keepAlives_.size()),
                IsDark(lighting_) ? ", dark" : "");
}

}  // namespace vundro::emu
