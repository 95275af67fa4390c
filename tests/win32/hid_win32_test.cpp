// The HID system over SetupAPI and the HID class driver, as Wine provides them.
#include <gtest/gtest.h>

#include "devices/hid_access.h"
#include "platform/hid_system.h"

namespace vundro {
namespace {

TEST(HidWin32Test, EnumeratesThePresentInterfacesWithoutError) {
  HidSystem& hid = PlatformHidSystem();
  const std::unique_ptr<HidInterfaceSet> set = hid.OpenInterfaceSet();
  ASSERT_NE(set, nullptr);
  std::string path;
  uint32_t index = 0;
  while (index < 1000 && set->GetInterfacePath(index, &path) != HidEnumResult::kNoMore) ++index;
  EXPECT_LT(index, 1000u);
  // This machine has no HID devices: the search finds nothing and the list is empty.
  EXPECT_TRUE(ListHidInterfaces().empty());
  unsigned count = 0;
  EXPECT_EQ(FindHidInterface(nullptr, &count, "VID_258a&PID_002e", 0xFF00, 1, nullptr, 0, 0, 0), 0u);
  EXPECT_EQ(count, 0u);
}

TEST(HidWin32Test, CallsOnAMissingInterfaceFailCleanly) {
  HidSystem& hid = PlatformHidSystem();
  EXPECT_EQ(hid.Open("\\\\?\\hid#vid_258a&pid_002e&mi_01#0&0&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}", 0, 0), 0u);
  EXPECT_NE(hid.LastError(), 0u);

  // Events work without a device: a signalled stop event ends a read that cannot start.
  const HidEvent stop = hid.MakeEvent();
  ASSERT_NE(stop, 0u);
  hid.SignalEvent(stop);
  uint8_t buffer[8];
  uint32_t n = 99;
  EXPECT_EQ(hid.ReadReport(0, buffer, sizeof buffer, 0, stop, &n), HidReadResult::kFailed);
  EXPECT_EQ(n, 0u);
  hid.CloseEvent(stop);
}

}  // namespace
}  // namespace vundro
