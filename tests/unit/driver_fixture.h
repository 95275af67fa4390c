#pragma once
// A driver under test against an emulated device: the emulated HID system, the virtual clock,
// a definition with its capability block and a profile holding the device's block.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "base/config.h"
#include "catalogue/definition.h"
#include "catalogue/profile.h"
#include "emulated_hid_system.h"
#include "log_capture.h"
#include "platform/clock.h"

namespace vundro::test {

class DriverTest : public ::testing::Test {
 protected:
  DriverTest() : caps(std::make_unique<DeviceCaps>()) {
    std::memset(caps.get(), 0, sizeof(DeviceCaps));
    def.pCaps = caps.get();
  }
  void TearDown() override { gVar.GoWithNoDev = 0; }

  void SetIdentity(uint16_t vid, uint16_t pid, uint16_t type, int devFlag, const std::string& name) {
    def.VID = vid;
    def.PID = pid;
    def.DevType = type;
    def.DevFlag = devFlag;
    def.Name = name;
  }
  // The device's block in slot 2 of the profile, with the definition's identity.
  DeviceProfile& Block() {
    DeviceProfile& block = profile->devices[2];
    std::memcpy(&block, &def, 12);
    return block;
  }
  // Report calls of the device, as traced.
  std::vector<emu::TraceEntry> Sent(const emu::EmulatedDevice& device) const { return device.Trace(); }

  DeviceDefinition def;
  std::unique_ptr<DeviceCaps> caps;
  std::unique_ptr<Profile> profile = NewProfile();
  emu::EmulatedHidSystem hid;
  ScopedHidSystem useHid{hid};
  VirtualClock clock;
  ScopedClock useClock{clock};
  LogCapture log;
};

}  // namespace vundro::test
