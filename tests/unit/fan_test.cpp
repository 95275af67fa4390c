// The fan controller driver against the emulated controller, on the virtual clock.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "devices/fan/dev_fan.h"
#include "emulated_hid_system.h"
#include "fan_emulator.h"
#include "shipped_device_fixture.h"

namespace vundro {
namespace {

using Lighting = emu::FanEmulator::Lighting;

// Loads the VF120 model from its shipped ini, adds a FanEmulator with the model's VID, PID and
// name, and fills the settings block through LoadDefault before any test runs.
class FanTest : public test::ShippedDeviceTest {
 protected:
  void SetUp() override {
    LoadModel(ReadFanIni, "Dev/fan/VF120/VF120.ini");
    fan = std::make_shared<emu::FanEmulator>(def->VID, def->PID, def->Name);
    hid.Add(fan);
    driver = std::make_unique<CDevFan>(def);
    driver->LoadDefault(block);
  }
  // The effect the next apply writes.
  void Choose(int position) { block->modes[0].nCurEffect = position; }
  // Clears the recorded pauses first, so that Pauses() afterwards lists only this apply's waits.
  int Apply() {
    clock.ClearPauses();
    return driver->ApplySetting(profile.get(), 0, 1067, APPLY_LED);
  }
  // Writes of the last apply (keep-alive reports are not written while nothing advances the clock).
  size_t Writes() { return fan->Trace().size(); }
  // Gives cases direct access to the model's fan caps, so edits change what the next apply sends.
  FanCaps& caps() { return def->pCaps->fan; }

  std::shared_ptr<emu::FanEmulator> fan;
  std::unique_ptr<CDevFan> driver;
};

TEST_F(FanTest, FindDevOpensTheOneControllerAndLeavesTwoAlone) {
  EXPECT_EQ(driver->GetDevHandle(), 0u);
  // FindDev returns how many matching controllers it saw and opens a handle only when it saw one.
  EXPECT_EQ(driver->FindDev(), 1);
  EXPECT_NE(driver->GetDevHandle(), 0u);
  EXPECT_TRUE(log.Contains("CDevFan  FindDev: looking for VID_3a2d&PID_5014"));

  CDevFan second(def);
  hid.Add(std::make_shared<emu::FanEmulator>(def->VID, def->PID, "twin"));
  // With two matching controllers it reports 2 and opens neither.
  EXPECT_EQ(second.FindDev(), 2);
  EXPECT_EQ(second.GetDevHandle(), 0u);
  driver->CloseDev();
  EXPECT_EQ(driver->GetDevHandle(), 0u);
  // A count of 0 shows that the second driver never held a handle.
  EXPECT_EQ(hid.OpenHandleCount(), 0);
}

TEST_F(FanTest, LoadDefaultTakesTheEffectTable) {
  const ModeSettings& mode = block->modes[0];
  // Effect position 2 comes from the ini as the current one.
  EXPECT_EQ(mode.nCurEffect, 2);
  // LedOpt2=1,0,3,9,80,80,1,0,80,FF: options not offered are 0, one colour.
  const LedEffect& breathing = mode.effects[1];
  EXPECT_EQ(breathing.nSpeed, 3);
  EXPECT_EQ(breathing.nLight, 9);
  EXPECT_EQ(breathing.nOptionA, 0);
  EXPECT_EQ(breathing.nOptionB, 0);
  EXPECT_EQ(breathing.nColorNum, 1);
  EXPECT_EQ(breathing.dwColorMask, 1u);
  // The colour bytes 0,80,FF are packed with the first byte lowest: 0x00 | 0x80 << 8 | 0xFF << 16
  // = 0xFF8000.
  EXPECT_EQ(breathing.clrColors[0], 0xFF8000u);
  // LedOpt1 has speed 80: the highest level is kept as index 0.
  EXPECT_EQ(mode.effects[0].nSpeed, 0);
  // The effect at position 9 has no colour.
  EXPECT_EQ(mode.effects[9].dwColorMask, 0u);
  EXPECT_EQ(block->modes[1].nCurEffect, 0);
}

TEST_F(FanTest, ApplyWritesTheEffectsParameters) {
  ASSERT_EQ(driver->FindDev(), 1);
  // Breathing: speed index 3 (SpeedHW 4), brightness index 9 (LightHW 10, sent as 100).
  Choose(1);
  EXPECT_EQ(Apply(), 1);
  const Lighting l = fan->lighting();
  EXPECT_EQ(l.enable, 1);
  EXPECT_EQ(l.mode, 1);
  EXPECT_EQ(l.light, 100);
  EXPECT_EQ(l.speed, 4);
  // LedOpt2's colour 0,80,FF.
  EXPECT_EQ(l.color[0], 0x00);
  EXPECT_EQ(l.color[1], 0x80);
  EXPECT_EQ(l.color[2], 0xFF);
  EXPECT_EQ(Writes(), 5u);
  EXPECT_EQ(clock.Pauses(), (std::vector<uint32_t>{20, 20, 20, 20, 20}));
  EXPECT_TRUE(log.Contains("CDevFan::ApplySetting: VID=3A2D PID=5014 Name=Vundro Breeze VF120"));
  EXPECT_TRUE(log.Contains("SetParam: light=100"));
  EXPECT_TRUE(log.Contains("SetParam: color=0,128,255"));
  // The busy counter is back to 0 once the apply returns.
  EXPECT_EQ(driver->m_nBusy.load(), 0);
}

TEST_F(FanTest, EntriesDecideWhichReportsGo) {
  ASSERT_EQ(driver->FindDev(), 1);
  struct Case {
    const char* name;
    int position;
    void (*edit)(FanCaps&, LedEffect&);
    size_t writes;
    Lighting expected;
  };
  // Off writes only enable 0. The brightness case shows that a level code is not sent as it is. An
  // effect with both levels at 0x80 and no colours writes only enable and mode.
  const Case cases[] = {
      {"off sends enable 0 only", 9, nullptr, 1, {0, 0, 0, 0, {}}},
      {"brightness code 30 goes as 44",
       3,
       [](FanCaps& c, LedEffect& e) {
         e.nLight = 4;
         c.LightHW[4] = 30;
       },
       4,
       {1, 3, 44, 4, {}}},
      {"levels not sent and no colours: enable and mode",
       4,
       [](FanCaps& c, LedEffect&) {
         c.effects[4].defSpeed = c.effects[4].defLight = 0x80;
         c.effects[4].colorCount = 0;
       },
       2,
       {1, 4, 0, 0, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh controller, so the trace and lighting reflect that case alone; edits
    // to caps are not undone, but each case edits a different effect.
    hid.Unplug(fan);
    fan = std::make_shared<emu::FanEmulator>(def->VID, def->PID, def->Name);
    hid.Add(fan);
    ASSERT_EQ(driver->FindDev(), 1);
    if (c.edit) c.edit(caps(), block->modes[0].effects[c.position]);
    Choose(c.position);
    EXPECT_EQ(Apply(), 1);
    EXPECT_EQ(Writes(), c.writes);
    const Lighting l = fan->lighting();
    EXPECT_EQ(l.enable, c.expected.enable);
    EXPECT_EQ(l.mode, c.expected.mode);
    EXPECT_EQ(l.light, c.expected.light);
    EXPECT_EQ(l.speed, c.expected.speed);
  }
}

TEST_F(FanTest, ApplyWithoutBlockOrWithBadIndexesWritesNothing) {
  ASSERT_EQ(driver->FindDev(), 1);
  // A null block returns 0 before anything is checked or written.
  EXPECT_EQ(driver->ApplySetting(nullptr, 0, 1067, APPLY_LED), 0);
  // Effect 30 and mode 7 are outside the tables, so both applies return 0 and nothing is written.
  block->modes[0].nCurEffect = 30;
  EXPECT_EQ(Apply(), 0);
  Choose(1);
  block->nCurMode = 7;
  EXPECT_EQ(Apply(), 0);
  EXPECT_EQ(Writes(), 0u);
}

TEST_F(FanTest, AFailedReportEndsTheApplyUnlessGoWithNoDev) {
  ASSERT_EQ(driver->FindDev(), 1);
  // The first report fails, so the apply stops after that single write, logs the error and still
  // clears the busy counter.
  fan->faults.failAfterReports = 0;
  Choose(1);
  EXPECT_EQ(Apply(), 0);
  EXPECT_EQ(Writes(), 1u);
  EXPECT_TRUE(log.Contains("SetParam: err=31"));
  EXPECT_EQ(driver->m_nBusy.load(), 0);

  // With GoWithNoDev set, failures no longer end the apply: all five reports are attempted and 1
  // is returned.
  gVar.GoWithNoDev = 1;
  // The trace is cleared so that only the second apply's writes are counted.
  fan->ClearTrace();
  EXPECT_EQ(Apply(), 1);
  EXPECT_EQ(Writes(), 5u);
}

TEST_F(FanTest, KeepAliveEveryFourAndAHalfSecondsWhileOpen) {
  // Never found: no thread waits and nothing is sent.
  clock.Advance(4500);
  EXPECT_EQ(clock.Parked(), 0u);
  EXPECT_TRUE(fan->keepAlives().empty());

  ASSERT_EQ(driver->FindDev(), 1);
  // After FindDev the thread parks once; each 4500 ms advance lets it send one keep-alive and park
  // again, at 9000, 13500 and 18000.
  ASSERT_TRUE(clock.AwaitParked(1));
  for (uint64_t pass = 2; pass <= 4; ++pass) {
    clock.Advance(4500);
    ASSERT_TRUE(clock.AwaitParked(pass));
  }
  EXPECT_EQ(fan->keepAlives(), (std::vector<uint64_t>{9000, 13500, 18000}));
  // Short of the next period nothing goes out.
  clock.Advance(4499);
  EXPECT_EQ(clock.Parked(), 4u);

  // Closed: the passes go on and send nothing; found again, the same thread goes on.
  driver->CloseDev();
  // The last 1 ms completes the period; the pass runs on the closed driver and sends nothing.
  clock.Advance(1);
  ASSERT_TRUE(clock.AwaitParked(5));
  EXPECT_EQ(fan->keepAlives().size(), 3u);
  // Found again, the same thread sends on its next pass.
  ASSERT_EQ(driver->FindDev(), 1);
  clock.Advance(4500);
  ASSERT_TRUE(clock.AwaitParked(6));
  EXPECT_EQ(fan->keepAlives().size(), 4u);
  // Keep-alive reports log nothing.
  for (const std::string& line : log.lines()) EXPECT_NE(line.rfind("SetParam", 0), 0u) << line;
}

TEST_F(FanTest, KeepAliveGoesOnWhenTheControllerStopsAcceptingAndEndsAtOnce) {
  ASSERT_EQ(driver->FindDev(), 1);
  // Every report is refused, yet the thread keeps running its passes; ReportCount counts the two
  // refused keep-alives.
  fan->faults.failAfterReports = 0;
  for (uint64_t pass = 2; pass <= 3; ++pass) {
    ASSERT_TRUE(clock.AwaitParked(pass - 1));
    clock.Advance(4500);
    ASSERT_TRUE(clock.AwaitParked(pass));
  }
  EXPECT_EQ(fan->ReportCount(), 2);
  EXPECT_TRUE(log.Contains("SetParam: err=31"));
  // Destroyed while parked mid-period: the thread ends without the clock moving.
  driver.reset();
  EXPECT_EQ(clock.NowMs(), 9000u);
}

// Passes every call to the emulated system and notes whether two writes were ever in progress at once.
class OverlapProbe : public HidSystem {
 public:
  explicit OverlapProbe(HidSystem& inner) : inner_(inner) {}
  std::unique_ptr<HidInterfaceSet> OpenInterfaceSet() override { return inner_.OpenInterfaceSet(); }
  HidHandle Open(const std::string& p, uint32_t a, uint32_t f) override { return inner_.Open(p, a, f); }
  void Close(HidHandle h) override { inner_.Close(h); }
  bool GetCaps(HidHandle h, HidCaps* c) override { return inner_.GetCaps(h, c); }
  bool GetProductString(HidHandle h, size_t n, std::string* p) override { return inner_.GetProductString(h, n, p); }
  bool SetFeature(HidHandle h, const uint8_t* d, size_t n) override { return inner_.SetFeature(h, d, n); }
  bool GetFeature(HidHandle h, uint8_t* d, size_t n) override { return inner_.GetFeature(h, d, n); }
  bool Write(HidHandle h, const uint8_t* d, size_t n) override {
    if (++inFlight_ > 1) overlapped = true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // widens the window
    const bool ok = inner_.Write(h, d, n);
    --inFlight_;
    return ok;
  }
  HidReadResult ReadReport(HidHandle h, uint8_t* b, size_t n, HidEvent r, HidEvent s, uint32_t* got) override {
    return inner_.ReadReport(h, b, n, r, s, got);
  }
  HidEvent MakeEvent() override { return inner_.MakeEvent(); }
  void SignalEvent(HidEvent e) override { inner_.SignalEvent(e); }
  void CloseEvent(HidEvent e) override { inner_.CloseEvent(e); }
  uint32_t LastError() override { return inner_.LastError(); }

  std::atomic<bool> overlapped{false};

 private:
  HidSystem& inner_;
  std::atomic<int> inFlight_{0};
};

TEST_F(FanTest, KeepAliveAndApplyNeverWriteAtOnce) {
  OverlapProbe probe(hid);
  // The driver's reports pass through the probe for as long as scoped lives.
  ScopedHidSystem scoped(probe);
  ASSERT_EQ(driver->FindDev(), 1);
  Choose(1);
  std::atomic<bool> done{false};
  // Twenty keep-alive periods while applies keep coming.
  std::thread ticker([&] {
    // For each period the ticker waits until the keep-alive thread is parked, then advances, so
    // twenty keep-alives race the applies.
    for (uint64_t pass = 1; pass <= 20; ++pass) {
      clock.AwaitParked(pass);
      clock.Advance(4500);
    }
    done = true;
  });
  // Applies go on until the ticker is done and at least twenty have run.
  for (int applies = 0; !done || applies < 20; ++applies) EXPECT_EQ(Apply(), 1);
  ticker.join();
  driver.reset();  // its thread may still be writing through the probe
  EXPECT_FALSE(probe.overlapped);
  EXPECT_FALSE(fan->keepAlives().empty());
}

// The controller takes a report only as its table has it: zeros after the value (after the
// colour's three bytes, after the keep-alive's counting pattern), else the write fails.
TEST(FanEmulatorTest, ReportsWithStrayBytesAreRejected) {
  emu::EmulatedHidSystem hid;
  auto fan = std::make_shared<emu::FanEmulator>(0x1A2C, 0x7A01, "Fan");
  hid.Add(fan);
  const HidHandle handle = hid.Open(emu::EmulatedHidSystem::InterfacePath(*fan, 0), kHidAccessReadWrite, 0);
  ASSERT_NE(handle, 0u);
  using Report = std::array<uint8_t, 65>;
  const auto report = [](uint8_t kind, uint8_t code, std::initializer_list<uint8_t> values) {
    // Every report is 65 bytes: byte 0 is 0, bytes 1 to 3 are fixed, byte 4 is the kind and byte 5
    // the code, and the values start at byte 6.
    Report r{0, 0xA5, 0x5A, 0x11, kind, code};
    std::copy(values.begin(), values.end(), r.begin() + 6);
    return r;
  };
  Report keepAlive = report(0x02, 0x10, {0x05});
  // Bytes 7 to 63 hold their index minus 1, and only byte 64 must stay zero.
  for (size_t n = 7; n <= 63; ++n) keepAlive[n] = static_cast<uint8_t>(n - 1);
  const struct {
    const char* name;
    Report good;
    size_t firstZero;  // bytes from here to 64 must be 0
  } cases[] = {{"mode", report(0x02, 0x0B, {3}), 7},
               {"speed", report(0x02, 0x0C, {2}), 7},
               {"light", report(0x02, 0x0D, {44}), 7},
               {"enable", report(0x02, 0x0E, {1}), 7},
               {"colour", report(0x04, 0x00, {0x11, 0x22, 0x33}), 9},
               {"keep-alive", keepAlive, 64}};
  const std::string untouched = fan->DescribeState();
  for (const auto& c : cases) {
    // Each byte from the first one that must be zero through byte 64 is set to 1 in turn, and
    // every such write must be refused.
    for (size_t k = c.firstZero; k <= 64; ++k) {
      Report bad = c.good;
      bad[k] = 0x01;
      EXPECT_FALSE(hid.Write(handle, bad.data(), bad.size())) << c.name << ", byte " << k;
    }
  }
  // Refused writes leave the controller state unchanged.
  EXPECT_EQ(fan->DescribeState(), untouched);
  for (const auto& c : cases) EXPECT_TRUE(hid.Write(handle, c.good.data(), c.good.size())) << c.name;
  // The good reports, applied in order, give effect 3, colour #112233, brightness 44, speed 2 and
  // one keep-alive.
  EXPECT_EQ(fan->DescribeState(),
            "lighting on, effect 3, colour #112233, brightness 44, speed 2, 1 keep-alive reports");
  hid.Close(handle);
}

TEST(FanReport, KeepAliveCarriesItsCountingPattern) {
  uint8_t report[kFanReportSize];
  // The keep-alive holds 0x05 at byte 6, then bytes 7 to 63 each equal their index minus 1 (so 6
  // up to 62), and byte 64 is 0.
  BuildFanReport(0, kFanKeepAlive, report);
  EXPECT_EQ(report[0], 0);
  EXPECT_EQ(report[5], 0x10);
  EXPECT_EQ(report[6], 0x05);
  EXPECT_EQ(report[7], 6);
  EXPECT_EQ(report[63], 62);
  EXPECT_EQ(report[64], 0);
}

}  // namespace
}  // namespace vundro
