/*
 * Tests the MS2 mouse driver against an emulated mouse: finding and opening the device, sending
 * the effect and per-zone reports, and filling a device block with defaults. The fixture describes
 * a mouse whose effects all carry red, except effect 0, which carries ten distinct colours. Attach
 * plugs the emulator into the fake HID system, lets the driver find it and loads the defaults. It
 * then clears the report trace and the recorded pauses, so each test sees only what its own Apply
 * or SetCustom sent. ZonesSent reads the recorded reports back as zone numbers in the order they
 * were sent.
 */
#include "devices/ms2/dev_ms2.h"

#include "driver_fixture.h"
#include "ms2_emulator.h"

namespace vundro {
namespace {

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00;
// What the mouse takes, written out here rather than taken from the driver.
constexpr uint8_t kSetEffectCommand = 0x12, kSetZoneCommand = 0x13;
constexpr uint8_t kZoneModeColour = 0xC0, kZoneModeAnimated = 0x80, kZoneModeOther = 0x00;

class MS2Test : public test::DriverTest {
 protected:
  void SetUp() override {
    SetIdentity(0x3A2D, 0x2207, kDevTypeMouse, 17 << 16, "QRNM2207");
    def.USBString = "QRNM2207";
    MouseCaps& m = caps->mouse;
    m.EffectNum = 8;
    m.DefEffect = 1;
    for (int i = 0; i < 8; ++i) m.effects[i] = {1, 0, i, 1, 2, 0x80, 0x80, 1, {kRed}};
    // Effect 0 has a colour per zone.
    m.effects[0].colorCount = 10;
    // The colours run from 0x010101 to 0x0A0A0A. Each is distinct, so a test can tell which colour
    // position ended up in each zone.
    for (uint32_t i = 0; i < 10; ++i) m.effects[0].colors[i] = 0x010101 * (i + 1);
  }
  // Attaches the mouse and lets the driver find it; the block gets the defaults.
  std::shared_ptr<emu::MS2Emulator> Attach(const std::string& product = "QRNM2207") {
    auto mouse = std::make_shared<emu::MS2Emulator>(def);
    // Every interface gets the same product string, so whichever interface the driver reads, it
    // sees this one.
    for (auto& spec : mouse->interfaces()) spec.product = product;
    hid.Add(mouse);
    EXPECT_EQ(driver.FindDev(), 1);
    // LoadDefault runs after FindDev, and the trace is cleared after that, so the initialisation
    // report never shows up in a test's trace.
    driver.LoadDefault(&Block());
    mouse->ClearTrace();
    clock.ClearPauses();
    return mouse;
  }
  int Apply(int effect) {
    Block().modes[0].nCurEffect = effect;
    // ApplySetting returns 1 on success and 0 when a report fails, as the failure test below
    // shows.
    return driver.ApplySetting(profile.get(), 0, 1067, APPLY_LED);
  }
  // Zone numbers of the zone reports sent, in order.
  static std::vector<int> ZonesSent(const emu::EmulatedDevice& mouse) {
    std::vector<int> zones;
    for (const auto& t : mouse.Trace())
      if (t.data[1] == kSetZoneCommand) zones.push_back(t.data[2]);
    return zones;
  }

  CDevMS2 driver{&def};
};

TEST_F(MS2Test, FindDevOpensTheVendorInterfaceAndInitialises) {
  auto mouse = std::make_shared<emu::MS2Emulator>(def);
  hid.Add(mouse);
  ASSERT_EQ(driver.FindDev(), 1);
  EXPECT_NE(driver.GetDevHandle(), 0u);
  EXPECT_TRUE(mouse->initialised());
  const auto trace = mouse->Trace();
  ASSERT_EQ(trace.size(), 1u);
  std::vector<uint8_t> init(64, 0);
  init[0] = 0x01;
  init[2] = init[3] = 0x12;  // check byte 0x12 ^ 0x12 = 0
  EXPECT_EQ(trace[0].data, init);
  // The hex digits in the log line come out in lower case.
  EXPECT_TRUE(log.Contains("CDevMS2  FindDev: looking for VID_3a2d&PID_2207"));

  // A second mouse of the model: the count, and the open handle stays.
  const HidHandle open = driver.GetDevHandle();
  hid.Add(std::make_shared<emu::MS2Emulator>(def));
  // FindDev returns the number of matching mice. A second find must not reopen the handle it
  // already holds.
  EXPECT_EQ(driver.FindDev(), 2);
  EXPECT_EQ(driver.GetDevHandle(), open);
}

TEST_F(MS2Test, ProductStringCheckAgainstUSBString) {
  struct Case {
    const char* usbString;
    const char* product;
    bool productFails;
    int found;
  } cases[] = {
      {"QRNM2207", "qrnm2207", false, 1},     // case does not matter
      {"QRNM2207", "Other mouse", false, 0},  // differs: rejected
      {"", "Other mouse", false, 1},          // no USBString: accepted
      {"QRNM2207", "Other mouse", true, 1},   // unreadable product string: accepted
  };
  // Each case builds its own HID system and driver, so mice left over from earlier cases never add
  // to the count.
  for (const Case& c : cases) {
    emu::EmulatedHidSystem system;
    ScopedHidSystem use(system);
    def.USBString = c.usbString;
    auto mouse = std::make_shared<emu::MS2Emulator>(def);
    for (auto& spec : mouse->interfaces()) {
      spec.product = c.product;
      spec.productFails = c.productFails;
    }
    system.Add(mouse);
    CDevMS2 probe(&def);
    EXPECT_EQ(probe.FindDev(), c.found) << c.usbString << " / " << c.product;
  }
}

TEST_F(MS2Test, BuiltInEffectSendsOnlyTheEffect) {
  auto mouse = Attach();
  EXPECT_EQ(Apply(2), 1);
  const auto trace = mouse->Trace();
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0].data[1], kSetEffectCommand);
  EXPECT_EQ(trace[0].data[2], 2);
  EXPECT_EQ(mouse->effect(), 2);
  // A built-in effect produces exactly one report followed by one 30 ms pause. No zone reports are
  // sent.
  EXPECT_EQ(clock.Pauses(), std::vector<uint32_t>{30});
}

TEST_F(MS2Test, CustomEffectOnQRNM2207SetsElevenZones) {
  auto mouse = Attach();
  EXPECT_EQ(Apply(0), 1);
  EXPECT_EQ(mouse->effect(), 0);
  EXPECT_EQ(ZonesSent(*mouse), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // Zone 5 shows the colour of the fifth position (zone 4); each zone the colour of its position.
  const uint32_t expected[11] = {0x010101, 0x020202, 0x030303, 0x040404, 0x050505, 0x050505,
                                 0x060606, 0x070707, 0x080808, 0x090909, 0x0A0A0A};
  for (int z = 0; z < 11; ++z) {
    EXPECT_EQ(mouse->zones()[z].mode, kZoneModeColour) << z;
    EXPECT_EQ(mouse->zones()[z].colour, expected[z]) << z;
  }
  // There are twelve pauses: 30 after the effect report and 40 after each of the eleven zone
  // reports.
  std::vector<uint32_t> pauses(12, 40);
  pauses[0] = 30;
  EXPECT_EQ(clock.Pauses(), pauses);
}

TEST_F(MS2Test, ZoneTablesByModel) {
  EXPECT_EQ(MS2ZoneTable("qrnm2206"), (std::vector<uint8_t>{0, 1, 2, 3, 5, 6, 7, 8}));
  EXPECT_EQ(MS2ZoneTable("Some mouse"), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  // The product string stays QRNM2207 here, so the eight-zone table that results must come from
  // def.Name. Zone 4 is left out of it.
  def.Name = "QRNM2206";
  auto mouse = Attach();
  EXPECT_EQ(Apply(5), 1);  // one colour everywhere
  EXPECT_EQ(ZonesSent(*mouse), (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 8}));
  EXPECT_EQ(mouse->zones()[8].mode, kZoneModeColour);
  EXPECT_EQ(mouse->zones()[8].colour, kRed);
  EXPECT_FALSE(mouse->zones()[4].set);
}

TEST_F(MS2Test, AnimatedOffAndUnknownEffects) {
  auto mouse = Attach();
  caps->mouse.effects[6].colors[0] = kGreen;
  // LoadDefault runs again so that the block picks up the green written into the caps after
  // Attach.
  driver.LoadDefault(&Block());
  EXPECT_EQ(Apply(6), 1);
  for (int z = 0; z <= 10; ++z) {
    EXPECT_EQ(mouse->zones()[z].mode, kZoneModeAnimated) << z;
    EXPECT_EQ(mouse->zones()[z].colour, kGreen) << z;
  }

  // Effect 7 and indexes the mouse has no effect for send zone mode 0: the animated mode byte
  // with zero colour bytes, so every zone goes dark.
  std::string dark;
  for (int z = 0; z <= 10; ++z) dark += " " + std::to_string(z) + "=80:#000000";
  for (int effect : {7, 8, 29, 1000, -3}) {
    mouse->ClearTrace();
    EXPECT_EQ(Apply(effect), 1) << effect;
    // Twelve reports means one effect report and eleven zone reports, even for effects that cannot
    // be applied.
    ASSERT_EQ(mouse->Trace().size(), 12u) << effect;
    EXPECT_EQ(mouse->DescribeState(), "effect 0, zones" + dark + ", dark") << effect;
  }
}

TEST_F(MS2Test, ZoneModeBytesFollowTheEncoding) {
  auto mouse = Attach();
  const struct {
    int zoneMode;
    uint8_t modeByte;
    uint32_t colour;  // what the zone holds
  } cases[] = {
      {0, kZoneModeAnimated, 0},  // no colour in mode 0
      {1, kZoneModeColour, kGreen}, {2, kZoneModeAnimated, kGreen},
      {3, kZoneModeOther, kGreen},  {-1, kZoneModeOther, kGreen},
  };
  for (const auto& c : cases) {
    // Zone mode 1 gives C0, mode 2 gives 80, and any other non-zero mode gives 00. Mode 0 sends 80
    // with its colour bytes zeroed.
    EXPECT_EQ(driver.SetCustom(kGreen, c.zoneMode, 3), 1) << c.zoneMode;
    EXPECT_EQ(mouse->zones()[3].mode, c.modeByte) << c.zoneMode;
    EXPECT_EQ(mouse->zones()[3].colour, c.colour) << c.zoneMode;
  }
  // No rejections means each mode byte the driver produced is one the emulator accepts.
  EXPECT_EQ(mouse->rejected(), 0);
}

TEST_F(MS2Test, FailedReportEndsTheApplyUnlessGoWithNoDev) {
  auto mouse = Attach();
  // The first two reports succeed. The third fails but is still recorded, which is why the trace
  // holds three entries.
  mouse->faults.failAfterReports = mouse->ReportCount() + 2;  // the effect and one zone
  EXPECT_EQ(Apply(0), 0);
  EXPECT_EQ(mouse->Trace().size(), 3u);
  EXPECT_TRUE(log.Contains("SetCustom: err=31"));
  // The fault is still in place, yet with GoWithNoDev set the apply carries on through all twelve
  // reports and reports success.
  gVar.GoWithNoDev = 1;
  mouse->ClearTrace();
  EXPECT_EQ(Apply(0), 1);
  EXPECT_EQ(mouse->Trace().size(), 12u);
  // Without a handle nothing is sent.
  driver.CloseDev();
  // Even with GoWithNoDev set, a closed handle makes both calls return 0.
  EXPECT_EQ(driver.SetLED(1), 0);
  EXPECT_EQ(driver.SetCustom(kRed, 1, 0), 0);
}

TEST_F(MS2Test, EmulatorRejectsMalformedReports) {
  auto mouse = Attach();
  const HidHandle h = driver.GetDevHandle();
  // Zone 3, mode byte, red 1, green 2, blue 3, with the check byte given.
  auto zoneReport = [](uint8_t id, uint8_t mode, uint8_t check) {
    std::array<uint8_t, 64> r{};
    r[0] = id;
    r[1] = kSetZoneCommand;
    r[2] = 3;
    r[3] = mode;
    r[4] = 1;
    r[5] = 2;
    r[6] = 3;
    r[63] = check;
    return r;
  };
  // 13 ^ 03 ^ C0 ^ 01 ^ 02 ^ 03 = D0
  const auto good = zoneReport(1, 0xC0, 0xD0);
  const auto badCheck = zoneReport(1, 0xC0, 0xD1);
  // The check byte is right for mode 0x40, so only the mode byte is wrong. badId has a correct
  // check and a correct mode. Each bad report is therefore refused for a single reason.
  const auto badMode = zoneReport(1, 0x40, 0x50);
  const auto badId = zoneReport(2, 0xC0, 0xD0);
  for (const auto& report : {badCheck, badMode, badId}) EXPECT_FALSE(hid.SetFeature(h, report.data(), 64));
  EXPECT_FALSE(mouse->zones()[3].set);
  EXPECT_EQ(mouse->rejected(), 3);
  EXPECT_TRUE(hid.SetFeature(h, good.data(), 64));
  EXPECT_EQ(mouse->zones()[3].mode, 0xC0);
  // Red, green and blue in bytes 4 to 6 are stored with red in the low byte. DescribeState prints
  // them back as #010203.
  EXPECT_EQ(mouse->zones()[3].colour, 0x030201u);
  // The two other mode bytes are taken too.
  EXPECT_TRUE(hid.SetFeature(h, zoneReport(1, 0x80, 0x90).data(), 64));
  EXPECT_EQ(mouse->zones()[3].mode, 0x80);
  EXPECT_TRUE(hid.SetFeature(h, zoneReport(1, 0x00, 0x10).data(), 64));
  // Only zone 3 was ever accepted, so it is the only zone listed, with the mode byte from the last
  // report.
  EXPECT_EQ(mouse->DescribeState(), "effect none, zones 3=00:#010203, 3 reports rejected");
}

TEST_F(MS2Test, LoadDefaultFillsModeZeroOnly) {
  caps->mouse.effects[2].defSpeed = 0x80;
  caps->mouse.effects[2].optionB = 5;
  DeviceProfile& block = Block();
  block.nCurMode = 1;
  block.modes[3].nCurEffect = 4;
  driver.LoadDefault(&block);
  EXPECT_EQ(block.nCurMode, 1);
  // Modes other than 0 are reset, so their current effect drops to 0. nCurMode keeps its value.
  EXPECT_EQ(block.modes[3].nCurEffect, 0);
  const ModeSettings& m = block.modes[0];
  EXPECT_EQ(m.nCurEffect, 1);
  EXPECT_EQ(m.effects[2].nSpeed, 0);
  EXPECT_EQ(m.effects[2].nLight, 2);
  EXPECT_EQ(m.effects[2].nOptionA, 0);
  EXPECT_EQ(m.effects[2].nOptionB, 5);
  EXPECT_EQ(m.effects[0].nColorNum, 10);
  // Ten colours give ten mask bits, 0x3FF. Effect 8 lies beyond the eight effects in the caps and
  // gets no colours.
  EXPECT_EQ(m.effects[0].dwColorMask, 0x3FFu);
  EXPECT_EQ(m.effects[0].clrColors[9], 0x0A0A0Au);
  EXPECT_EQ(m.effects[8].dwColorMask, 0u);
}

}  // namespace
}  // namespace vundro
