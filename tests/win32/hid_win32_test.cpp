// The HID system over SetupAPI and the HID class driver, as Wine provides them.
#include <gtest/gtest.h>

#include "devices/hid_access.h"
#include "platform/hid_system.h"
#include "platform/text.h"

#include <cctype>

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
  // Whatever the system presents (Wine has a virtual mouse and keyboard) is listed with its
  // capabilities; none of our devices is attached.
  for (const HidInterfaceInfo& info : ListHidInterfaces()) {
    EXPECT_EQ(info.path.rfind("\\\\?\\", 0), 0u) << info.path;
    EXPECT_NE(info.caps.usagePage, 0) << info.path;
  }
  unsigned count = 0;
  EXPECT_EQ(FindHidInterface(nullptr, &count, "VID_258a&PID_002e", 0xFF00, 1, nullptr, 0, 0, 0), 0u);
  EXPECT_EQ(count, 0u);
}

// Whatever interface the system has is found again by the search, its path text in upper case.
TEST(HidWin32Test, SearchFindsAListedInterface) {
  const std::vector<HidInterfaceInfo> list = ListHidInterfaces();
  if (list.empty()) GTEST_SKIP() << "no HID interface present";
  const HidInterfaceInfo& info = list[0];
  const size_t at = ToLowerAscii(info.path).find("vid_");
  ASSERT_NE(at, std::string::npos);
  std::string text = info.path.substr(at, 17);  // "vid_xxxx&pid_xxxx"
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  unsigned count = 0;
  FindHidInterface(nullptr, &count, text.c_str(), info.caps.usagePage, info.caps.usage, nullptr, 0, 0, 0);
  EXPECT_GE(count, 1u);
  HidHandle handle =
      FindHidInterface(nullptr, nullptr, text.c_str(), info.caps.usagePage, info.caps.usage, nullptr, 0, 0, 0);
  ASSERT_NE(handle, 0u);
  HidCaps caps;
  EXPECT_TRUE(PlatformHidSystem().GetCaps(handle, &caps));
  EXPECT_EQ(caps.inputLength, info.caps.inputLength);
  CloseHidHandle(handle);
  EXPECT_EQ(handle, 0u);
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
