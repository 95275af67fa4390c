#pragma once
// The headset as the LED library reaches it: one vendor interface taking 33-byte output reports
// (mode, colours, brightness and speed), each with a check byte. The protocol is described in
// lib/q714led/README.md.
#include <array>
#include <cstdint>

#include "emulated_device.h"

namespace vundro::emu {

class HeadsetEmulator : public EmulatedDevice {
 public:
  HeadsetEmulator(uint16_t vid, uint16_t pid, std::string name);

  struct Lighting {
    int mode = 0;
    int apply = 0;
    std::array<int, 21> colors{};  // seven colours of red, green, blue, 0 to 15 each
    int brightness = 0;
    int speed = 0;
    int modeReports = 0, colorReports = 0, featureReports = 0;
  };
  Lighting lighting() const;

  bool OnWrite(int interfaceIndex, const uint8_t* data, size_t length) override;
  std::string DescribeState() const override;
  void OnPowerOnLocked() override { lighting_ = {}; }
  const char* Family() const override { return "headset"; }

 private:
  Lighting lighting_;
};

}  // namespace vundro::emu
