#pragma once
// The LED fan controller: one vendor interface taking 65-byte output reports, each setting one
// parameter, and a keep-alive report that it counts with the time of each.
#include <cstdint>
#include <vector>

#include "emulated_device.h"

namespace vundro::emu {

class FanEmulator : public EmulatedDevice {
 public:
  FanEmulator(uint16_t vid, uint16_t pid, std::string name);

  struct Lighting {
    int enable = 0;
    int mode = 0;
    int light = 0;  // the byte as received
    int speed = 0;
    uint8_t color[3] = {};  // red, green, blue
  };
  // What the controller shows now.
  Lighting lighting() const;
  // Times (clock milliseconds) of the keep-alive reports received.
  std::vector<uint64_t> keepAlives() const;

  bool OnWrite(int interfaceIndex, const uint8_t* data, size_t length) override;
  bool IsBackgroundReport(const uint8_t* data, size_t length) const override;
  std::string DescribeState() const override;
  void OnPowerOnLocked() override { lighting_ = {}; }
  const char* Family() const override { return "fan controller"; }

 private:
  Lighting lighting_;
  std::vector<uint64_t> keepAlives_;
};

}  // namespace vundro::emu
