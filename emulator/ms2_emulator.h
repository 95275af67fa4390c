#pragma once
// The MS2 mouse: 64-byte feature reports with a check byte on the vendor interface (usage page
// 0xFF18). It keeps the effect and the mode byte and colour of each zone as received.
#include <array>
#include <memory>

#include "device_identity.h"
#include "emulated_device.h"

namespace vundro::emu {

constexpr int kMS2Zones = 16;

struct MS2Zone {
  bool set = false;     // a zone report reached it
  uint8_t mode = 0;     // mode byte: 0xC0 the colour, 0x80 animated (dark with colour 0), 0x00
  uint32_t colour = 0;  // COLORREF of the red, green and blue bytes
};

class MS2Emulator : public EmulatedDevice {
 public:
  // The product string is the definition's USBString, else its Name.
  explicit MS2Emulator(const DeviceIdentity& identity);
  template <typename Record>
  explicit MS2Emulator(const Record& definition) : MS2Emulator(DeviceIdentity::Of(definition)) {}

  bool OnSetFeature(int interfaceIndex, const uint8_t* data, size_t length) override;
  std::string DescribeState() const override;
  void OnPowerOnLocked() override {
    initialised_ = false;
    effect_ = -1;
    zones_ = {};
  }
  const char* Family() const override { return "MS2 mouse"; }

  // Read while no report call runs.
  bool initialised() const { return initialised_; }
  int effect() const { return effect_; }
  const std::array<MS2Zone, kMS2Zones>& zones() const { return zones_; }
  int rejected() const { return rejected_; }

 private:
  bool Take(const uint8_t* report);

  int vendorInterface_ = 0;
  bool initialised_ = false;
  int effect_ = -1;  // -1: none set since power-up
  std::array<MS2Zone, kMS2Zones> zones_{};
  int rejected_ = 0;
};

}  // namespace vundro::emu
