#pragma once
// A shipped device model read from the program folder, a profile with a block for it, and the
// emulated HID system and virtual clock its driver runs against.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/config.h"
#include "catalogue/catalogue.h"
#include "catalogue/profile.h"
#include "emulated_hid_system.h"
#include "log_capture.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "test_support.h"

namespace vundro::test {

class ShippedDeviceTest : public ::testing::Test {
 protected:
  // relativePath: below the program folder, with '/'.
  void LoadModel(int (*reader)(const std::string&, CSupportDevList&), std::string relativePath) {
    reader(test::ProgramPath(relativePath), list);
    ASSERT_EQ(list.GetCount(), 1);
    def = list.GetTail();
    profile = NewProfile();
    ASSERT_TRUE(profile);
    DeviceProfile& slot = profile->devices[2];
    slot.VID = def->VID;
    slot.PID = def->PID;
    std::copy(std::begin(def->DevCode), std::end(def->DevCode), slot.DevCode);
    slot.DevType = def->DevType;
    block = &slot;
  }
  void TearDown() override { gVar.GoWithNoDev = 0; }

  VirtualClock clock;
  ScopedClock scopedClock{clock};
  emu::EmulatedHidSystem hid;
  ScopedHidSystem scopedHid{hid};
  RecordingUi ui;
  ScopedUi scopedUi{ui};
  LogCapture log;
  CSupportDevList list;
  DeviceDefinition* def = nullptr;
  std::unique_ptr<Profile> profile;
  DeviceProfile* block = nullptr;
};

}  // namespace vundro::test
