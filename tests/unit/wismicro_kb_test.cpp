/*
 * Tests the keyboard driver against an emulated keyboard. SetUp gives the device its identity and
 * caps, with five hardware speeds, five lights and three effects. Attach plugs in the emulator,
 * has the driver find it, loads the default block and clears the recorded pauses. The tests then
 * check the single report ApplySetting writes and what the emulator decodes from it, the direction
 * taken from option A, how the device is found by its product string, the failure paths, the
 * emulator's own checks on reports, and LoadDefault.
 */
#include "devices/wismicro/dev_wismicro_kb.h"

#include "driver_fixture.h"
#include "wismicro_emulator.h"

namespace vundro {
namespace {

// Green reads the same in either byte order, so the expected colour does not depend on how RGB is
// stored.
constexpr uint32_t kGreen = 0x00FF00;

class WismicroTest : public test::DriverTest {
 protected:
  void SetUp() override {
    SetIdentity(0x3A2D, 0x4001, kDevTypeKeyboard, 1 << 16, "Vundro Strike VK100");
    KeyboardCaps& kb = caps->keyboard;
    // The profile keeps indexes into these tables: effect 1 lists speed 2 and light 4, which
    // become SpeedHW[2] = 3 and LightHW[4] = 15, the values the emulator reports.
    const uint8_t speedHW[] = {1, 2, 3, 4, 5}, lightHW[] = {11, 12, 13, 14, 15};
    std::copy(std::begin(speedHW), std::end(speedHW), kb.SpeedHW);
    std::copy(std::begin(lightHW), std::end(lightHW), kb.LightHW);
    kb.EffectNum = 3;
    kb.DefEffect = 1;
    kb.effects[0] = {1, 0, 0, 0x80, 0x80, 0x80, 0x80, 0, {}};
    // The third field is the effect number the keyboard receives, 1 here and 5 for the next entry,
    // as the tests below read back.
    kb.effects[1] = {1, 0, 1, 2, 4, 0x80, 0x80, 1, {kGreen}};
    kb.effects[2] = {1, 0, 5, 1, 3, 2, 0x80, 1, {0xFF00FF}};
  }
  // Expects exactly one device to be found; the pauses are cleared so a test sees only those of
  // its own apply.
  std::shared_ptr<emu::WismicroEmulator> Attach() {
    auto keyboard = std::make_shared<emu::WismicroEmulator>(def);
    hid.Add(keyboard);
    EXPECT_EQ(driver.FindDev(), 1);
    driver.LoadDefault(&Block());
    clock.ClearPauses();
    return keyboard;
  }

  // The driver keeps a pointer to def, the fixture's definition, which must outlive it.
  CDevWismicroKB driver{&def};
};

TEST_F(WismicroTest, SingleColourEffectReport) {
  auto keyboard = Attach();
  EXPECT_EQ(driver.ApplySetting(profile.get(), 0, 1067, APPLY_LED), 1);
  const auto trace = keyboard->Trace();
  ASSERT_EQ(trace.size(), 1u);
  const std::vector<uint8_t> expected = {0x06, 0xBE, 0x15, 0, 1, 2, 1, 3, 15, 0, 0, 0, 0xFF, 0, 0, 0,
                                         0,    0xFF, 0,    1, 0, 0, 0, 0, 0,  0, 0, 0, 0,    0, 0, 0};
  EXPECT_EQ(trace[0].data, expected);
  const emu::WismicroLighting& l = keyboard->lighting();
  EXPECT_EQ(l.effect, 1);
  EXPECT_EQ(l.colour, kGreen);
  EXPECT_EQ(l.speed, 3);
  EXPECT_EQ(l.brightness, 15);
  EXPECT_TRUE(l.singleColour);
  // A single pause of 15 follows the one report.
  EXPECT_EQ(clock.Pauses(), std::vector<uint32_t>{15});
  EXPECT_EQ(keyboard->DescribeState(), "effect 1, colour #00FF00, speed 3, brightness 15, direction 0");
}

TEST_F(WismicroTest, DirectionFromOptionA) {
  // Option A 1 and 3 swap to directions 3 and 1, 2 stays 2, and 0 or anything out of range (4, -1)
  // gives 0.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 3}, {2, 2}, {3, 1}, {4, 0}, {-1, 0}};
  auto keyboard = Attach();
  Block().modes[0].nCurEffect = 2;
  for (auto [optionA, direction] : cases) {
    EXPECT_EQ(WismicroDirection(optionA), direction);
    Block().modes[0].effects[2].nOptionA = optionA;
    EXPECT_EQ(driver.ApplySetting(profile.get(), 0, 1067, APPLY_LED), 1);
    EXPECT_EQ(keyboard->lighting().direction, direction) << optionA;
    EXPECT_EQ(keyboard->lighting().effect, 5);
    EXPECT_FALSE(keyboard->lighting().singleColour);
    EXPECT_EQ(keyboard->lighting().colour, 0xFF00FFu);
  }
}

// Each case uses its own emulated system; the product string is matched without case and may have
// words around it, but a shorter name is not found.
TEST_F(WismicroTest, FindDevCountsAndChecksTheProductString) {
  struct Case {
    std::vector<std::string> products;  // one keyboard per product string
    int found;
  } cases[] = {
      {{"USB Vundro Strike VK100 Keyboard"}, 1},
      {{"vundro strike vk100"}, 1},
      {{"Vundro Strike VK10"}, 0},
      {{"Vundro Strike VK100", "Vundro Strike VK100"}, 2},
  };
  for (const Case& c : cases) {
    emu::EmulatedHidSystem system;
    ScopedHidSystem use(system);
    for (const std::string& product : c.products) {
      auto keyboard = std::make_shared<emu::WismicroEmulator>(def);
      for (auto& spec : keyboard->interfaces()) spec.product = product;
      system.Add(keyboard);
    }
    CDevWismicroKB probe(&def);
    EXPECT_EQ(probe.FindDev(), c.found) << c.products[0];
    // Two matching keyboards are counted, but a handle is kept only when exactly one is found.
    EXPECT_EQ(probe.GetDevHandle() != 0, c.found == 1);
  }
}

TEST_F(WismicroTest, FailedWriteAndBadEffectPosition) {
  auto keyboard = Attach();
  // With failAfterReports 0 the first write fails, ApplySetting returns 0 and the error is logged.
  keyboard->faults.failAfterReports = 0;
  EXPECT_EQ(driver.ApplySetting(profile.get(), 0, 1067, APPLY_LED), 0);
  EXPECT_TRUE(log.Contains("SetLight: err=31"));
  // With GoWithNoDev set, the same failed write still gives 1.
  gVar.GoWithNoDev = 1;
  EXPECT_EQ(driver.ApplySetting(profile.get(), 0, 1067, APPLY_LED), 1);
  keyboard->faults.failAfterReports = -1;
  const int before = keyboard->ReportCount();
  // An effect position past EffectNum returns 0 before any report goes out, so the count is
  // unchanged.
  Block().modes[0].nCurEffect = 30;
  EXPECT_EQ(driver.ApplySetting(profile.get(), 0, 1067, APPLY_LED), 0);
  EXPECT_EQ(keyboard->ReportCount(), before);
}

TEST_F(WismicroTest, EmulatorRejectsMalformedReports) {
  auto keyboard = Attach();
  // Reports are written straight through the driver's handle, so only the emulator's checks are
  // tested.
  const HidHandle h = driver.GetDevHandle();
  // Effect 3, speed 1, brightness 2, direction 1, colour green.
  const std::vector<uint8_t> good = {0x06, 0xBE, 0x15, 0, 1, 2, 3, 1, 2, 1, 0, 0, 0, 0, 0, 0,
                                     0,    0xFF, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Byte and value that spoil it.
  const std::pair<size_t, uint8_t> spoilers[] = {
      {1, 0xBF},   // header
      {19, 1},     // the colour flag without the single-colour effect
      {12, 0xFF},  // the fixed red without it
      {9, 4},      // direction
      {11, 1},     // bytes that carry nothing
      {31, 1},
  };
  for (auto [at, value] : spoilers) {
    std::vector<uint8_t> report = good;
    report[at] = value;
    EXPECT_FALSE(hid.Write(h, report.data(), 32)) << at;
  }
  // No spoiled report sets the lighting; each one is counted as rejected, and the count shows in
  // DescribeState.
  EXPECT_FALSE(keyboard->lighting().set);
  EXPECT_EQ(keyboard->rejected(), 6);
  EXPECT_TRUE(hid.Write(h, good.data(), 32));
  EXPECT_EQ(keyboard->DescribeState(),
            "effect 3, colour #00FF00, speed 1, brightness 2, direction 1, 6 reports rejected");
}

// LoadDefault is called on a block with no keyboard attached; the current effect comes from
// DefEffect, and effect 0, which lists 0x80 where the others list a speed, loads nSpeed 0.
TEST_F(WismicroTest, LoadDefaultSetsTheSideLight) {
  DeviceProfile& block = Block();
  driver.LoadDefault(&block);
  const ModeSettings& m = block.modes[0];
  EXPECT_EQ(m.bSideLight, 1);
  EXPECT_EQ(m.nCurEffect, 1);
  EXPECT_EQ(m.effects[0].nSpeed, 0);
  EXPECT_EQ(m.effects[2].nOptionA, 2);
  EXPECT_EQ(m.effects[2].nSpeed, 1);
}

}  // namespace
}  // namespace vundro
