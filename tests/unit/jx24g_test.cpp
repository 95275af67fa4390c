// The 2.4 GHz JX mouse driver against the emulated mouse, over its cable and through its receiver.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "base/config.h"
#include "catalogue/definition.h"
#include "catalogue/profile.h"
#include "devices/apply_steps.h"
#include "devices/jx/dev_jx.h"
#include "devices/jx/jx_settings_block.h"
#include "emulated_hid_system.h"
#include "jx24g_emulator.h"
#include "jx_mouse_fixture.h"
#include "log_capture.h"
#include "platform/clock.h"
#include "platform/ui.h"

namespace vundro {
namespace {

using emu::Jx24gEmulator;
using emu::JxMouseSetup;
using emu::JxSettingsBlock;
using emu::TraceEntry;
using emu::TraceKind;

constexpr uint16_t kWired = 0x002E;
constexpr uint16_t kReceiver = 0x002F;
constexpr uint32_t kCode = 0x00004721;
constexpr int kSensorCode = 6;  // test::kJxSensor
// Byte 1 of the mouse's second block: unlike block 0 it need not name the sensor.
constexpr int kBlock1Byte = 0;
constexpr const char* kOffline = "The mouse is now offline, please move or power on the mouse.";

class Jx24gTest : public test::JxMouseFixture<Jx24gEmulator> {
 protected:
  void SetUp() override {
    ResetJx24gOnlineCheck();
    test::FillJxMouseDefinition(def, *caps, 0x258A, kReceiver, kCode, 5, "JX Air");
    caps->mouse.MDNUM = 1;
    slot = &profile->devices[1];
    std::memcpy(slot, &def, 8);
  }

  template <typename Emulator = Jx24gEmulator>
  std::shared_ptr<Emulator> Attach(uint16_t pid, uint32_t code = kCode, int block1Byte = kBlock1Byte) {
    JxMouseSetup setup;
    setup.sensorCode = kSensorCode;
    setup.deviceCode = code;
    setup.block1SensorByte = block1Byte;
    auto device = std::make_shared<Emulator>(0x258A, pid, "JX Air", setup);
    hid.Add(device);
    return device;
  }
  void AttachAndFind(uint16_t pid) {
    mouse = Attach(pid);
    FindAndClear();
  }
};

using Pauses = std::vector<uint32_t>;

// ---- FindDev ------------------------------------------------------------------------------

TEST_F(Jx24gTest, FindsTheMouseThroughItsReceiver) {
  mouse = Attach(kReceiver);
  JxSettingsBlock b = mouse->Block(0);
  b[3] = 0x46;  // fourth of six levels
  mouse->SetBlock(0, b);
  def.nCurMode = 2;

  ASSERT_EQ(Driver().FindDev(), 1);
  EXPECT_EQ(Driver().m_wMatchedPid, kReceiver);
  EXPECT_EQ(hid.OpenHandleCount(), 3);
  EXPECT_NE(Driver().GetDevHandle(), 0u);
  EXPECT_EQ(def.nCurMode, 1);
  EXPECT_EQ(def.nCurDpiLevel[0], 3);
  // The device code asked on the candidate interface in the 8-byte form, then block 0 read.
  const std::vector<TraceEntry> commands = Sent(emu::kJxCommandInterface);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].data, (std::vector<uint8_t>{0x05, 0x01, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(commands[1].data[1], 0x11);
  EXPECT_EQ(clock.Pauses(), (Pauses{30, 30, 30}));
  for (const char* line :
       {"CDevJX24G  FindDev: looking for VID_258a&PID_002e", "CDevJX24G  FindDev: looking for VID_258a&PID_002f",
        "Aly1_JX24G: nCfgSize=8, FeatureSize=8", "Aly2_JX24G: nCfgSize=520, FeatureSize=520", "FindDev: GetMode= 1",
        "nMsSensor=0x3360, bAutoSw=0", "g_nCurDpiLevel = 3, 0"})
    EXPECT_TRUE(log.Contains(line)) << line;
  EXPECT_TRUE(ui.Calls().empty());

  // Found again: the old handles are closed first.
  ASSERT_EQ(Driver().FindDev(), 1);
  EXPECT_EQ(hid.OpenHandleCount(), 3);
}

TEST_F(Jx24gTest, TheCableWinsOverTheReceiver) {
  auto receiver = Attach(kReceiver);
  auto wired = Attach(kWired);
  ASSERT_EQ(Driver().FindDev(), 1);
  EXPECT_EQ(Driver().m_wMatchedPid, kWired);
  EXPECT_EQ(def.nCurMode, 0);
  EXPECT_TRUE(log.Contains("FindDev: GetMode= 0"));
  EXPECT_TRUE(receiver->Trace().empty());
  EXPECT_EQ(hid.OpenHandleCount(), 3);

  // The apply goes over the cable to block 0 without asking for the link.
  Driver().LoadDefault(slot);
  ASSERT_EQ(Apply(), 1);
  EXPECT_EQ(wired->BlocksWritten(), 1);
  EXPECT_NE(wired->Block(0), JxSettingsBlock(Jx24gEmulator::SeedBlock(0, kSensorCode, 5)));
  EXPECT_EQ(wired->Block(1), wired->StartBlock(1));
  EXPECT_EQ(wired->OnlineChecks(), 0);
  EXPECT_TRUE(receiver->Trace().empty());
  EXPECT_TRUE(log.Contains("Writing Mode 1 -----------"));
}

TEST_F(Jx24gTest, TheDeviceCodeChoosesTheMouse) {
  struct Case {
    uint32_t expected;                 // the definition's
    uint32_t wiredCode, receiverCode;  // 0: not attached
    uint16_t found;
  };
  const Case cases[] = {
      {kCode, 0, kCode, kReceiver},      {kCode, 0, 0x4722, 0},  // another model
      {kCode, 0x9999, kCode, kReceiver},                         // the cable belongs to another model
      {0, 0, 0x9999, kReceiver},                                 // no code in the definition: any mouse
      {0, 0x1234, 0x9999, kWired},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.expected << " " << c.wiredCode << " " << c.receiverCode);
    for (int i = 0; i < 4; ++i) def.DevCode[i] = static_cast<uint8_t>(c.expected >> (8 * i));
    std::shared_ptr<Jx24gEmulator> wired = c.wiredCode ? Attach(kWired, c.wiredCode) : nullptr;
    std::shared_ptr<Jx24gEmulator> receiver = Attach(kReceiver, c.receiverCode);
    EXPECT_EQ(Driver().FindDev(), c.found ? 1 : 0);
    EXPECT_EQ(Driver().m_wMatchedPid, c.found);
    EXPECT_EQ(hid.OpenHandleCount(), c.found ? 3 : 0);
    // Without a code to check nobody is asked for one.
    if (c.expected == 0) {
      EXPECT_EQ(test::SetFeatures(*receiver, emu::kJxCommandInterface).size(), c.found == kReceiver ? 1u : 0u);
    }
    if (wired) hid.Unplug(wired);
    hid.Unplug(receiver);
  }
}

TEST_F(Jx24gTest, AReceiverThatAnswersNothingUsefulIsRejected) {
  // Junk for an answer: the code read means nothing and does not match.
  mouse = Attach(kReceiver);
  mouse->SetJunkAnswers(true);
  EXPECT_EQ(Driver().FindDev(), 0);
  EXPECT_EQ(hid.OpenHandleCount(), 0);
  EXPECT_EQ(Driver().GetDevHandle(), 0u);
  EXPECT_EQ(clock.Pauses(), (Pauses{30}));
  hid.Unplug(mouse);

  // No answer at all: three tries of the read, then the interface is passed over.
  clock.ClearPauses();
  mouse = Attach(kReceiver);
  mouse->faults.noAnswer = true;
  EXPECT_EQ(Driver().FindDev(), 0);
  EXPECT_EQ(hid.OpenHandleCount(), 0);
  EXPECT_EQ(clock.Pauses(), (Pauses{30, 100, 100, 100}));
  EXPECT_TRUE(log.Contains("GetCmd err=121"));
  EXPECT_TRUE(log.Contains("GetPsd Err, nPortSize=8"));
  EXPECT_TRUE(ui.Calls().empty());
}

TEST_F(Jx24gTest, FindDevChecksTheSensorAndTheBlock) {
  // A block that cannot be read.
  mouse = Attach(kReceiver);
  mouse->faults.failAfterReports = 2;  // the device code asked, nothing more
  EXPECT_EQ(Driver().FindDev(), 0);
  EXPECT_TRUE(log.Contains("FindDev: Get general data error, err=0x1f"));
  EXPECT_EQ(hid.OpenHandleCount(), 0);
  hid.Unplug(mouse);

  // An unknown sensor, and a level byte that names no level.
  mouse = Attach(kReceiver);
  JxSettingsBlock b = mouse->Block(0);
  b[1] = 10;
  mouse->SetBlock(0, b);
  EXPECT_EQ(Driver().FindDev(), -1);
  ASSERT_EQ(ui.Calls().size(), 1u);
  EXPECT_EQ(ui.Calls()[0].text, "     Senr error    ");
  EXPECT_EQ(hid.OpenHandleCount(), 0);
  b[1] = kSensorCode;
  b[3] = 0x74;  // seventh of four
  mouse->SetBlock(0, b);
  def.nCurDpiLevel[0] = 2;
  EXPECT_EQ(Driver().FindDev(), 1);
  EXPECT_EQ(def.nCurDpiLevel[0], 2);
  EXPECT_TRUE(log.Contains("Get wrong curdpi"));
}

// ---- Apply ---------------------------------------------------------------------------------

TEST_F(Jx24gTest, TheBlockWrittenHoldsTheLightingOfTheFirstMode) {
  AttachAndFind(kReceiver);
  caps->mouse.ApplyAllLed = 1;
  ModeSettings& first = slot->modes[0];
  first.nCurEffect = 6;
  for (LedEffect& e : first.effects) e.nColorNum = 12;
  // Another mode current, with other lighting: the mouse still gets the first mode's.
  slot->nCurMode = 1;
  slot->modes[1] = slot->modes[0];
  slot->modes[1].nCurEffect = 2;
  for (LedEffect& e : slot->modes[1].effects) e.clrColors[0] = 0xFFFFFF;
  def.nCurMode = 1;
  const JxSettingsBlock before = mouse->Block(1);

  ASSERT_EQ(Apply(), 1);
  const JxSettingsBlock after = mouse->Block(1);
  EXPECT_EQ(after[0x3D], 6);
  EXPECT_EQ(after[0x90], 0xA5);
  EXPECT_EQ(after[0x44], 4 + 16 * 7);  // effect 3: the highest speed and brightness codes
  EXPECT_EQ(after[0x45], 8);           // twelve colours given, eight packed
  // Effect 3 takes seven colours, effect 6 eight and six zeros, effect 7 two.
  auto colour = [](const JxSettingsBlock& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16; };
  EXPECT_EQ(colour(after, 0x46 + 3 * 6), 0x010203 * 7);
  EXPECT_EQ(colour(after, 0x5E + 3 * 7), 0x010203 * 8);
  EXPECT_EQ(colour(after, 0x5E + 3 * 8), 0);
  EXPECT_EQ(colour(after, 0x5E + 3 * 9), 0);
  EXPECT_EQ(colour(after, 0x7D + 3), 0x010203 * 2);
  EXPECT_EQ(after[0x83], 4 + 16 * 7);  // effect 8's field, past effect 7's colours
  JxSettingsBlock expected = before;
  EncodeJxLightingV5(expected.data(), caps->mouse, first);
  // The device takes the first 146 bytes; the rest keeps what it held.
  for (size_t i = kJx24gWriteLength; i < expected.size(); ++i) expected[i] = before[i];
  EXPECT_EQ(after, expected);
  EXPECT_EQ(mouse->Block(0), Jx24gEmulator::SeedBlock(0, kSensorCode, 5));

  const std::vector<TraceEntry> writes = Sent(emu::kJxDataInterface);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(std::vector<uint8_t>(writes[0].data.begin(), writes[0].data.begin() + 8),
            (std::vector<uint8_t>{0x08, 0x21, 0, 0x92, 0, 0, 0, 0}));
  // The link checked, the block read twice (the same both times), then written.
  EXPECT_EQ(clock.Pauses(), (Pauses{20, 30, 30, 40, 40}));
  for (const char* line : {"Apply_JX24G: VID=258A PID=002F", "hWnd=0", "Writing Mode 2 -----------",
                           "General(Load):-------------", "General(Save):-------------"})
    EXPECT_TRUE(log.Contains(line)) << line;

  // Without the lighting flag nothing is read or written.
  mouse->ClearTrace();
  ASSERT_EQ(Apply(0), 1);
  EXPECT_TRUE(Sent(emu::kJxDataInterface).empty());
}

// The search finds the sensor in block 0; the receiver's second block may hold anything in that
// byte, and the apply writes it all the same, keeping the byte as it was.
TEST_F(Jx24gTest, TheReceiversBlockNeedNotNameTheSensor) {
  for (const int byte1 : {kSensorCode, 0, 1, 0x3F, 0xFF}) {
    SCOPED_TRACE(byte1);
    ResetJx24gOnlineCheck();
    mouse = Attach(kReceiver, kCode, byte1);
    FindAndClear();
    slot->modes[0].nCurEffect = 5;
    ASSERT_EQ(Apply(), 1) << log.lines().back();
    const JxSettingsBlock after = mouse->Block(1);
    EXPECT_EQ(after[1], byte1);
    EXPECT_EQ(after[0x3D], 5);
    EXPECT_EQ(mouse->BlocksWritten(), 1);
    EXPECT_EQ(mouse->Block(0), mouse->StartBlock(0));
    EXPECT_TRUE(ui.Calls().empty());
    hid.Unplug(mouse);
  }
}

// A receiver whose second block reads differently every time (a link that garbles it).
class GarblingReceiver : public Jx24gEmulator {
 public:
  using Jx24gEmulator::Jx24gEmulator;
  bool OnGetFeature(int interfaceIndex, uint8_t* data, size_t length) override {
    if (!Jx24gEmulator::OnGetFeature(interfaceIndex, data, length)) return false;
    if (interfaceIndex == emu::kJxDataInterface && data[1] == 0x21) data[8 + 0x20] = static_cast<uint8_t>(++reads_);
    return true;
  }

 private:
  int reads_ = 0;
};

// A block that does not read whole is never written back: over the cable block 0 must name the
// sensor the search found; through the receiver block 1 must read the same twice.
TEST_F(Jx24gTest, ABlockThatDoesNotReadWholeIsNeverWritten) {
  auto receiver = Attach<GarblingReceiver>(kReceiver);
  mouse = receiver;
  FindAndClear();
  EXPECT_EQ(Apply(), 0);
  EXPECT_TRUE(log.Contains("Get general data error: block 1 read differently 3 times"));
  EXPECT_EQ(Sent(emu::kJxCommandInterface).size(), 4u);  // the link, three block reads
  EXPECT_EQ(mouse->BlocksWritten(), 0);
  gVar.GoWithNoDev = 1;
  EXPECT_EQ(Apply(), 1);
  EXPECT_EQ(mouse->BlocksWritten(), 0);
  gVar.GoWithNoDev = 0;
  hid.Unplug(mouse);

  mouse = Attach(kWired);
  FindAndClear();
  JxSettingsBlock b = mouse->Block(0);
  b[1] = 1;  // another sensor than the search found
  mouse->SetBlock(0, b);
  EXPECT_EQ(Apply(), 0);
  EXPECT_TRUE(log.Contains("Get general data error: sensor 0x5050 in the block, 0x3360 found"));
  EXPECT_EQ(mouse->BlocksWritten(), 0);
}

TEST_F(Jx24gTest, TheLinkIsCheckedOnceInTenSeconds) {
  AttachAndFind(kReceiver);
  ASSERT_EQ(Apply(), 1);
  clock.Advance(5000);
  ASSERT_EQ(Apply(), 1);
  EXPECT_EQ(mouse->OnlineChecks(), 1);
  EXPECT_EQ(mouse->BlocksWritten(), 2);
  clock.Advance(5000);
  ASSERT_EQ(Apply(), 1);
  EXPECT_EQ(mouse->OnlineChecks(), 2);

  // Switched off: the box, no block, and the next apply checks again.
  mouse->SetOffline(true);
  clock.Advance(10000);
  EXPECT_EQ(Apply(), 0);
  ASSERT_EQ(ui.Calls().size(), 1u);
  EXPECT_EQ(ui.Calls()[0].text, kOffline);
  EXPECT_EQ(ui.Calls()[0].caption, "");
  EXPECT_EQ(ui.Calls()[0].style, kMbOk | kMbIconWarning);
  EXPECT_EQ(mouse->BlocksWritten(), 3);
  EXPECT_EQ(Apply(), 0);
  EXPECT_EQ(mouse->OnlineChecks(), 4);
  EXPECT_EQ(Driver().m_nResetFlag, 0);

  mouse->SetOffline(false);
  EXPECT_EQ(Apply(), 1);
  EXPECT_EQ(Apply(), 1);
  EXPECT_EQ(mouse->OnlineChecks(), 5);
  EXPECT_EQ(mouse->BlocksWritten(), 5);
}

// In the apply worker the offline box waits until the worker has released the mouse.
TEST_F(Jx24gTest, TheOfflineBoxOfAnApplyIsKeptForTheWorker) {
  AttachAndFind(kReceiver);
  mouse->SetOffline(true);
  {
    DeferredApplyMessages kept;
    EXPECT_EQ(Apply(), 0);
    EXPECT_TRUE(ui.Calls().empty());
    kept.ShowNow();
  }
  EXPECT_EQ(ui.Boxes(), std::vector<std::string>{kOffline});
}

TEST_F(Jx24gTest, OnlyOneOneMeansOnline) {
  const std::pair<std::pair<uint8_t, uint8_t>, int> answers[] = {
      {{1, 1}, 1}, {{1, 0}, 0}, {{0, 1}, 0}, {{0, 0}, 0}, {{2, 1}, 0}, {{1, 2}, 0}, {{0xFF, 0xFF}, 0}};
  AttachAndFind(kReceiver);
  for (const auto& [answer, result] : answers) {
    SCOPED_TRACE(testing::Message() << int(answer.first) << "," << int(answer.second));
    ResetJx24gOnlineCheck();
    ui.Clear();
    mouse->SetLinkAnswer(answer);
    EXPECT_EQ(Apply(), result);
    EXPECT_EQ(ui.Calls().size(), result ? 0u : 1u);
  }
}

TEST_F(Jx24gTest, AFailedLinkQueryEndsTheApplyUnlessGoWithNoDev) {
  AttachAndFind(kReceiver);
  mouse->faults.noAnswer = true;
  EXPECT_EQ(Apply(), 0);
  EXPECT_TRUE(log.Contains("IsDeviceOnline, err=0x79"));
  EXPECT_TRUE(ui.Calls().empty());
  EXPECT_EQ(mouse->BlocksWritten(), 0);

  // With GoWithNoDev the apply goes on; the block cannot be read, so nothing is written.
  gVar.GoWithNoDev = 1;
  log.Clear();
  EXPECT_EQ(Apply(), 1);
  EXPECT_TRUE(log.Contains("IsDeviceOnline, err=0x79"));
  EXPECT_TRUE(log.Contains("Get general data error, err=0x79"));
  EXPECT_EQ(mouse->BlocksWritten(), 0);
  EXPECT_EQ(mouse->OnlineChecks(), 2);
}

TEST_F(Jx24gTest, AFailedWriteIsReported) {
  AttachAndFind(kWired);
  mouse->faults.failAfterReports = mouse->ReportCount() + 2;  // the block read, not its write
  EXPECT_EQ(Apply(), 0);
  EXPECT_TRUE(log.Contains("SetProfile, err=0x1f"));
  gVar.GoWithNoDev = 1;
  EXPECT_EQ(Apply(), 1);
  // No block of the profile for this mouse: nothing sent.
  mouse->faults.failAfterReports = -1;
  mouse->ClearTrace();
  slot->VID = 0;
  slot->PID = 0;
  EXPECT_EQ(Apply(), 0);
  EXPECT_TRUE(mouse->Trace().empty());
}

}  // namespace
}  // namespace vundro
