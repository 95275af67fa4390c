/*
 * Tests the Sonix keyboard driver against an emulated keyboard. SetUp fills the speed and
 * brightness hardware tables and the sync tables, then makes a current profile in ProfileStore.
 * Apply edits that profile and calls the driver, which reads the store's current profile rather
 * than a passed one. Each test first attaches an emulator under a product string and needs FindDev
 * to succeed before it applies or sends commands. Results are read back from the emulator's
 * 16-byte records, trace, commit count and the virtual clock's pauses.
 */
#include "devices/sonix/dev_sonix_kb.h"

#include "catalogue/profile.h"
#include "driver_fixture.h"
#include "sonix_emulator.h"

namespace vundro {
namespace {

constexpr uint32_t kGreen = 0x00FF00;

class SonixTest : public test::DriverTest {
 protected:
  void SetUp() override {
    SetIdentity(0x3A2D, 0x3010, kDevTypeKeyboard, 10 << 16, "Vundro Strike VK61");
    DeviceCaps& c = *caps;
    const uint8_t speedHW[] = {1, 4, 8, 12, 16}, lightHW[] = {4, 7, 10, 13, 16};
    std::copy(std::begin(speedHW), std::end(speedHW), c.keyboard.SpeedHW);
    std::copy(std::begin(lightHW), std::end(lightHW), c.keyboard.LightHW);
    // A choice indexes these sync tables, and the result indexes the hardware tables. For example,
    // speed choice 2 gives SyncSpeed[2] = 4, so SpeedHW[4] = 16; brightness choice 0 gives
    // SyncLight[0] = 2, so LightHW[2] = 10.
    const uint8_t syncSpeed[] = {0, 2, 4}, syncLight[] = {2, 3, 4};
    std::copy(std::begin(syncSpeed), std::end(syncSpeed), c.header.SyncSpeed);
    std::copy(std::begin(syncLight), std::end(syncLight), c.header.SyncLight);
    Profile* current = ProfileStore.Append(NewProfile());
    SetSyncDefaults(current);
    ProfileStore.SetCurrent(current);
  }
  void TearDown() override {
    ProfileStore.RemoveAll();
    DriverTest::TearDown();
  }
  std::shared_ptr<emu::SonixEmulator> Attach(const std::string& product) {
    auto keyboard = std::make_shared<emu::SonixEmulator>(def);
    for (auto& spec : keyboard->interfaces()) spec.product = product;
    hid.Add(keyboard);
    return keyboard;
  }
  // Applies shared choice a with the speed and brightness choices.
  int Apply(int a, int speed, int light) {
    Profile* p = ProfileStore.GetCurrent();
    p->nSyncChoice = a;
    p->sync[a].nSpeed = speed;
    p->sync[a].nLight = light;
    p->sync[a].clrColors[0] = kGreen;
    // Pauses are cleared so that clock.Pauses() afterwards holds only this apply's pauses.
    clock.ClearPauses();
    // The profile argument is null here. InvalidChoicesSendNothing shows that passing a profile
    // while the store has no current one sends nothing.
    return driver.ApplySetting(nullptr, 0, 1067, 0);
  }
  // Records are numbered from 1 and are 16 bytes each, so record 5 starts at byte 64.
  const uint8_t* Record(const emu::SonixEmulator& keyboard, int n) { return keyboard.records().data() + 16 * (n - 1); }

  CDevSonixKB driver{&def};
};

TEST_F(SonixTest, ProductStringWithBlanksMatchesTheName) {
  const struct {
    const char* product;
    int found;
  } cases[] = {{"  Vundro Strike VK61  ", 1}, {"vundro strike vk61", 1}, {"Vundro Strike VK6", 0}, {"Other", 0}};
  for (const auto& c : cases) {
    // Each case gets its own HID system, so a probe never sees an earlier case's keyboard.
    emu::EmulatedHidSystem system;
    ScopedHidSystem use(system);
    auto keyboard = std::make_shared<emu::SonixEmulator>(def);
    for (auto& spec : keyboard->interfaces()) spec.product = c.product;
    system.Add(keyboard);
    CDevSonixKB probe(&def);
    EXPECT_EQ(probe.FindDev(), c.found) << c.product;
    EXPECT_EQ(probe.GetDevHandle() != 0, c.found == 1);
  }
}

TEST_F(SonixTest, LightsOffSendsOnlyTheMarkers) {
  auto keyboard = Attach("Vundro Strike VK61");
  ASSERT_EQ(driver.FindDev(), 1);
  // With shared choice 3, each of the six records keeps only the 0xAA 0x55 marker in its last two
  // bytes.
  EXPECT_EQ(Apply(3, 1, 2), 1);
  EXPECT_EQ(keyboard->commits(), 1);
  for (int n = 1; n <= 6; ++n) {
    std::vector<uint8_t> expected(16, 0);
    expected[14] = 0xAA;
    expected[15] = 0x55;
    EXPECT_EQ(std::vector<uint8_t>(Record(*keyboard, n), Record(*keyboard, n) + 16), expected) << n;
  }
  EXPECT_EQ(keyboard->DescribeState(), "lights off (1 writes), dark");

  // The sequence: six commands with their chunks (1 + 18 + 1), and every pause in order.
  const auto trace = keyboard->Trace();
  std::vector<uint8_t> commands;
  for (size_t i = 0; i < trace.size(); ++i)
    if (trace[i].kind == emu::TraceKind::kGetFeature) commands.push_back(trace[i - 1].data[2]);
  EXPECT_EQ(commands, (std::vector<uint8_t>{0x19, 0xAB, 0x02, 0x13, 0x02, 0x18}));
  // Six commands each make a set report and a feature read (12 entries), plus the 20 payload
  // chunks.
  EXPECT_EQ(trace.size(), 6u * 2 + 20);
  std::vector<uint32_t> pauses = {20, 100, 30, 20, 35, 30, 20, 30, 20};
  for (int i = 0; i < 18; ++i) pauses.push_back(35);
  for (uint32_t p : {30u, 20u, 35u, 20u, 20u}) pauses.push_back(p);
  EXPECT_EQ(clock.Pauses(), pauses);
}

TEST_F(SonixTest, SharedChoicesFillTheirRecord) {
  auto keyboard = Attach("Vundro Strike VK61");
  ASSERT_EQ(driver.FindDev(), 1);
  struct Case {
    int a, speedChoice, lightChoice;
    int record;
    uint8_t fullColour, light, speed;
    uint32_t colour;
  } cases[] = {
      {0, 2, 0, 1, 1, 10, 16, 0x0000FF},  // full colour: SpeedHW[4], LightHW[2]
      {1, 0, 1, 5, 0, 13, 2, kGreen},     // speed code 1 is sent as 2
      {1, 1, 1, 5, 0, 13, 8, kGreen},
      {2, 2, 2, 5, 0, 16, 0, kGreen},  // steady: speed 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Apply(c.a, c.speedChoice, c.lightChoice), 1);
    const uint8_t* r = Record(*keyboard, c.record);
    // Byte 0 is the record number. Bytes 1 to 3 hold the colour with the low byte first, and bytes
    // 8 to 10 hold full colour, brightness and speed.
    EXPECT_EQ(r[0], c.record);
    EXPECT_EQ(r[8], c.fullColour) << c.a;
    EXPECT_EQ(r[9], c.light) << c.a;
    EXPECT_EQ(r[10], c.speed) << c.a;
    EXPECT_EQ(r[1] | (r[2] << 8) | (r[3] << 16), static_cast<int>(c.colour)) << c.a;
  }
  // The other records keep their defaults.
  const uint8_t* two = Record(*keyboard, 2);
  // Record 2 was never chosen, so it still holds the emulator's defaults.
  EXPECT_EQ(std::vector<uint8_t>(two, two + 16),
            (std::vector<uint8_t>{2, 0xFF, 0, 0, 0, 0, 0, 0, 1, 0x10, 0x10, 0, 0, 0, 0xAA, 0x55}));
}

TEST_F(SonixTest, InvalidChoicesSendNothing) {
  auto keyboard = Attach("Vundro Strike VK61");
  ASSERT_EQ(driver.FindDev(), 1);
  // Speed choice 3 is past the three-entry SyncSpeed, and brightness -1 is negative; both return 0
  // before any report is sent.
  EXPECT_EQ(Apply(1, 3, 1), 0);
  EXPECT_EQ(Apply(1, 1, -1), 0);
  EXPECT_EQ(keyboard->ReportCount(), 0);
  ProfileStore.SetCurrent(nullptr);
  EXPECT_EQ(driver.ApplySetting(profile.get(), 0, 1067, APPLY_LED), 0);
  EXPECT_EQ(keyboard->ReportCount(), 0);
}

TEST_F(SonixTest, FailedWakeUpIsIgnoredLaterFailureEndsTheSequence) {
  auto keyboard = Attach("Vundro Strike VK61");
  ASSERT_EQ(driver.FindDev(), 1);
  // A failed wake-up is logged, but the apply still commits and returns 1.
  keyboard->failCommand = 0x19;  // wake-up
  EXPECT_EQ(Apply(2, 1, 1), 1);
  EXPECT_EQ(keyboard->commits(), 1);
  EXPECT_TRUE(log.Contains("CDevSonixKB::SetCMD, Set Err=0x1f"));
  EXPECT_FALSE(log.Contains("SetLight failed."));

  // The table command fails: nothing after it is sent, the keyboard keeps what it had.
  keyboard->failCommand = 0x13;  // table
  log.Clear();
  keyboard->ClearTrace();
  EXPECT_EQ(Apply(0, 1, 1), 0);
  EXPECT_EQ(keyboard->commits(), 1);
  // The speed byte of record 5 is still 0 from the earlier steady apply of choice 2.
  EXPECT_EQ(Record(*keyboard, 5)[10], 0);
  EXPECT_EQ(keyboard->Trace().back().data[2], 0x13);
  EXPECT_TRUE(log.Contains("SetLight failed."));
  EXPECT_EQ(driver.m_nResetFlag, 0);

  // A keyboard gone quiet after a few reports: the sequence ends, nothing hangs.
  keyboard->failCommand = -1;
  // The failure is set to land four reports into this apply, which is inside the payload chunks.
  keyboard->faults.failAfterReports = keyboard->ReportCount() + 4;
  EXPECT_EQ(Apply(0, 1, 1), 0);
  EXPECT_TRUE(log.Contains("CDevSonixKB::SetCMD, Set payload Err=0x1f"));
}

TEST_F(SonixTest, SetCMDTakesWholeChunksOnly) {
  auto keyboard = Attach("Vundro Strike VK61");
  ASSERT_EQ(driver.FindDev(), 1);
  uint8_t block[64] = {0x00, 0x19};
  uint8_t payload[65] = {};
  // A 65-byte payload is not a whole number of chunks, so nothing is sent and the call returns 0.
  EXPECT_EQ(driver.SetCMD(block, payload, 65), 0);
  EXPECT_EQ(keyboard->ReportCount(), 0);
  EXPECT_EQ(driver.SetCMD(block, nullptr, 0), 1);
  EXPECT_EQ(keyboard->Trace()[0].data[1], 0x04);  // byte 0 of the block forced
}

TEST_F(SonixTest, EmulatorRejectsCommandsOutOfOrderAndWrongPayloads) {
  auto keyboard = Attach("Vundro Strike VK61");
  ASSERT_EQ(driver.FindDev(), 1);
  auto command = [](uint8_t code) {
    std::array<uint8_t, 64> b{};
    b[0] = 0x04;
    b[1] = code;
    return b;
  };
  // The emulator rejects the table command because no layout has been sent yet.
  EXPECT_EQ(driver.SetCMD(command(0x13).data(), nullptr, 0), 0);  // the table before the layout
  std::array<uint8_t, 64> wrongLayout = kSonixLayoutBlock;
  // Changing one byte makes the layout payload differ from kSonixLayoutBlock, giving the second
  // rejection.
  wrongLayout[1] = 7;
  EXPECT_EQ(driver.SetCMD(command(0x19).data(), nullptr, 0), 1);
  EXPECT_EQ(driver.SetCMD(command(0xAB).data(), wrongLayout.data(), 64), 0);
  EXPECT_EQ(keyboard->rejected(), 2);
  EXPECT_EQ(keyboard->commits(), 0);
}

TEST_F(SonixTest, LoadDefaultReadsHighestAsItsOwnDefaults) {
  KeyboardCaps& kb = caps->keyboard;
  kb.EffectNum = 2;
  kb.DefEffect = 1;
  kb.effects[1] = {1, 0, 1, 0x80, 0x80, 0x80, 0x80, 2, {0xFF, 0xFF00}};
  DeviceProfile& block = Block();
  driver.LoadDefault(&block);
  const LedEffect& e = block.modes[0].effects[1];
  EXPECT_EQ(block.modes[0].nCurEffect, 1);
  EXPECT_EQ((std::vector<int>{e.nSpeed, e.nLight, e.nOptionA, e.nOptionB, e.nColorNum}),
            (std::vector<int>{12, 0, 0, 1, 2}));
  // Two colours set mask bits 0 and 1, which gives 3.
  EXPECT_EQ(e.dwColorMask, 3u);
  EXPECT_EQ(e.clrColors[1], 0xFF00u);
}

}  // namespace
}  // namespace vundro
