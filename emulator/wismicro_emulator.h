#pragma once
// The Wismicro keyboard: 32-byte output reports on its vendor collection (usage page 1, usage
// 0). It keeps what the last lighting report set.
#include <cstdint>

#include "device_identity.h"
#include "emulated_device.h"

namespace vundro::emu {

struct WismicroLighting {
  bool set = false;
  uint8_t effect = 0;
  uint8_t speed = 0;
  uint8_t brightness = 0;
  uint8_t direction = 0;
  uint32_t colour = 0;        // bytes 16-18, COLORREF
  bool singleColour = false;  // byte 19
};

class WismicroEmulator : public EmulatedDevice {
 public:
  // The product string is the definition's Name.
  explicit WismicroEmulator(const DeviceIdentity& identity);
  template <typename Record>
  explicit WismicroEmulator(const Record& definition) : WismicroEmulator(DeviceIdentity::Of(definition)) {}

  bool OnWrite(int interfaceIndex, const uint8_t* data, size_t length) override;
  std::string DescribeState() const override;
  void OnPowerOnLocked() override { lighting_ = {}; }
  const char* Family() const override { return "Wismicro keyboard"; }

  // Read while no report call runs.
  const WismicroLighting& lighting() const { return lighting_; }
  int rejected() const { return rejected_; }

 private:
  bool Take(const uint8_t* report);

  int vendorInterface_ = 0;
  WismicroLighting lighting_;
  int rejected_ = 0;
};

}  // namespace vundro::emu
