// The wired JX mouse driver and its command channel against the emulated mouse.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <thread>

#include "base/config.h"
#include "catalogue/definition.h"
#include "catalogue/profile.h"
#include "devices/jx/dev_jx.h"
#include "devices/jx/jx_settings_block.h"
#include "emulated_hid_system.h"
#include "jx_mouse_emulator.h"
#include "jx_mouse_fixture.h"
#include "log_capture.h"
#include "platform/clock.h"
#include "platform/ui.h"

namespace vundro {
namespace {

using emu::JxMouseEmulator;
using emu::JxMouseSetup;
using emu::JxSettingsBlock;
using emu::TraceEntry;
using emu::TraceKind;

constexpr uint16_t kVid = 0x258A;
constexpr uint16_t kPid = 0x0036;
constexpr int kSensor = test::kJxSensor;
// An arbitrary owner window that the service thread must post to; AttachWnd keeps the first owner
// it is given.
constexpr WindowHandle kOwner = 0x1234;

class JxMouseTest : public test::JxMouseFixture<JxMouseEmulator> {
 protected:
  void SetUp() override {
    // The definition gets device code byte 0x48, and the slot below repeats it;
    // ApplyNeedsTheDevicesBlock shows that 0x49 is refused.
    test::FillJxMouseDefinition(def, *caps, kVid, kPid, 0x48, 3, "JX Mouse");
    slot = &profile->devices[2];
    slot->VID = kVid;
    slot->PID = kPid;
    slot->DevCode[0] = 0x48;
  }

  std::shared_ptr<JxMouseEmulator> Attach(JxMouseSetup setup = {}) {
    // The variant always comes from the definition, overriding the setup's first field, so the
    // emulator answers in the report shapes the driver expects.
    setup.variant = def.JxVariant();
    auto device = std::make_shared<JxMouseEmulator>(kVid, kPid, "JX Mouse", setup);
    hid.Add(device);
    return device;
  }
  void AttachAndFind(JxMouseSetup setup = {}) {
    mouse = Attach(setup);
    FindAndClear();
  }
  // The first command byte of every command sent.
  std::vector<int> Commands() {
    std::vector<int> out;
    // Byte 0 of every command report is its ID, 0x05, so byte 1 holds the command.
    for (const TraceEntry& e : Sent(emu::kJxCommandInterface)) out.push_back(e.data[1]);
    return out;
  }
};

using Pauses = std::vector<uint32_t>;

// ---- Command channel ----------------------------------------------------------------------

TEST_F(JxMouseTest, ReportShapesFollowTheVariant) {
  struct Case {
    int variant;
    size_t commandLength;
    uint8_t dataId, lengthCode;
  };
  // Per variant: the command report's length, and the data report's ID and length code. Only
  // variant 5 uses 8-byte commands.
  for (const Case& c :
       {Case{2, 6, 0x04, 0x7B}, Case{3, 6, 0x04, 0x7B}, Case{4, 6, 0x06, 0x9F}, Case{5, 8, 0x08, 0x92}}) {
    SCOPED_TRACE(c.variant);
    // A plain device that answers each feature report back shows the reports as they were sent.
    auto device = std::make_shared<emu::EmulatedDevice>(kVid, kPid, "echo");
    for (int feature : {static_cast<int>(c.commandLength), 520}) {
      emu::InterfaceSpec spec;
      spec.usagePage = 0xFF00;
      spec.usage = 1;
      spec.featureLength = feature;
      device->AddInterface(spec);
    }
    hid.Add(device);
    CUSBDriverJX usb;
    // The low bits of m_nDevFlag carry the variant, which picks the report shapes checked below.
    usb.m_nDevFlag = 0x40 | c.variant;
    usb.m_hCmd = hid.Open(emu::EmulatedHidSystem::InterfacePath(*device, 0), 0, 0);
    usb.m_hData = hid.Open(emu::EmulatedHidSystem::InterfacePath(*device, 1), 0, 0);

    ASSERT_EQ(usb.SendCmd({0x02, 3, 0, 0, 0}, usb.m_hCmd), 1);
    JxCommand answer{};
    ASSERT_EQ(usb.GetCmd(usb.m_hCmd, &answer), 1);
    EXPECT_EQ(answer, (JxCommand{0x02, 3, 0, 0, 0}));
    uint8_t block[kJxBlockSize];
    for (size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(usb.SetProfile(2, block), 1);
    const std::vector<TraceEntry> trace = device->Trace();
    // Three reports go out: the command write, the command read and one data write for the block.
    ASSERT_EQ(trace.size(), 3u);
    std::vector<uint8_t> command = {0x05, 0x02, 3, 0, 0, 0};
    command.resize(c.commandLength, 0);
    EXPECT_EQ(trace[0].data, command);
    const std::vector<uint8_t>& data = trace[2].data;
    // The data header for block 2 is 0x31, after 0x11 for block 0 and 0x21 for block 1, and the
    // variant's length code stands in byte 3.
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 8),
              (std::vector<uint8_t>{c.dataId, 0x31, 0, c.lengthCode, 0, 0, 0, 0}));
    EXPECT_EQ(data[8], 0);
    // The 500 block bytes fill report bytes 8 to 507, and the rest of the 520-byte report is zero.
    EXPECT_EQ(data[507], block[499]);
    EXPECT_TRUE(std::all_of(data.begin() + 508, data.end(), [](uint8_t b) { return b == 0; }));

    // The data read returns report bytes 8 to 507, whatever the report's ID.
    uint8_t buffer[1024];
    // 0xEE marks where the read stops: 519 bytes are written, the first 500 from report bytes 8 to
    // 507 and zeros after them, while buffer[519] keeps 0xEE.
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    ASSERT_EQ(usb.GetProfile(2, buffer), 1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[499], block[499]);
    EXPECT_EQ(buffer[500], 0);
    EXPECT_EQ(buffer[518], 0);
    EXPECT_EQ(buffer[519], 0xEE);
    usb.Close();
  }
}

TEST_F(JxMouseTest, NamedOperationsAskTheMouse) {
  // The setup fields are variant, sensor code, mode, debounce and the value GetPsd reads back.
  mouse = Attach({3, 6, 2, 9, 0x12345678});
  ASSERT_EQ(Driver().FindDev(), 1);
  CUSBDriverJX& usb = Driver().m_usb;
  clock.ClearPauses();
  uint32_t code = 0;
  EXPECT_EQ(usb.GetPsd(usb.m_hCmd, &code), 1);
  EXPECT_EQ(code, 0x12345678u);
  EXPECT_EQ(usb.GetDebounce(), 9);
  int online = 0;
  EXPECT_EQ(usb.IsDeviceOnline(&online), 1);
  EXPECT_EQ(online, 1);
  // Each named query pauses after it asks: 30, 30 and 20 ms in the order called.
  EXPECT_EQ(clock.Pauses(), (Pauses{30, 30, 20}));
  // The driver counts modes from 0 and the mouse from 1, so SetMode(2) leaves the mouse in mode 3;
  // the log line below shows the command byte 03.
  EXPECT_EQ(usb.SetMode(2), 1);
  EXPECT_EQ(mouse->Mode(), 3);
  // Only answers 1 to 3 are taken as the mode; 0 and 4 make GetMode return -1.
  const std::pair<int, int> modes[] = {{0, -1}, {1, 1}, {3, 3}, {4, -1}};
  for (auto [answer, result] : modes) {
    mouse->SetMode(answer);
    EXPECT_EQ(usb.GetMode(), result) << answer;
  }
  uint8_t buffer[kJxProfileBufferSize];
  mouse->ClearTrace();
  // Block 3 and block -1 are refused before any report is sent, so blocks run from 0 to 2.
  EXPECT_EQ(usb.GetProfile(3, buffer), 0);
  EXPECT_EQ(usb.SetProfile(-1, buffer), 0);
  EXPECT_TRUE(mouse->Trace().empty());
  EXPECT_TRUE(log.Contains("SendCmd: 02,03,00,00,00"));
  // The debounce answer as logged: report ID 5, command 0x1A and the value 9.
  EXPECT_TRUE(log.Contains("GetCmd 5 1a 9 0 0"));
}

TEST_F(JxMouseTest, FailedPrimitivesTryThreeTimes) {
  AttachAndFind();
  CUSBDriverJX& usb = Driver().m_usb;
  const int reports = mouse->ReportCount();
  // From now on every report fails, so every primitive uses all its tries.
  mouse->faults.failAfterReports = 0;
  EXPECT_EQ(usb.SendCmd({0x1A, 0, 0, 0, 0}, usb.m_hCmd), 0);
  JxCommand answer{};
  EXPECT_EQ(usb.GetCmd(usb.m_hCmd, &answer), 0);
  // Command send and command read each try three times with 100 ms between tries: six pauses.
  EXPECT_EQ(clock.Pauses(), (Pauses{100, 100, 100, 100, 100, 100}));
  clock.ClearPauses();
  uint8_t frame[kJxDataFrameSize] = {0x11};
  EXPECT_EQ(usb.SendData(frame), 0);
  uint8_t payload[500];
  EXPECT_EQ(usb.GetData(payload), 0);
  // The data primitives wait 200 ms per try instead.
  EXPECT_EQ(clock.Pauses(), (Pauses{200, 200, 200, 200, 200, 200}));
  for (const char* line : {"SendCmd err=31", "GetCmd err=31", "SendData err=31", "GetData err=31"})
    EXPECT_TRUE(log.Contains(line)) << line;
  // Four primitives at three tries each make 12 reports.
  EXPECT_EQ(mouse->ReportCount(), reports + 12);

  // Without a data handle the read fails at once and says nothing.
  log.Clear();
  clock.ClearPauses();
  usb.Close();
  EXPECT_EQ(usb.GetData(payload), 0);
  EXPECT_TRUE(clock.Pauses().empty());
  EXPECT_TRUE(log.lines().empty());
  // A command without handle is logged and not sent.
  EXPECT_EQ(usb.SendCmd({0x02, 0, 0, 0, 0}, 0), 0);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"SendCmd: 02,00,00,00,00"}));
  EXPECT_EQ(mouse->ReportCount(), reports + 12);
}

// ---- FindDev ------------------------------------------------------------------------------

TEST_F(JxMouseTest, FindDevOpensTheThreeInterfacesAndReadsTheMouse) {
  mouse = Attach({3, 6, 2, 4, 0});
  JxSettingsBlock b0 = mouse->Block(0), b1 = mouse->Block(1);
  // Byte 3's high nibble is the 1-based position of the current level among the enabled levels,
  // and the low nibble is the level count; byte 4 masks disabled levels. With level 1 masked the
  // enabled levels are 0, 2, 3, 4 and 5, and the third is 3.
  b0[3] = 0x36;  // third enabled level
  b0[4] = 0x02;  // level 1 disabled: level 3
  b1[3] = 0x16;
  // Position 1 with level 0 masked: the enabled levels start at 1, so the level is 1.
  b1[4] = 0x01;  // level 0 disabled: level 1
  mouse->SetBlock(0, b0);
  mouse->SetBlock(1, b1);
  def.nCurLOD = 7;

  ASSERT_EQ(Driver().FindDev(), 1);
  EXPECT_NE(Driver().GetDevHandle(), 0u);
  EXPECT_NE(Driver().m_usb.m_hData, 0u);
  EXPECT_NE(Driver().m_usb.m_hNotify.load(), 0u);
  // Three handles are open: command, data and notify.
  EXPECT_EQ(hid.OpenHandleCount(), 3);
  // The setup's mode 2 becomes nCurMode 1, since the driver counts modes from 0.
  EXPECT_EQ(def.nCurMode, 1);
  EXPECT_EQ(def.nCurDpiLevel[0], 3);
  EXPECT_EQ(def.nCurDpiLevel[1], 1);
  // The mode query, then the blocks of modes 1 and 2 only; FindDev reads at most the first two
  // blocks.
  EXPECT_EQ(Commands(), (std::vector<int>{0x02, 0x11, 0x21}));
  EXPECT_EQ(clock.Pauses(), (Pauses{30, 30, 30, 30, 30, 30}));
  for (const char* line : {"CDevJXMS_8948  FindDev: looking for VID_258a&PID_0036", "FindDev: GetMode= 1", "GetProfile",
                           "nMsSensor=0x3360, bAutoSw=0", "g_nCurDpiLevel = 3, 1", "nCurLOD = 7"})
    EXPECT_TRUE(log.Contains(line)) << line;
  EXPECT_TRUE(ui.Calls().empty());

  // Found again: the old handles are closed first.
  ASSERT_EQ(Driver().FindDev(), 1);
  EXPECT_EQ(hid.OpenHandleCount(), 3);
}

TEST_F(JxMouseTest, FindDevCountsBeforeItOpens) {
  EXPECT_EQ(Driver().FindDev(), 0);
  Attach();
  Attach();
  // With two matching mice FindDev only counts them and opens no handle; it opens the device when
  // the count is one.
  EXPECT_EQ(Driver().FindDev(), 2);
  EXPECT_EQ(hid.OpenHandleCount(), 0);
  EXPECT_EQ(Driver().GetDevHandle(), 0u);
  caps.reset();
  def.pCaps = nullptr;
  // Without capabilities no device is counted.
  EXPECT_EQ(Driver().FindDev(), 0);
}

TEST_F(JxMouseTest, FindDevModeAnswer) {
  // Mouse answer, resulting nCurMode and logged value: an answer outside 1 to 3 logs -1 and sets
  // mode 0, and a valid one is stored less one.
  const std::tuple<int, int, int> cases[] = {{0, 0, -1}, {1, 0, 0}, {3, 2, 2}, {4, 0, -1}};
  for (auto [answer, mode, logged] : cases) {
    SCOPED_TRACE(answer);
    def.nCurMode = 9;
    mouse = Attach({3, 6, answer});
    ASSERT_EQ(Driver().FindDev(), 1);
    EXPECT_EQ(def.nCurMode, mode);
    EXPECT_TRUE(log.Contains("FindDev: GetMode= " + std::to_string(logged)));
    hid.Unplug(mouse);
    log.Clear();
  }
}

TEST_F(JxMouseTest, FindDevDebounce) {
  MouseCaps& m = caps->mouse;
  m.DebounceHW[0] = 4;
  m.Debounce = 8;
  mouse = Attach({3, 6, 1, 2});
  ASSERT_EQ(Driver().FindDev(), 1);
  // The mouse answered 2 and the definition's 8 was kept; the answer 6 below is taken.
  EXPECT_EQ(def.nCurDebounce, 8);
  EXPECT_TRUE(log.Contains("GetDebounce: 2"));
  // The debounce query 0x1A runs between the mode query and the block reads, and only while
  // Debounce is set.
  EXPECT_EQ(Commands(), (std::vector<int>{0x02, 0x1A, 0x11, 0x21}));

  mouse->SetDebounce(6);
  ASSERT_EQ(Driver().FindDev(), 1);
  EXPECT_EQ(def.nCurDebounce, 6);

  // Without the setting the mouse is not asked.
  m.Debounce = 0;
  mouse->ClearTrace();
  ASSERT_EQ(Driver().FindDev(), 1);
  EXPECT_EQ(Commands(), (std::vector<int>{0x02, 0x11, 0x21}));
}

TEST_F(JxMouseTest, FindDevSensorChecks) {
  struct Case {
    int sensorCode;
    int result;
    std::string box, caption;
  };
  // Sensor code in byte 1 of the block, FindDev result, message box text and caption. Each
  // rejection shows exactly one box and leaves nothing open.
  const Case cases[] = {
      {10, -1, "     Senr error    ", "Warning"},
      {0, -1, "     Senr error    ", "Warning"},
      {63, -1, "     Senr error    ", "Warning"},
      {3, 0, "Sensor 9800 is not supported", "Info"},
      {1, -1, "Sensor unmatch: dev=0x5050, cfg=0x3360", "Warning"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sensorCode);
    mouse = Attach({3, c.sensorCode});
    EXPECT_EQ(Driver().FindDev(), c.result);
    ASSERT_EQ(ui.Calls().size(), 1u);
    EXPECT_EQ(ui.Calls()[0].text, c.box);
    EXPECT_EQ(ui.Calls()[0].caption, c.caption);
    EXPECT_EQ(hid.OpenHandleCount(), 0);
    EXPECT_EQ(Driver().GetDevHandle(), 0u);
    hid.Unplug(mouse);
    ui.Clear();
  }
  EXPECT_TRUE(log.Contains("Sensor unmatch: dev=0x5050, cfg=0x3360"));
}

TEST_F(JxMouseTest, FindDevCurrentDpiLevel) {
  struct Case {
    int variant;
    uint8_t byte3, byte4;
    int mdnum;
    int level0, level1;
    bool wrong;
  };
  // Fields: variant, bytes 3 and 4 of both blocks, MDNUM, expected levels of modes 1 and 2, and
  // whether "Get wrong curdpi" is logged. With levels 0 and 2 disabled the enabled levels are 1,
  // 3, 4 and 5, and position 3 gives level 4.
  const Case cases[] = {
      {4, 0x36, 0xFF, 3, 2, 2, false},                                   // variant 4 ignores byte 4
      {4, 0x76, 0x00, 3, 5, 5, true},                                    // position past the count: levels kept
      {4, 0x06, 0x00, 1, 5, 5, true},  {2, 0x36, 0x05, 3, 4, 4, false},  // levels 0 and 2 disabled
      {3, 0x76, 0x00, 3, 5, 5, false},                                   // position 7 of 6 levels: kept, silently
      {3, 0x26, 0x00, 1, 1, 5, false},                                   // one mode: the second level is not read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "variant " << c.variant << " byte 3 " << int(c.byte3));
    def.DevFlag = c.variant;
    caps->mouse.MDNUM = c.mdnum;
    // Both levels start at 5 so that a level the driver keeps can be seen.
    def.nCurDpiLevel[0] = def.nCurDpiLevel[1] = 5;
    mouse = Attach();
    for (int m = 0; m < 2; ++m) {
      JxSettingsBlock b = mouse->Block(m);
      b[3] = c.byte3;
      b[4] = c.byte4;
      mouse->SetBlock(m, b);
    }
    ASSERT_EQ(Driver().FindDev(), 1);
    EXPECT_EQ(def.nCurDpiLevel[0], c.level0);
    EXPECT_EQ(def.nCurDpiLevel[1], c.level1);
    EXPECT_EQ(log.Contains("Get wrong curdpi"), c.wrong);
    // The last block read is 0x21 only when there is more than one mode.
    EXPECT_EQ(Sent(emu::kJxCommandInterface).back().data[1], c.mdnum > 1 ? 0x21 : 0x11);
    hid.Unplug(mouse);
    log.Clear();
  }
}

TEST_F(JxMouseTest, FindDevWithoutSettingsBlockOpensNothing) {
  mouse = Attach();
  mouse->faults.noAnswer = true;
  EXPECT_EQ(Driver().FindDev(), 0);
  EXPECT_EQ(hid.OpenHandleCount(), 0);
  EXPECT_TRUE(log.Contains("GetCmd err=121"));
  // Error 121 is logged in hex as 0x79.
  EXPECT_TRUE(log.Contains("FindDev: Get general data error, err=0x79"));
  // Mode query: three failed reads; block read: three failed data reads.
  EXPECT_EQ(clock.Pauses(), (Pauses{30, 30, 100, 100, 100, 30, 30, 200, 200, 200}));
  // nCurMode becomes 0 because the mode query got no valid answer.
  EXPECT_EQ(def.nCurMode, 0);
}

TEST_F(JxMouseTest, FindDevTakesAnySettingsBlock) {
  // Every sensor code, level byte and count the device may report: results stay in range.
  for (int v : {2, 4}) {
    def.DevFlag = v;
    mouse = Attach();
    // Byte 1, the sensor code, and byte 3 step through their range, and byte 4 is derived from
    // both, so sensor checks, level positions and masks all get odd values.
    for (int byte1 = 0; byte1 < 256; byte1 += 7)
      for (int byte3 = 0; byte3 < 256; byte3 += 17) {
        JxSettingsBlock b = mouse->Block(0);
        b[1] = static_cast<uint8_t>(byte1);
        b[3] = static_cast<uint8_t>(byte3);
        b[4] = static_cast<uint8_t>(byte1 ^ byte3);
        mouse->SetBlock(0, b);
        mouse->SetBlock(1, b);
        const int result = Driver().FindDev();
        EXPECT_TRUE(result == 1 || result == 0 || result == -1);
        // Whatever the block holds, each stored level stays within the six levels, 0 to 5.
        for (int level : def.nCurDpiLevel) EXPECT_TRUE(level >= 0 && level < 6) << level;
      }
    hid.Unplug(mouse);
  }
}

// ---- LoadDefault ---------------------------------------------------------------------------

TEST_F(JxMouseTest, LoadDefaultFillsThreeModesFromTheDefinition) {
  MouseCaps& m = caps->mouse;
  // Key functions in the capabilities are stored mode by mode, kMouseButtons entries per mode:
  // index kMouseButtons + 20 is mode 1's key 20.
  m.keys[0].function = 0x01000001;
  m.keys[kMouseButtons + 20].function = 0x02000042;
  m.keys[2 * kMouseButtons + 1].function = 0x05000000;
  m.DR = 0x1000;
  m.DR_2 = 0x250;
  m.Enhance = 1;
  m.Debounce = 8;
  m.DefEffect = 3;
  m.effects[2] = {1, 0, 2, 0x83, 0x80, 0x80, 1, 3, {0x0000FF, 0x00FF00}};
  // LoadDefault caps the colour count at 10; the checks below expect 10 colours and mask 0x3FF.
  m.effects[5].colorCount = 40;  // more than the record holds
  m.effects[5].defLight = 2;
  slot->nCurMode = 2;
  slot->modes[4].nCurEffect = 7;
  slot->nUseCount = 5;

  // LoadDefault resets the current mode and every mode's settings, but keeps nUseCount.
  Driver().LoadDefault(slot);
  EXPECT_EQ(slot->VID, kVid);
  EXPECT_EQ(slot->nCurMode, 0);
  EXPECT_EQ(slot->nUseCount, 5);
  EXPECT_EQ(slot->modes[4].nCurEffect, 0);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const ModeSettings& mode = slot->modes[i];
    EXPECT_EQ(mode.keys[0].function, i == 0 ? 0x01000001u : 0u);
    EXPECT_EQ(mode.keys[20].function, i == 1 ? 0x02000042u : 0u);
    EXPECT_EQ(mode.keys[1].function, i == 2 ? 0x05000000u : 0u);
    // Six DPI levels are enabled, and levels 6 to 9 are disabled.
    EXPECT_EQ(mode.nDpiLevelNum, 6);
    EXPECT_EQ(mode.bDpiXYSeparate, 0);
    EXPECT_EQ(mode.dpi[1].nDpiX, 800);
    EXPECT_EQ(mode.dpi[1].nDpiY, 800);
    EXPECT_EQ(mode.dpi[5].clrColor, 0x600u);
    EXPECT_EQ(mode.dpi[5].bDisabled, 0);
    EXPECT_EQ(mode.dpi[6].bDisabled, 1);
    EXPECT_EQ(mode.dpi[9].bDisabled, 1);
    EXPECT_EQ(mode.nCurEffect, 3);
    const LedEffect& e = mode.effects[2];
    EXPECT_EQ(e.nSpeed, 3);
    EXPECT_EQ(e.nLight, 3);  // the last of four levels
    EXPECT_EQ(e.nOptionA, 0);
    EXPECT_EQ(e.nOptionB, 1);
    EXPECT_EQ(e.nColorNum, 3);
    // The colour mask has one bit per colour: 3 colours give 7.
    EXPECT_EQ(e.dwColorMask, 7u);
    EXPECT_EQ(e.clrColors[1], 0x00FF00u);
    EXPECT_EQ(mode.effects[5].nColorNum, 10);
    EXPECT_EQ(mode.effects[5].dwColorMask, 0x3FFu);
    EXPECT_EQ(mode.effects[5].nLight, 2);
    EXPECT_EQ(mode.effects[12].nColorNum, 0);  // past EffectNum
    // Each mode takes its own report rate: DR for mode 0, DR_2 for mode 1 and 0 for mode 2.
    EXPECT_EQ(mode.nReportRate, i == 0 ? 0x1000 : i == 1 ? 0x250 : 0);
    EXPECT_EQ(mode.nFixLine, 1);
    EXPECT_EQ(mode.pointer.nWheelLines, 3);
    EXPECT_EQ(mode.pointer.nDoubleClickMs, 550);
    EXPECT_EQ(mode.pointer.nPointerSpeed, 10);
    EXPECT_EQ(mode.pointer.bEnhancePrecision, 1);
  }
  // Only the first three modes are filled; mode 3 is left with no DPI levels.
  EXPECT_EQ(slot->modes[3].nDpiLevelNum, 0);
  EXPECT_EQ(def.nCurLOD, 2);
  EXPECT_EQ(def.nCurDebounce, 8);

  m.DpiUILevels = 4;
  Driver().LoadDefault(slot);
  // DpiUILevels changes the level count the mode reports, but level 5 stays enabled.
  EXPECT_EQ(slot->modes[0].nDpiLevelNum, 4);
  EXPECT_EQ(slot->modes[0].dpi[5].bDisabled, 0);
}

// ---- ApplySetting -------------------------------------------------------------------------

class JxMouseApplyRows : public JxMouseTest, public testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(JxMouseApplyRows, TheCurrentModesBlockTakesTheEffect) {
  // Every combination of variant 2 or 3 with effect 0 to 11.
  const auto [variant, id] = GetParam();
  def.DevFlag = variant;
  caps->mouse.MDNUM = 3;
  // The setup's mode 2 makes nCurMode 1, so modes[1] and block 1 belong to the current mode.
  AttachAndFind({variant, 6, 2});
  ModeSettings& mode = slot->modes[1];
  mode.nCurEffect = id;
  LedEffect& e = mode.effects[id];
  e.nSpeed = 2;
  e.nLight = 1;
  e.nOptionA = 1;
  e.dwColorMask = 0x06;
  const JxSettingsBlock before = mouse->Block(1);
  // The mouse is moved to another mode so that the switch back after the apply shows.
  mouse->SetMode(3);

  ASSERT_EQ(Apply(), 1);
  const JxSettingsBlock after = mouse->Block(1);
  // What the mouse holds: the lighting written over the block it reported.
  JxSettingsBlock expected = before;
  EncodeJxLighting(variant, expected.data(), caps->mouse, mode);
  for (size_t i = 0x7B; i < expected.size(); ++i) expected[i] = before[i];  // the device takes 0x7B bytes
  EXPECT_EQ(after, expected);
  EXPECT_EQ(after[0x2D], id);
  EXPECT_EQ(mouse->Block(0), JxMouseEmulator::SeedBlock(0, 6));
  EXPECT_EQ(mouse->Block(2), JxMouseEmulator::SeedBlock(2, 6));
  // The apply ends by switching the mouse to the current mode, driver mode 1 being mouse mode 2.
  EXPECT_EQ(mouse->Mode(), 2);
}

INSTANTIATE_TEST_SUITE_P(EveryRow, JxMouseApplyRows, testing::Combine(testing::Values(2, 3), testing::Range(0, 12)));

TEST_F(JxMouseTest, ApplyChangesOnlyTheCurrentEffectsBytes) {
  AttachAndFind();
  ModeSettings& mode = slot->modes[0];
  mode.nCurEffect = 4;
  mode.effects[4].nSpeed = 1;
  mode.effects[4].nLight = 2;
  const JxSettingsBlock before = mouse->Block(0);
  ASSERT_EQ(Apply(), 1);
  JxSettingsBlock expected = before;
  expected[0x2D] = 4;
  // Effect 4's byte is 0x4B, and only it and the effect code at 0x2D change.
  expected[0x4B] = 2 + 16 * 5;
  EXPECT_EQ(mouse->Block(0), expected);

  // With ApplyAllLed every effect of the table is written from its own record.
  caps->mouse.ApplyAllLed = 1;
  ASSERT_EQ(Apply(), 1);
  const JxSettingsBlock all = mouse->Block(0);
  EXPECT_EQ(all[0x4B], 2 + 16 * 5);
  EXPECT_EQ(all[0x4C], 4 + 16 * 7);  // effect 5 at its defaults: the highest levels
  EXPECT_NE(all[0x36], before[0x36]);
}

TEST_F(JxMouseTest, ApplyWritesTheFirst140BytesOfTheBlockItRead) {
  caps->mouse.MDNUM = 1;
  AttachAndFind();
  const JxSettingsBlock before = mouse->Block(0);
  ASSERT_EQ(Apply(), 1);
  const std::vector<TraceEntry> writes = Sent(emu::kJxDataInterface);
  ASSERT_EQ(writes.size(), 1u);
  const std::vector<uint8_t>& report = writes[0].data;
  // The write is one full 520-byte data report.
  ASSERT_EQ(report.size(), 520u);
  EXPECT_EQ(std::vector<uint8_t>(report.begin(), report.begin() + 8),
            (std::vector<uint8_t>{0x04, 0x11, 0, 0x7B, 0, 0, 0, 0}));
  JxSettingsBlock encoded = before;
  EncodeJxLighting(3, encoded.data(), caps->mouse, slot->modes[0]);
  // Report bytes 8 to 147 carry the first 140 bytes of the block as read and then encoded, and the
  // rest is zero.
  EXPECT_TRUE(std::equal(encoded.begin(), encoded.begin() + 140, report.begin() + 8));
  EXPECT_TRUE(std::all_of(report.begin() + 148, report.end(), [](uint8_t b) { return b == 0; }));
  // One mode: the block read and written, pauses of 30 and twice 40 ms, no mode switch.
  EXPECT_EQ(Commands(), (std::vector<int>{0x11}));
  // The block command pauses 30 ms, and the read and the write pause 40 ms each.
  EXPECT_EQ(clock.Pauses(), (Pauses{30, 40, 40}));
  for (const char* line : {"Apply_M_STD_8948_1: VID=258A PID=0036", "hWnd=0", "Writing Mode 1 -----------",
                           "General(Load):-------------", "General(Save):-------------"})
    EXPECT_TRUE(log.Contains(line)) << line;
  EXPECT_FALSE(log.Contains("Apply Reset..."));
}

TEST_F(JxMouseTest, ApplyWritesTheCurrentModeAndSwitchesToIt) {
  AttachAndFind({3, 6, 2});
  ASSERT_EQ(def.nCurMode, 1);
  mouse->SetMode(3);
  ASSERT_EQ(Apply(), 1);
  // Only block 1 of the current mode is written, followed by the mode switch.
  EXPECT_EQ(Commands(), (std::vector<int>{0x21, 0x02}));
  // The switch's argument is the driver mode plus one: nCurMode 1 sends 2, and the mouse shows
  // mode 2.
  EXPECT_EQ(Sent(emu::kJxCommandInterface).back().data, (std::vector<uint8_t>{0x05, 0x02, 0x02, 0, 0, 0}));
  EXPECT_EQ(Sent(emu::kJxDataInterface).size(), 1u);
  EXPECT_EQ(mouse->BlocksWritten(), 1);
  EXPECT_EQ(mouse->Mode(), 2);
  EXPECT_TRUE(log.Contains("Writing Mode 2 -----------"));
  EXPECT_TRUE(log.Contains("SetMode nCurMd=0x1"));
  EXPECT_EQ(mouse->Block(0), JxMouseEmulator::SeedBlock(0, 6));
  EXPECT_EQ(mouse->Block(2), JxMouseEmulator::SeedBlock(2, 6));
  EXPECT_NE(mouse->Block(1), JxMouseEmulator::SeedBlock(1, 6));

  // Without the lighting flag no block is touched.
  mouse->ClearTrace();
  ASSERT_EQ(Apply(0), 1);
  // Without APPLY_LED only the mode switch is sent.
  EXPECT_EQ(Commands(), (std::vector<int>{0x02}));
}

TEST_F(JxMouseTest, ApplyAfterResetWritesEveryMode) {
  AttachAndFind({3, 6, 3});
  mouse->SetMode(1);
  ASSERT_EQ(Apply(APPLY_LED | APPLY_RESET), 1);
  // Under reset the blocks of all three modes are written, each with 30, 40 and 40 ms pauses, and
  // then the mode is switched.
  EXPECT_EQ(Commands(), (std::vector<int>{0x11, 0x21, 0x31, 0x02}));
  EXPECT_EQ(mouse->BlocksWritten(), 3);
  // The switch goes to nCurMode 2, mouse mode 3, from the setup.
  EXPECT_EQ(mouse->Mode(), 3);
  // The reset flag is cleared after the apply.
  EXPECT_EQ(Driver().m_nResetFlag, 0);
  EXPECT_TRUE(log.Contains("Apply Reset..."));
  for (const char* line : {"Writing Mode 1 -----------", "Writing Mode 2 -----------", "Writing Mode 3 -----------"})
    EXPECT_TRUE(log.Contains(line)) << line;
  EXPECT_EQ(clock.Pauses(), (Pauses{30, 40, 40, 30, 40, 40, 30, 40, 40}));
}

TEST_F(JxMouseTest, ApplyModeDecidesTheSwitch) {
  struct Case {
    int applyMode, mdnum;
    bool reset, switches;
  };
  // ApplyMode, MDNUM, reset, and whether the mode switch is sent. 255 switches only with a reset
  // or more than one mode, 0 never switches, and 1 and 254 always do.
  const Case cases[] = {
      {255, 1, false, false}, {255, 1, true, true}, {255, 2, false, true},
      {0, 3, true, false},    {1, 1, false, true},  {254, 1, false, true},
  };
  AttachAndFind();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ApplyMode " << c.applyMode << " MDNUM " << c.mdnum << " reset " << c.reset);
    caps->mouse.ApplyMode = static_cast<uint8_t>(c.applyMode);
    caps->mouse.MDNUM = c.mdnum;
    mouse->ClearTrace();
    ASSERT_EQ(Apply(APPLY_LED | (c.reset ? APPLY_RESET : 0)), 1);
    EXPECT_EQ(Commands().back() == 0x02, c.switches);
    // With reset one block is written per mode; without it, only the current one.
    EXPECT_EQ(Sent(emu::kJxDataInterface).size(), static_cast<size_t>(c.reset ? c.mdnum : 1));
  }
  // No modes, or more than the mouse has blocks for.
  caps->mouse.ApplyMode = 0;
  // MDNUM and blocks written: 0 modes write none, and 7 are held to the three blocks the mouse
  // has.
  const std::pair<int, size_t> counts[] = {{0, 0}, {7, 3}};
  for (auto [mdnum, blocks] : counts) {
    caps->mouse.MDNUM = mdnum;
    mouse->ClearTrace();
    ASSERT_EQ(Apply(APPLY_LED | APPLY_RESET), 1);
    EXPECT_EQ(Sent(emu::kJxDataInterface).size(), blocks);
  }
}

TEST_F(JxMouseTest, VariantFourWritesItsBlockBackUnchanged) {
  def.DevFlag = 4;
  AttachAndFind({4});
  const JxSettingsBlock before = mouse->Block(0);
  slot->modes[0].nCurEffect = 5;
  ASSERT_EQ(Apply(), 1);
  const std::vector<TraceEntry> writes = Sent(emu::kJxDataInterface);
  ASSERT_EQ(writes.size(), 1u);
  // Variant 4 sends report ID 0x06 with length code 0x9F.
  EXPECT_EQ(writes[0].data[0], 0x06);
  EXPECT_EQ(writes[0].data[3], 0x9F);
  // The 140 bytes read are sent back as they were, even though the current effect changed.
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 140, writes[0].data.begin() + 8));
  EXPECT_EQ(mouse->Block(0), before);
  EXPECT_EQ(mouse->BlocksWritten(), 1);
}

TEST_F(JxMouseTest, ApplyToADeviceThatStopsAnswering) {
  struct Case {
    // failAfter is counted from the report count when the row starts, and -1 means no limit.
    int failAfter;  // report calls that still work
    bool noAnswer;
    bool go;
    bool written;  // the block write went through
    int result;
    Pauses pauses;
    std::vector<std::string> lines;
  };
  // Each row gives the pauses up to the failure and the log lines. With GoWithNoDev the apply goes
  // on past a failed step to the mode switch and returns 1.
  const Case cases[] = {
      // The block command is not taken.
      {0, false, false, false, 0, {100, 100, 100}, {"SendCmd err=31", "Get general data error, err=0x1f"}},
      // The block cannot be read.
      {-1, true, false, false, 0, {30, 200, 200, 200}, {"GetData err=121", "Get general data error, err=0x79"}},
      // The block cannot be written.
      {2, false, false, false, 0, {30, 40, 200, 200, 200}, {"SendData err=31", "SetProfile, err=0x1f"}},
      // The mode switch fails.
      {3, false, false, true, 0, {30, 40, 40, 100, 100, 100}, {"SendCmd err=31", "SetMode, err=0x1f"}},
      // GoWithNoDev: every step is tried and the apply succeeds.
      {0,
       false,
       true,
       false,
       1,
       {100, 100, 100, 100, 100, 100},
       {"Get general data error, err=0x1f", "SetMode, err=0x1f"}},
      {2,
       false,
       true,
       false,
       1,
       {30, 40, 200, 200, 200, 40, 100, 100, 100},
       {"SetProfile, err=0x1f", "SetMode, err=0x1f"}},
  };
  // Two modes make every apply end with a mode switch, so a failing switch can be tested.
  caps->mouse.MDNUM = 2;  // the mode switch follows every apply
  AttachAndFind();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fail after " << c.failAfter << " go " << c.go);
    gVar.GoWithNoDev = c.go;
    const JxSettingsBlock before = mouse->Block(0);
    // The fault limit is absolute: the current report count plus failAfter.
    mouse->faults = {c.noAnswer, c.failAfter >= 0 ? mouse->ReportCount() + c.failAfter : -1, -1};
    log.Clear();
    clock.ClearPauses();
    EXPECT_EQ(Apply(), c.result);
    EXPECT_EQ(clock.Pauses(), c.pauses);
    for (const std::string& line : c.lines) EXPECT_TRUE(log.Contains(line)) << line;
    // A block is checked unchanged only where its write did not go through.
    if (!c.written) {
      EXPECT_EQ(mouse->Block(0), before);
    }
    // Every apply clears the reset flag, even when it fails.
    EXPECT_EQ(Driver().m_nResetFlag, 0);
  }
}

TEST_F(JxMouseTest, ApplyNeedsTheDevicesBlock) {
  AttachAndFind();
  // A slot whose device code differs from the definition's is refused before any report.
  slot->DevCode[0] = 0x49;
  EXPECT_EQ(Apply(APPLY_LED | APPLY_RESET), 0);
  EXPECT_TRUE(mouse->Trace().empty());
  EXPECT_EQ(Driver().m_nResetFlag, 0);
}

// ---- Service thread -----------------------------------------------------------------------

// Waits for the service thread to post; false after a few seconds of real time.
bool WaitForPosts(RecordingUi& ui, size_t count) {
  // Polls every millisecond up to 5000 times, about five seconds of real time, because the service
  // thread runs on a real thread and not on the virtual clock.
  for (int i = 0; i < 5000; ++i) {
    size_t posts = 0;
    for (const auto& call : ui.Calls()) posts += call.kind == "post";
    if (posts >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST_F(JxMouseTest, ServiceThreadPostsNotifyReportsUntilStopped) {
  AttachAndFind();
  ASSERT_EQ(Driver().AttachWnd(kOwner), 1);
  EXPECT_EQ(Driver().AttachWnd(0x9999), 1);  // a later owner changes nothing
  // The notify bytes are packed with the first byte lowest, so 01 02 03 84 posts wParam
  // 0x84030201.
  mouse->Notify(0x01, 0x02, 0x03, 0x84);
  ASSERT_TRUE(WaitForPosts(ui, 1));
  mouse->Notify(0xFF, 0, 0, 0);
  ASSERT_TRUE(WaitForPosts(ui, 2));
  const std::vector<RecordingUi::Call> calls = ui.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].window, kOwner);
  // Each notify is posted as message 2027 with lParam 0.
  EXPECT_EQ(calls[0].message, 2027u);
  EXPECT_EQ(calls[0].wParam, 0x84030201u);
  EXPECT_EQ(calls[0].lParam, 0);
  EXPECT_EQ(calls[1].wParam, 0xFFu);
  EXPECT_EQ(Driver().m_hOwner, kOwner);

  clock.ClearPauses();
  // StopDev joins the thread before it returns, so the exit line is the last one logged.
  ASSERT_EQ(Driver().StopDev(), 1);
  // StopDev returns once the thread has ended, after its 120 ms.
  const std::vector<std::string> lines = log.lines();
  EXPECT_EQ(lines.back(), "CDevJXMS_8948 Thread exit!\n");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "CDevJXMS_8948::ServiceThread start"), 1);
  const Pauses pauses = clock.Pauses();
  EXPECT_NE(std::find(pauses.begin(), pauses.end(), 120u), pauses.end());
  // No event handle is left open after the stop.
  EXPECT_EQ(hid.OpenEventCount(), 0);
  // A second StopDev, with the thread already gone, still returns 1.
  EXPECT_EQ(Driver().StopDev(), 1);
}

TEST_F(JxMouseTest, ServiceThreadFollowsTheNotifyHandle) {
  AttachAndFind();
  ASSERT_EQ(Driver().AttachWnd(kOwner), 1);
  // FindDev closes and reopens the interfaces while the thread reads.
  ASSERT_EQ(Driver().FindDev(), 1);
  mouse->Notify(1, 0, 0, 0);
  ASSERT_TRUE(WaitForPosts(ui, 1));
  // Destroying the driver ends the thread and closes every handle and event.
  driver.reset();  // destroyed without StopDev: the thread is ended all the same
  EXPECT_TRUE(log.Contains("CDevJXMS_8948 Thread exit!\n"));
  EXPECT_EQ(hid.OpenHandleCount(), 0);
  EXPECT_EQ(hid.OpenEventCount(), 0);
}

TEST_F(JxMouseTest, ServiceThreadPostsNothingWithoutAWindow) {
  AttachAndFind();
  ui.Clear();
  // Owner 0 leaves nobody to post to.
  ASSERT_EQ(Driver().AttachWnd(0), 1);
  mouse->Notify(1, 2, 3, 4);
  // Waits until the log shows the thread read the report, in either logged form, so the check
  // below comes after the read.
  for (int i = 0; i < 5000 && !log.Contains("Buffer= 1 2 3 4, NumberOfBytesRead=8") &&
                  !log.Contains("2 Buffer= 1 2 3 4, NumberOfBytesRead=8");
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Driver().StopDev();
  EXPECT_TRUE(ui.Calls().empty());
}

// ---- Emulator -----------------------------------------------------------------------------

// The state line reads the effect the current block selects, with its colours and levels.
TEST(JxMouseEmulatorStateTest, TheLineReadsTheCurrentBlocksEffect) {
  struct Case {
    int variant;
    std::vector<std::pair<size_t, uint8_t>> bytes;
    const char* shows;
  };
  // Variant, bytes set on an empty block, and the expected start of the state line. In these rows
  // a level byte carries brightness in its high nibble and speed in its low one: 0x43 reads as
  // brightness 4, speed 3. Variant 5 keeps the effect at 0x3D, and the others at 0x2D.
  const Case cases[] = {
      {2,
       {{0x2D, 3},
        {0x34, 0x43},
        {0x35, 2},
        {0x36, 0x11},
        {0x37, 0x22},
        {0x38, 0x33},
        {0x39, 0x44},
        {0x3A, 0x55},
        {0x3B, 0x66}},
       "effect 3, colours #112233 #445566, brightness 4, speed 3"},
      {2, {{0x2D, 0}}, "effect 0"},
      {3, {{0x2D, 1}, {0x2E, 0x45}}, "effect 1, speed 5"},
      {3, {{0x2D, 7}, {0x66, 0x21}, {0x67, 0xFF}}, "effect 7, colour #FF0000, brightness 2, speed 1"},
      {5,
       {{0x3D, 6}, {0x5D, 0x2F}, {0x5E, 0xAA}, {0x5F, 0xBB}, {0x60, 0xCC}},
       "effect 6, colour #AABBCC, brightness 2"},
      {5, {{0x3D, 4}, {0x5B, 0xF3}}, "effect 4, speed 3"},
      {5, {{0x3D, 3}, {0x44, 0x12}, {0x45, 0}}, "effect 3, brightness 1, speed 2"},
      {4, {{0x2D, 5}, {0x4C, 0x12}}, "effect 5"},
  };
  for (const Case& c : cases) {
    JxMouseEmulator mouse(0x258A, 0x0033, "mouse", {c.variant, 6, 1});
    JxSettingsBlock block{};
    for (const auto& [at, value] : c.bytes) block[at] = value;
    mouse.SetBlock(0, block);
    const std::string state = mouse.DescribeState();
    // Only the part before ", mode " depends on the block.
    EXPECT_EQ(state.substr(0, state.find(", mode ")), c.shows) << "variant " << c.variant;
  }
}

// A settings-block write is taken whole or not at all: every byte that must be 0 is 0, and it
// replaces the block's general data (140 bytes; 146 on the 2.4 GHz mouse), nothing beyond.
TEST(JxMouseEmulatorReportTest, AReportIsTakenOnlyWithItsZerosInPlace) {
  const struct {
    int variant;
    uint8_t reportId, lengthCode;
    size_t taken;
  } cases[] = {{2, 0x04, 0x7B, 140}, {3, 0x04, 0x7B, 140}, {4, 0x06, 0x9F, 140}, {5, 0x08, 0x92, 146}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "variant " << c.variant);
    emu::EmulatedHidSystem hid;
    JxMouseSetup setup;
    setup.variant = c.variant;
    auto mouse = std::make_shared<JxMouseEmulator>(kVid, kPid, "JX Mouse", setup);
    hid.Add(mouse);
    const HidHandle cmd = hid.Open(emu::EmulatedHidSystem::InterfacePath(*mouse, 0), 0, 0);
    const HidHandle data = hid.Open(emu::EmulatedHidSystem::InterfacePath(*mouse, 1), 0, 0);

    // The 8-byte command report ends in two zeros.
    const size_t commandLength = c.variant == 5 ? 8 : 6;
    // Command 0x02 with argument 2 switches the emulated mouse from mode 1 to mode 2.
    uint8_t command[8] = {0x05, 0x02, 0x02};
    for (size_t k = 6; k < commandLength; ++k) {
      uint8_t bad[8];
      std::copy(command, command + 8, bad);
      bad[k] = 0x02;
      EXPECT_FALSE(hid.SetFeature(cmd, bad, commandLength)) << "command byte " << k;
    }
    EXPECT_EQ(mouse->Mode(), 1);
    EXPECT_TRUE(hid.SetFeature(cmd, command, commandLength));
    EXPECT_EQ(mouse->Mode(), 2);

    // Header for block 1, 0x21; byte 519 is left zero, since the last byte must be 0.
    std::array<uint8_t, 520> good{c.reportId, 0x21, 0, c.lengthCode};
    for (size_t i = 8; i < 519; ++i) good[i] = static_cast<uint8_t>(0x80 | i);
    const JxSettingsBlock before = mouse->Block(1);
    // A single non-zero byte in any of these places makes the whole write fail.
    for (const size_t zero : {2, 4, 5, 6, 7, 519}) {
      std::array<uint8_t, 520> bad = good;
      bad[zero] = 0x01;
      EXPECT_FALSE(hid.SetFeature(data, bad.data(), bad.size())) << "data byte " << zero;
    }
    // A rejected write leaves the block and the write count unchanged.
    EXPECT_EQ(mouse->Block(1), before);
    EXPECT_EQ(mouse->BlocksWritten(), 0);
    ASSERT_TRUE(hid.SetFeature(data, good.data(), good.size()));
    JxSettingsBlock expected = before;
    // Only the first 140 bytes after the header, or 146 on variant 5, replace the block; the bytes
    // after them keep their old values.
    std::copy(good.begin() + 8, good.begin() + 8 + static_cast<std::ptrdiff_t>(c.taken), expected.begin());
    EXPECT_EQ(mouse->Block(1), expected);
    hid.Close(cmd);
    hid.Close(data);
  }
}

TEST_F(JxMouseTest, EmulatedMouseRejectsWrongReports) {
  mouse = Attach();
  const HidHandle cmd = hid.Open(emu::EmulatedHidSystem::InterfacePath(*mouse, 0), 0, 0);
  const HidHandle data = hid.Open(emu::EmulatedHidSystem::InterfacePath(*mouse, 1), 0, 0);
  uint8_t command[8] = {0x05, 0x02};
  EXPECT_TRUE(hid.SetFeature(cmd, command, 6));
  // A variant 3 mouse takes 6-byte commands only, and the wrong length fails as an invalid
  // parameter.
  EXPECT_FALSE(hid.SetFeature(cmd, command, 8));  // wrong length
  EXPECT_EQ(hid.LastError(), kErrorInvalidParameter);
  command[0] = 0x04;
  EXPECT_FALSE(hid.SetFeature(cmd, command, 6));  // wrong ID
  // A failed read of the command interface reports a general failure.
  EXPECT_FALSE(hid.GetFeature(cmd, command, 6));
  EXPECT_EQ(hid.LastError(), kErrorGenFailure);

  uint8_t report[520] = {0x06, 0x11, 0, 0x7B};
  EXPECT_FALSE(hid.SetFeature(data, report, 520));  // a variant 4 report to a variant 3 mouse
  report[0] = 0x04;
  report[1] = 0x41;
  // 0x41 names a fourth block, and the mouse has only blocks 0x11 to 0x31.
  EXPECT_FALSE(hid.SetFeature(data, report, 520));  // no such block
  report[1] = 0x11;
  report[3] = 0x9F;
  EXPECT_FALSE(hid.SetFeature(data, report, 520));  // another length code
  EXPECT_EQ(mouse->BlocksWritten(), 0);
  // A data read answers a settings-block command only.
  report[0] = 0x04;
  // With no block command pending, the read succeeds but returns zeros after the ID.
  EXPECT_TRUE(hid.GetFeature(data, report, 520));
  EXPECT_TRUE(std::all_of(report + 1, report + 520, [](uint8_t b) { return b == 0; }));
  hid.Close(cmd);
  hid.Close(data);
  // Nothing was written, so the state shows the seeded block and a write count of 0.
  EXPECT_EQ(mouse->DescribeState(),
            "effect 1, speed 102, mode 1, sensor code 6, effects by mode 1 2 3, 0 settings blocks written");
}

}  // namespace
}  // namespace vundro
