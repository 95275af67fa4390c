#include "devices/ms2/dev_ms2.h"

#include "driver_fixture.h"
#include "ms2_emulator.h"

namespace vundro {
namespace {

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00;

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
    for (uint32_t i = 0; i < 10; ++i) m.effects[0].colors[i] = 0x010101 * (i + 1);
  }
  // Attaches the mouse and lets the driver find it; the block gets the defaults.
  std::shared_ptr<emu::MS2Emulator> Attach(const std::string& product = "QRNM2207") {
    auto mouse = std::make_shared<emu::MS2Emulator>(def);
    for (auto& spec : mouse->interfaces()) spec.product = product;
    hid.Add(mouse);
    EXPECT_EQ(driver.FindDev(), 1);
    driver.LoadDefault(&Block());
    mouse->ClearTrace();
    clock.ClearPauses();
    return mouse;
  }
  int Apply(int effect) {
    Block().modes[0].nCurEffect = effect;
    return driver.ApplySetting(profile.get(), 0, 1067, APPLY_LED);
  }
  // Zone numbers of the zone reports sent, in order.
  static std::vector<int> ZonesSent(const emu::EmulatedDevice& mouse) {
    std::vector<int> zones;
    for (const auto& t : mouse.Trace())
      if (t.data[1] == kMS2SetZone) zones.push_back(t.data[2]);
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
  EXPECT_TRUE(log.Contains("CDevMS2  FindDev: looking for VID_3a2d&PID_2207"));

  // A second mouse of the model: the count, and the open handle stays.
  const HidHandle open = driver.GetDevHandle();
  hid.Add(std::make_shared<emu::MS2Emulator>(def));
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
      {"QRNM2207", "qrnm2207", false, 1},    // case does not matter
      {"QRNM2207", "Other mouse", false, 0}, // differs: rejected
      {"", "Other mouse", false, 1},         // no USBString: accepted
      {"QRNM2207", "Other mouse", true, 1},  // unreadable product string: accepted
  };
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
  EXPECT_EQ(trace[0].data[1], kMS2SetEffect);
  EXPECT_EQ(trace[0].data[2], 2);
  EXPECT_EQ(mouse->effect(), 2);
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
    EXPECT_EQ(mouse->zones()[z].mode, kMS2ZoneColour) << z;
    EXPECT_EQ(mouse->zones()[z].colour, expected[z]) << z;
  }
  std::vector<uint32_t> pauses(12, 40);
  pauses[0] = 30;
  EXPECT_EQ(clock.Pauses(), pauses);
}

TEST_F(MS2Test, ZoneTablesByModel) {
  EXPECT_EQ(MS2ZoneTable("qrnm2206"), (std::vector<uint8_t>{0, 1, 2, 3, 5, 6, 7, 8}));
  EXPECT_EQ(MS2ZoneTable("Some mouse"), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  def.Name = "QRNM2206";
  auto mouse = Attach();
  EXPECT_EQ(Apply(5), 1);  // one colour everywhere
  EXPECT_EQ(ZonesSent(*mouse), (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 8}));
  EXPECT_EQ(mouse->zones()[8].colour, kRed);
  EXPECT_FALSE(mouse->zones()[4].set);
}

TEST_F(MS2Test, AnimatedOffAndUnknownEffects) {
  auto mouse = Attach();
  caps->mouse.effects[6].colors[0] = kGreen;
  driver.LoadDefault(&Block());
  EXPECT_EQ(Apply(6), 1);
  EXPECT_EQ(mouse->zones()[10].mode, kMS2ZoneAnimated);
  EXPECT_EQ(mouse->zones()[10].colour, kGreen);

  // Effect 7 and indexes the mouse has no effect for: every zone off with zero colour bytes.
  for (int effect : {7, 8, 29, 1000, -3}) {
    mouse->ClearTrace();
    EXPECT_EQ(Apply(effect), 1) << effect;
    const auto trace = mouse->Trace();
    ASSERT_EQ(trace.size(), 12u) << effect;
    EXPECT_EQ(trace[0].data[2], 0);
    for (size_t i = 1; i < trace.size(); ++i) {
      EXPECT_EQ(trace[i].data[3], 0);
      EXPECT_EQ(trace[i].data[4] | trace[i].data[5] | trace[i].data[6], 0);
    }
    EXPECT_EQ(mouse->zones()[10].mode, kMS2ZoneOff);
  }
}

TEST_F(MS2Test, FailedReportEndsTheApplyUnlessGoWithNoDev) {
  auto mouse = Attach();
  mouse->faults.failAfterReports = mouse->ReportCount() + 2;  // the effect and one zone
  EXPECT_EQ(Apply(0), 0);
  EXPECT_EQ(mouse->Trace().size(), 3u);
  EXPECT_TRUE(log.Contains("SetCustom: err=31"));
  gVar.GoWithNoDev = 1;
  mouse->ClearTrace();
  EXPECT_EQ(Apply(0), 1);
  EXPECT_EQ(mouse->Trace().size(), 12u);
  // Without a handle nothing is sent.
  driver.CloseDev();
  EXPECT_EQ(driver.SetLED(1), 0);
  EXPECT_EQ(driver.SetCustom(kRed, 1, 0), 0);
}

TEST_F(MS2Test, EmulatorRejectsMalformedReports) {
  auto mouse = Attach();
  const HidHandle h = driver.GetDevHandle();
  auto good = MakeMS2Report(kMS2SetZone, {3, kMS2ZoneColour, 1, 2, 3});
  auto badCheck = good;
  badCheck[63] ^= 1;
  auto badMode = MakeMS2Report(kMS2SetZone, {3, 0x40, 1, 2, 3});
  auto badId = good;
  badId[0] = 2;
  for (const auto& report : {badCheck, badMode, badId}) EXPECT_FALSE(hid.SetFeature(h, report.data(), 64));
  EXPECT_FALSE(mouse->zones()[3].set);
  EXPECT_EQ(mouse->rejected(), 3);
  EXPECT_TRUE(hid.SetFeature(h, good.data(), 64));
  EXPECT_EQ(mouse->zones()[3].colour, 0x030201u);
}

TEST_F(MS2Test, LoadDefaultFillsModeZeroOnly) {
  caps->mouse.effects[2].defSpeed = 0x80;
  caps->mouse.effects[2].optionB = 5;
  DeviceProfile& block = Block();
  block.nCurMode = 1;
  block.modes[3].nCurEffect = 4;
  driver.LoadDefault(&block);
  EXPECT_EQ(block.nCurMode, 1);
  EXPECT_EQ(block.modes[3].nCurEffect, 0);
  const ModeSettings& m = block.modes[0];
  EXPECT_EQ(m.nCurEffect, 1);
  EXPECT_EQ(m.effects[2].nSpeed, 0);
  EXPECT_EQ(m.effects[2].nLight, 2);
  EXPECT_EQ(m.effects[2].nOptionA, 0);
  EXPECT_EQ(m.effects[2].nOptionB, 5);
  EXPECT_EQ(m.effects[0].nColorNum, 10);
  EXPECT_EQ(m.effects[0].dwColorMask, 0x3FFu);
  EXPECT_EQ(m.effects[0].clrColors[9], 0x0A0A0Au);
  EXPECT_EQ(m.effects[8].dwColorMask, 0u);
}

}  // namespace
}  // namespace vundro
