/*
 * Checks the HID interface search and its helpers against an emulated HID system, which the
 * fixture makes current through a ScopedHidSystem. Tests attach devices whose interfaces carry a
 * usage page, a usage and report lengths, then run FindHidInterface with a VID/PID text, a usage
 * pair and an analyser. The system's open-handle count and the captured log then show which
 * interfaces were opened, judged and left open. With a counter the search only counts accepted
 * interfaces and leaves none open; without one it returns the first accepted handle, still open.
 * Further tests cover interface listing, StuckCalls bookkeeping and the text helpers.
 */
#include "devices/hid_access.h"

#include <gtest/gtest.h>

#include "catalogue/definition.h"
#include "devices/fan/dev_fan.h"
#include "devices/jx/dev_jx.h"
#include "devices/ms2/dev_ms2.h"
#include "devices/sonix/dev_sonix_kb.h"
#include "devices/wismicro/dev_wismicro_kb.h"
#include "emulated_hid_system.h"
#include "log_capture.h"

namespace vundro {
namespace {

using emu::EmulatedDevice;
using emu::InterfaceSpec;

// The arguments are usage page and usage, then the input, output and feature lengths in that
// order. For example, Spec(0xFF00, 1, 8, 0, 6) is listed later as input 8, output 0, feature 6.
InterfaceSpec Spec(uint16_t page, uint16_t usage, int in, int out, int feature, std::string product = "") {
  return emu::MakeInterface(page, usage, in, out, feature, std::move(product));
}

class HidAccessTest : public ::testing::Test {
 protected:
  // Builds one emulated device with one interface per spec, in spec order, and adds it to the
  // fixture's system. The returned pointer lets a test unplug the device or compute its interface
  // paths later.
  std::shared_ptr<EmulatedDevice> Attach(uint16_t vid, uint16_t pid, const std::vector<InterfaceSpec>& specs) {
    auto device = std::make_shared<EmulatedDevice>(vid, pid, "device");
    for (const auto& s : specs) device->AddInterface(s);
    return hid.Add(device);
  }
  // The JX command interface search of a wired mouse.
  HidHandle FindCmd(unsigned* counter, const char* text = "VID_258a&PID_002e") {
    // Passes no driver, the caller's counter, page 0xFF00 with usage 1, the Analyze1
    // feature-length check, log flag 0, access 0 and the overlapped flag. A null counter makes the
    // search return an open handle instead of counting.
    return FindHidInterface(nullptr, counter, text, 0xFF00, 1, Analyze1, 0, 0, kHidFlagOverlapped);
  }

  emu::EmulatedHidSystem hid;
  // Declared after hid, so the emulated system exists before it is made current and is still alive
  // when the scope, destroyed first, gives it up.
  ScopedHidSystem scope{hid};
  // Collects log lines written during the test, so the analyser and search messages can be
  // compared exactly.
  test::LogCapture log;
};

TEST_F(HidAccessTest, TwoDevicesOfOneModelAreCountedAndNoneIsOpened) {
  // Each JX device has three usage-1 interfaces with feature lengths 6, 520 and 0. Only the 6-byte
  // one passes Analyze1, so each device gives exactly one match.
  const std::vector<InterfaceSpec> jx = {Spec(0xFF00, 1, 0, 0, 6), Spec(0xFF00, 1, 0, 0, 520),
                                         Spec(0xFF00, 1, 8, 0, 0)};
  Attach(0x258A, 0x002E, jx);
  Attach(0x258A, 0x002E, jx);
  Attach(0x258A, 0x002F, jx);  // another model
  unsigned count = 0;
  // With a counter the result is 0 and the count is 2: two 0x002E devices each give one 6-byte
  // interface, while the 0x002F device's path lacks the searched text.
  EXPECT_EQ(FindCmd(&count), 0u);
  EXPECT_EQ(count, 2u);
  // Counting leaves nothing open, so every interface opened for examination was closed again.
  EXPECT_EQ(hid.OpenHandleCount(), 0);

  // Without a counter the first one is opened and stays open.
  HidHandle handle = FindCmd(nullptr);
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(hid.OpenHandleCount(), 1);
  HidCaps caps;
  // GetCaps confirms that the returned handle is the 6-byte interface, the first accepted one.
  ASSERT_TRUE(hid.GetCaps(handle, &caps));
  EXPECT_EQ(caps.featureLength, 6);
  // CloseHidHandle zeroes the variable it is given, which is why handle reads 0 afterwards.
  CloseHidHandle(handle);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(hid.OpenHandleCount(), 0);
  CloseHidHandle(handle);  // a closed field stays closed
}

TEST_F(HidAccessTest, PathTextMatchesUpperAndLowerCasePaths) {
  InterfaceSpec upper = Spec(0xFF00, 1, 0, 0, 6);
  // The two paths differ in case throughout and in their instance part, so they are two interfaces
  // that match the search text only when case is ignored.
  upper.pathOverride = "\\\\?\\HID#VID_258A&PID_002E&MI_01#7&1&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}";
  InterfaceSpec lower = Spec(0xFF00, 1, 0, 0, 6);
  lower.pathOverride = "\\\\?\\hid#vid_258a&pid_002e&mi_01#7&2&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  Attach(0x258A, 0x002E, {upper});
  Attach(0x258A, 0x002E, {lower});
  // Both mixed-case spellings must find both devices, so the match ignores case on both sides.
  for (const char* text : {"VID_258a&PID_002e", "vid_258A&pid_002E"}) {
    unsigned count = 0;
    FindCmd(&count, text);
    EXPECT_EQ(count, 2u) << text;
  }
  unsigned none = 0;
  // A different PID must match neither path, even with case ignored.
  FindCmd(&none, "VID_258a&PID_002f");
  EXPECT_EQ(none, 0u);
}

TEST_F(HidAccessTest, InterfaceWithAnotherFeatureLengthIsRejectedAndClosed) {
  // The first interface has usage 1 and feature 8, which Analyze1 rejects. The second has usage 2
  // and is skipped. The third has usage 1 and feature 6, and is accepted.
  Attach(0x258A, 0x002E, {Spec(0xFF00, 1, 0, 0, 8), Spec(0xFF00, 2, 0, 0, 6), Spec(0xFF00, 1, 0, 0, 6)});
  const HidHandle handle = FindCmd(nullptr);
  ASSERT_NE(handle, 0u);
  HidCaps caps;
  ASSERT_TRUE(hid.GetCaps(handle, &caps));
  EXPECT_EQ(caps.usage, 1);
  EXPECT_EQ(caps.featureLength, 6);
  // Only the accepted one is still open; the analyser saw the first and the third.
  EXPECT_EQ(hid.OpenHandleCount(), 1);
  // The analyser logs its expected size 6 against each interface's feature size. No line appears
  // for the usage-2 interface, so the usage filter runs before the analyser.
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"Analyze1: nCfgSize=6, FeatureSize=8", "Analyze1: nCfgSize=6, FeatureSize=6"}));
  // Closed through the system, because CloseHidHandle zeroes its argument and this handle is
  // const.
  hid.Close(handle);
}

TEST_F(HidAccessTest, UnusableInterfacesAreSkippedWithoutLeaks) {
  InterfaceSpec exclusive = Spec(0xFF00, 1, 0, 0, 6);
  exclusive.exclusive = true;
  InterfaceSpec noDetail = Spec(0xFF00, 1, 0, 0, 6);
  noDetail.detailFails = true;
  InterfaceSpec noCaps = Spec(0xFF00, 1, 0, 0, 6);
  noCaps.capsFail = true;
  InterfaceSpec longPath = Spec(0xFF00, 1, 0, 0, 6);
  // The path is padded with 240 characters and still contains the VID/PID text, so only its length
  // keeps it from being used.
  longPath.pathOverride = "\\\\?\\hid#vid_258a&pid_002e&mi_01#" + std::string(240, 'a') + "#{x}";
  // Each bad interface gets a fresh system installed by a local ScopedHidSystem. The fixture's
  // system is then not seen, and the cases cannot affect one another.
  for (const InterfaceSpec& bad : {exclusive, noDetail, noCaps, longPath}) {
    emu::EmulatedHidSystem system;
    ScopedHidSystem use(system);
    auto device = std::make_shared<EmulatedDevice>(0x258A, 0x002E, "bad");
    device->AddInterface(bad);
    system.Add(device);
    unsigned count = 0;
    // The bad interface must be neither counted nor returned, and anything the search opened on
    // the way must be closed again.
    EXPECT_EQ(FindCmd(&count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(FindCmd(nullptr), 0u);
    EXPECT_EQ(system.OpenHandleCount(), 0);

    // A usable interface after it is still found.
    auto good = std::make_shared<EmulatedDevice>(0x258A, 0x002E, "good");
    good->AddInterface(Spec(0xFF00, 1, 0, 0, 6));
    system.Add(good);
    // Finding the good device shows that a failing interface does not end the search.
    const HidHandle handle = FindCmd(nullptr);
    EXPECT_NE(handle, 0u);
    system.Close(handle);
  }
}

TEST_F(HidAccessTest, DeviceThatDisappearsBeforeItIsOpenedIsSkipped) {
  // The first device's feature length 8 is rejected by the analyser below; the second device's 6
  // would be accepted.
  Attach(0x258A, 0x002E, {Spec(0xFF00, 1, 0, 0, 8)});
  auto second = Attach(0x258A, 0x002E, {Spec(0xFF00, 1, 0, 0, 6)});
  // The analyser lambda captures nothing, so it reaches the system and the leaving device through
  // these statics.
  static emu::EmulatedHidSystem* system;
  static std::shared_ptr<EmulatedDevice> leaving;
  system = &hid;
  leaving = second;
  // The set was taken with both devices; the second leaves while the first is examined.
  // Rejects the first interface and would take the second.
  const HidAnalyser analyser = [](HidHandle, int, int, int feature, CHidDev*) {
    if (feature == 6) return 1;
    system->Unplug(leaving);
    return 0;
  };
  // The result is 0 with nothing open: the unplugged device could not be used, and the rejected
  // first interface was closed.
  EXPECT_EQ(FindHidInterface(nullptr, nullptr, "VID_258a&PID_002e", 0xFF00, 1, analyser, 0, 0, 0), 0u);
  EXPECT_EQ(hid.OpenHandleCount(), 0);
  // Drops the static's reference, so the device does not outlive the test.
  leaving.reset();
}

TEST_F(HidAccessTest, LogFlagLogsEachCandidate) {
  Attach(0x258A, 0x002E, {Spec(0xFF00, 1, 8, 0, 6)});
  auto device = hid.Devices()[0];
  // The path the emulated system reports for interface 0, which the log line embeds.
  const std::string path = emu::EmulatedHidSystem::InterfacePath(*device, 0);
  const HidHandle handle =
      FindHidInterface(nullptr, nullptr, "VID_258a&PID_002e", 0xFF00, 1, nullptr, 1, kHidAccessReadWrite, 0);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(
      log.lines(),
      (std::vector<std::string>{
          Format("0x%x = CreateFile:(%s, dwDesiredAccess=0x12019f, dwShareMode=0x3, 0, OPEN_EXISTING, 0x40000000, 0)",
                 static_cast<unsigned>(handle), path.c_str()),
          "    UsagePage=0xff00, Usage=0x1, InputLength=8, OutputLength=0, FeatureLength=6"}));
  hid.Close(handle);

  log.Clear();
  unsigned count = 0;
  // With log flag 0 the same search writes nothing, even while counting.
  FindHidInterface(nullptr, &count, "VID_258a&PID_002e", 0xFF00, 1, nullptr, 0, 0, 0);
  EXPECT_EQ(count, 1u);
  EXPECT_TRUE(log.lines().empty());
}

// Each driver's analyser, run through the search with the driver's own usage page and usage.
TEST_F(HidAccessTest, DriverAnalysersAcceptTheirInterfaces) {
  // Name and USBString differ, so each case shows which of them a driver compares.
  DeviceDefinition def;
  def.Name = "Alpha KB";
  def.USBString = "Alpha Mouse";
  CDevMS2 ms2(&def);
  CDevSonixKB sonix(&def);
  CDevWismicroKB wismicro(&def);
  CDevFan fan(&def);
  // A definition with no USBString set, for the case where MS2 takes any product.
  DeviceDefinition noUsbString;
  CDevMS2 ms2Any(&noUsbString);

  struct Case {
    const char* what;
    CHidDev* driver;
    HidAnalyser analyser;
    InterfaceSpec spec;
    bool productFails;
    bool accepted;
  };
  // MS2 compares the product with USBString ignoring case, and accepts an unreadable product or a
  // missing USBString. Sonix compares the trimmed product with Name and rejects an unreadable one.
  // Wismicro looks for Name inside the product. Length gates are MS2 input 16, Sonix feature 65,
  // and fan input and output 65.
  const Case cases[] = {
      {"ms2 same string", &ms2, AnalyzeMS2, Spec(0xFF18, 1, 16, 0, 64, "ALPHA MOUSE"), false, true},
      {"ms2 other string", &ms2, AnalyzeMS2, Spec(0xFF18, 1, 16, 0, 64, "Beta Mouse"), false, false},
      {"ms2 unreadable string", &ms2, AnalyzeMS2, Spec(0xFF18, 1, 16, 0, 64), true, true},
      {"ms2 without USBString", &ms2Any, AnalyzeMS2, Spec(0xFF18, 1, 16, 0, 64, "Beta"), false, true},
      {"ms2 input length", &ms2, AnalyzeMS2, Spec(0xFF18, 1, 8, 0, 64, "Alpha Mouse"), false, false},
      {"sonix trimmed", &sonix, AnalyzeSonixKB, Spec(1, 6, 9, 0, 65, "  alpha kb  "), false, true},
      {"sonix other", &sonix, AnalyzeSonixKB, Spec(1, 6, 9, 0, 65, "Alpha KB2"), false, false},
      {"sonix unreadable", &sonix, AnalyzeSonixKB, Spec(1, 6, 9, 0, 65), true, false},
      {"sonix feature length", &sonix, AnalyzeSonixKB, Spec(1, 6, 9, 0, 64, "Alpha KB"), false, false},
      {"wismicro contains", &wismicro, AnalyzeWismicroKB, Spec(1, 0, 32, 32, 0, "Maker ALPHA kb v2"), false, true},
      {"wismicro missing", &wismicro, AnalyzeWismicroKB, Spec(1, 0, 32, 32, 0, "Alpha"), false, false},
      {"wismicro unreadable", &wismicro, AnalyzeWismicroKB, Spec(1, 0, 32, 32, 0), true, false},
      {"fan", &fan, AnalyzeFan, Spec(0xFF01, 1, 65, 65, 0), false, true},
      {"fan output length", &fan, AnalyzeFan, Spec(0xFF01, 1, 65, 64, 0), false, false},
  };
  for (const Case& c : cases) {
    // Each case gets its own system, so its one device is alone. The search only counts, so the
    // expected count is 1 or 0, and nothing may stay open.
    emu::EmulatedHidSystem system;
    ScopedHidSystem use(system);
    auto device = std::make_shared<EmulatedDevice>(0x1234, 0x5678, "d");
    InterfaceSpec spec = c.spec;
    // Copied in from the case, so the Spec helper need not carry the flag.
    spec.productFails = c.productFails;
    device->AddInterface(spec);
    system.Add(device);
    unsigned count = 0;
    FindHidInterface(c.driver, &count, "VID_1234&PID_5678", spec.usagePage, spec.usage, c.analyser, 0, 0, 0);
    EXPECT_EQ(count, c.accepted ? 1u : 0u) << c.what;
    EXPECT_EQ(system.OpenHandleCount(), 0) << c.what;
  }
}

TEST_F(HidAccessTest, JxAnalysersCheckTheirLengths) {
  // Analyze1 takes feature length 6, Analyze2 and Aly2_JX24G take 520, and AnalyzeNotify takes
  // input length 8. The arguments are handle, input, output, feature and driver, so the unused
  // ones are zero or null.
  EXPECT_TRUE(Analyze1(0, 0, 0, 6, nullptr));
  EXPECT_FALSE(Analyze1(0, 0, 0, 8, nullptr));
  EXPECT_TRUE(Analyze2(0, 0, 0, 520, nullptr));
  EXPECT_FALSE(Analyze2(0, 0, 0, 6, nullptr));
  EXPECT_TRUE(AnalyzeNotify(0, 8, 0, 0, nullptr));
  EXPECT_FALSE(AnalyzeNotify(0, 9, 0, 0, nullptr));
  EXPECT_TRUE(Aly2_JX24G(0, 0, 0, 520, nullptr));
  EXPECT_FALSE(Aly2_JX24G(0, 0, 0, 8, nullptr));
  // The rejections log the expected size beside the size they got.
  EXPECT_TRUE(log.Contains("Analyze2: nCfgSize=520, FeatureSize=6"));
  EXPECT_TRUE(log.Contains("Aly2_JX24G: nCfgSize=520, FeatureSize=8"));
}

TEST_F(HidAccessTest, ListShowsWhatTheSearchSees) {
  InterfaceSpec noProduct = Spec(1, 6, 9, 0, 65);
  noProduct.productFails = true;
  InterfaceSpec exclusive = Spec(1, 2, 4, 0, 0, "Held");
  exclusive.exclusive = true;
  // Three interfaces: one with a readable product, one whose product read fails, and one held
  // exclusively.
  auto device = Attach(0x258A, 0x002E, {Spec(0xFF00, 1, 8, 0, 6, "JX Mouse"), noProduct, exclusive});
  const std::vector<HidInterfaceInfo> list = ListHidInterfaces();
  // The exclusive interface is left out; the one with an unreadable product stays listed.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(FormatHidInterface(list[0]),
            emu::EmulatedHidSystem::InterfacePath(*device, 0) +
                "  usage page 0xff00  usage 0x0001  input 8  output 0  feature 6  product \"JX Mouse\"");
  // An unreadable product is an empty optional, not an empty string, and formats as the words
  // checked below.
  EXPECT_FALSE(list[1].product.has_value());
  EXPECT_NE(FormatHidInterface(list[1]).find("product (unreadable)"), std::string::npos);
  // Listing leaves no handle open.
  EXPECT_EQ(hid.OpenHandleCount(), 0);
}

// A handle whose timed-out call has not ended takes no further call; its end, or the handle's
// close, frees it, and a late end of an older call never frees a newer stuck one.
TEST(StuckCallsTest, AHandleWithACallThatTimedOutIsRefusedUntilThatCallEnds) {
  StuckCalls stuck;
  const HidHandle a = 0x100, b = 0x104;
  // TimedOut returns a number for the call, so a later Ended can be matched to that call alone.
  const uint64_t first = stuck.TimedOut(a);
  EXPECT_FALSE(stuck.Free(a));
  // Only the handle with the stuck call is refused; another handle is free.
  EXPECT_TRUE(stuck.Free(b));
  stuck.Ended(a, first);
  EXPECT_TRUE(stuck.Free(a));

  const uint64_t older = stuck.TimedOut(a);
  stuck.Closed(a);  // the value is given to the next handle opened
  EXPECT_TRUE(stuck.Free(a));
  // A new call times out on the same handle value after its reuse. Its number differs from
  // older's, so the late Ended below must leave it stuck.
  stuck.TimedOut(a);
  stuck.Ended(a, older);  // the call of the closed handle ends late
  EXPECT_FALSE(stuck.Free(a));
}

TEST(HidTextTest, ComparisonsOfProductStrings) {
  // VID_ and PID_ are each followed by four lowercase hex digits, zero-padded: 0x2E becomes 002e.
  EXPECT_EQ(MakeVidPidText(0x258A, 0x2E), "VID_258a&PID_002e");
  EXPECT_TRUE(EqualsNoCaseUpTo("Gaming Mouse", "gaming MOUSE", 30));
  // Only the first 30 characters are compared, so strings that differ first at the 31st count as
  // equal.
  EXPECT_TRUE(EqualsNoCaseUpTo(std::string(30, 'a') + "X", std::string(30, 'A') + "Y", 30));
  // A longer string within the limit is not equal.
  EXPECT_FALSE(EqualsNoCaseUpTo("Mouse", "Mouse2", 30));
  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  // A text of spaces alone trims to empty.
  EXPECT_EQ(TrimSpaces("   "), "");
  EXPECT_TRUE(ContainsNoCase("Vendor KEYBOARD x", "keyboard"));
}

}  // namespace
}  // namespace vundro
