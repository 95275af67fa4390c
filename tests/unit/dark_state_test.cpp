// The emulators' dark, from the bytes each device received: the still colours black or at
// brightness 0 are dark, the same effects lit and other effects in black are not.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

#include "fan_emulator.h"
#include "headset_emulator.h"
#include "jx_mouse_emulator.h"
#include "ms2_emulator.h"
#include "wismicro_emulator.h"

namespace vundro::emu {
namespace {

using Bytes = std::vector<uint8_t>;

// Pads the given bytes with zeros to the report length, or cuts them to it.
Bytes Sized(Bytes head, size_t size) {
  head.resize(size, 0);
  return head;
}

// Builds 65-byte fan reports. Fan puts one code and its value after the fixed head, and FanColour
// puts red, green and blue at bytes 6 to 8.
Bytes Fan(uint8_t code, uint8_t value) { return Sized({0, 0xA5, 0x5A, 0x11, 0x02, code, value}, 65); }
Bytes FanColour(uint8_t r, uint8_t g, uint8_t b) { return Sized({0, 0xA5, 0x5A, 0x11, 0x04, 0, r, g, b}, 65); }

// Builds a 33-byte report. At most 29 values are copied from byte 3 on, and byte 32 is the low 8
// bits of the sum of bytes 1 to 31. For values {1, 2, 1} that sum is 0x51 + 0x71 + 4 = 198.
Bytes Headset(const Bytes& values) {
  Bytes r(33, 0);
  r[1] = 0x51;
  r[2] = 0x71;
  std::copy(values.begin(), values.begin() + static_cast<long>(std::min<size_t>(values.size(), 29)), r.begin() + 3);
  r[32] = static_cast<uint8_t>(std::accumulate(r.begin() + 1, r.begin() + 32, 0u));
  return r;
}
// Fills all 22 values with one colour level, except that the first value is replaced by 0x02.
Bytes HeadsetColours(uint8_t value) {
  Bytes values(22, value);
  values[0] = 0x02;
  return Headset(values);
}

// A 32-byte report: the effect goes at byte 6, the brightness at byte 8, and the colour at bytes
// 16 to 18.
Bytes Wismicro(uint8_t effect, uint8_t brightness, uint8_t r, uint8_t g, uint8_t b) {
  Bytes report = Sized({0x06, 0xBE, 0x15, 0x00, 0x01, 0x02, effect, 1, brightness, 0}, 32);
  report[16] = r;
  report[17] = g;
  report[18] = b;
  return report;
}

// Byte 63 is cleared first, because the body may reach it, and then set to the XOR of bytes 1 to
// 62. For {1, 0x12, 0} that is 1 ^ 0x12 = 0x13.
Bytes MS2(Bytes body) {
  Bytes r = Sized(body, 64);
  r[63] = 0;
  for (size_t i = 1; i < 63; ++i) r[63] ^= r[i];
  return r;
}

struct Case {
  const char* what;
  std::function<std::shared_ptr<EmulatedDevice>()> device;
  std::vector<Bytes> reports;  // written in turn (feature reports for the MS2 mouse)
  bool dark;
};

// Each case builds a new device, so no state carries over from the case before.
TEST(DarkStateTest, EmulatorsSayDarkFromTheBytesOnly) {
  const auto fan = [] { return std::make_shared<FanEmulator>(0x3A2D, 0x5014, "fan"); };
  const auto headset = [] { return std::make_shared<HeadsetEmulator>(0x3A2D, 0x6018, "headset"); };
  DeviceIdentity keyboard;
  keyboard.Name = "keyboard";
  const auto wismicro = [&] { return std::make_shared<WismicroEmulator>(keyboard); };
  const auto ms2 = [&] { return std::make_shared<MS2Emulator>(keyboard); };
  const Case cases[] = {
      {"fan still colour at brightness 0", fan, {Fan(0x0E, 1), Fan(0x0B, 0), Fan(0x0D, 0), FanColour(255, 0, 0)}, true},
      {"fan still colour black", fan, {Fan(0x0E, 1), Fan(0x0B, 0), Fan(0x0D, 50)}, true},
      {"fan still colour lit", fan, {Fan(0x0E, 1), Fan(0x0B, 0), Fan(0x0D, 50), FanColour(0, 9, 0)}, false},
      {"fan cycle with no colour", fan, {Fan(0x0E, 1), Fan(0x0B, 2), Fan(0x0D, 50)}, false},
      {"headset still colour black", headset, {Headset({0x01, 2, 1}), HeadsetColours(15)}, true},
      {"headset still colour lit", headset, {Headset({0x01, 2, 1}), HeadsetColours(14)}, false},
      {"headset cycle in black", headset, {Headset({0x01, 1, 1}), HeadsetColours(15)}, false},
      {"wismicro still colour at brightness 0", wismicro, {Wismicro(2, 0, 255, 0, 0)}, true},
      {"wismicro still colour lit", wismicro, {Wismicro(2, 3, 255, 0, 0)}, false},
      {"wismicro breathing in black", wismicro, {Wismicro(3, 3, 0, 0, 0)}, false},
      {"ms2 one zone lit", ms2, {MS2({1, 0x12, 0}), MS2({1, 0x13, 0, 0x80}), MS2({1, 0x13, 1, 0xC0, 0, 0, 9})}, false},
      {"ms2 zones without colour or mode",
       ms2,
       {MS2({1, 0x12, 0}), MS2({1, 0x13, 0, 0x00, 9}), MS2({1, 0x13, 1, 0xC0})},
       true},
      {"ms2 animated effect", ms2, {MS2({1, 0x12, 2}), MS2({1, 0x13, 0, 0x80})}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::shared_ptr<EmulatedDevice> device = c.device();
    // The reports go to the last interface the emulator lists.
    const int vendor = static_cast<int>(device->interfaces().size()) - 1;
    for (const Bytes& r : c.reports) {
      // The MS2 mouse is sent feature reports, and the others output reports. Every report must be
      // accepted.
      const bool feature = dynamic_cast<MS2Emulator*>(device.get()) != nullptr;
      EXPECT_TRUE(feature ? device->OnSetFeature(vendor, r.data(), r.size())
                          : device->OnWrite(vendor, r.data(), r.size()));
    }
    const std::string state = device->DescribeState();
    // The size check keeps compare from starting before the front of a state shorter than ",
    // dark".
    EXPECT_EQ(state.size() > 6 && state.compare(state.size() - 6, 6, ", dark") == 0, c.dark) << state;
  }
}

// The effect byte, whose place depends on the variant, is set to 2. Byte 0x30 is the brightness,
// and 0x31 to 0x33 are the colour, with green and blue kept at 0. With full red, 0x0F counts as
// dark and 0x3F does not. For variant 4, black still does not count as dark.
TEST(DarkStateTest, JxMouseStillColourDarkOnlyBlackOrAtBrightness0) {
  const struct {
    int variant;
    uint8_t brightnessByte, red;
    bool dark;
  } cases[] = {
      {3, 0x0F, 0xFF, true}, {3, 0x3F, 0, true}, {3, 0x3F, 0xFF, false}, {2, 0x00, 0x10, true}, {4, 0x00, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    JxMouseEmulator mouse(0x258A, 0x0033, "mouse", {c.variant, 6, 1});
    JxSettingsBlock block = mouse.Block(0);
    block[JxMouseEmulator::EffectByte(c.variant)] = 2;
    block[0x30] = c.brightnessByte;
    block[0x31] = c.red;
    block[0x32] = block[0x33] = 0;
    mouse.SetBlock(0, block);
    const std::string state = mouse.DescribeState();
    EXPECT_EQ(state.find(", dark") != std::string::npos, c.dark) << state;
  }
}

}  // namespace
}  // namespace vundro::emu
