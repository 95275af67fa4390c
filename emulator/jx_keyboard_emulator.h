#pragma once
// The JX keyboard as the program sees it: a present USB device with no HID interface that the
// program opens. Its driver writes nothing to it, so it holds nothing the program set.
#include <string>

#include "emulated_device.h"

namespace vundro::emu {

class JxKeyboardEmulator : public EmulatedDevice {
 public:
  JxKeyboardEmulator(uint16_t vid, uint16_t pid, std::string name) : EmulatedDevice(vid, pid, std::move(name)) {}
  std::string DescribeState() const override { return "no interface, nothing received"; }
  const char* Family() const override { return "JX keyboard"; }
};

}  // namespace vundro::emu
