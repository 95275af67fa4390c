#pragma once
// What the JX mouse driver tests share. The definition: sensor 0x3360 (code 6) with six DPI levels
// and a second sensor, twelve effects whose IDs are their positions (defaults at the highest
// levels, two colours each), four speed and brightness levels with distinct codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/log.h"
#include "catalogue/definition.h"
#include "catalogue/profile.h"
#include "devices/jx/dev_jx.h"
#include "emulated_hid_system.h"
#include "log_capture.h"
#include "platform/clock.h"
#include "platform/ui.h"

namespace vundro::test {

constexpr int kJxSensor = 0x3360;       // code 6
constexpr int kJxOtherSensor = 0x5050;  // code 1

inline void FillJxMouseDefinition(DeviceDefinition& def, DeviceCaps& caps, uint16_t vid, uint16_t pid, uint32_t devCode,
                                  int devFlag, const std::string& name) {
  def.VID = vid;
  def.PID = pid;
  for (int i = 0; i < 4; ++i) def.DevCode[i] = static_cast<uint8_t>(devCode >> (8 * i));
  def.DevFlag = devFlag;
  def.Name = name;
  def.pCaps = &caps;
  def.nCurSensor = kJxSensor;
  MouseCaps& m = caps.mouse;
  m.Sensor = kJxSensor;
  m.MDNUM = 3;
  m.ApplyMode = 255;
  m.EffectNum = 12;
  m.DefEffect = 1;
  for (int i = 0; i < 12; ++i) {
    m.effects[i] = {1, 0, i, 0x80, 0x80, 0x80, 0x80, 2, {}};
    for (int c = 0; c < 10; ++c) m.effects[i].colors[c] = 0x010203u * static_cast<uint32_t>(c + 1);
  }
  m.SpeedNum = m.LightNum = 4;
  for (int i = 0; i < 4; ++i) {
    m.SpeedHW[i] = static_cast<uint8_t>(i + 1);
    m.LightHW[i] = static_cast<uint8_t>(2 * i + 1);
  }
  m.RGBIndex[1] = 1;
  m.RGBIndex[2] = 2;
  SensorCfg& s = m.sensors[0];
  s.Sensor = kJxSensor;
  s.DM = 6;
  const int dpi[8] = {400, 800, 1600, 3200, 6400, 12000};
  std::copy(std::begin(dpi), std::end(dpi), s.DPI);
  for (int k = 0; k < 10; ++k) s.DC[k] = 0x100u * static_cast<uint32_t>(k + 1);
  s.LOD = 2;
  s.FixLine = 1;
  m.sensors[1].Sensor = kJxOtherSensor;
  m.sensors[1].DM = 4;
}

// The feature reports a device was sent on one interface.
inline std::vector<emu::TraceEntry> SetFeatures(const emu::EmulatedDevice& device, int interfaceIndex) {
  std::vector<emu::TraceEntry> out;
  for (emu::TraceEntry& e : device.Trace())
    if (e.kind == emu::TraceKind::kSetFeature && e.interfaceIndex == interfaceIndex) out.push_back(std::move(e));
  return out;
}

// A JX mouse driver against an emulated mouse of type Emulator, with the virtual clock, a
// recording UI and the log captured.
template <typename Emulator>
class JxMouseFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    driver.reset();
    gVar.GoWithNoDev = 0;
    SetDebugValue(0);
    ResetJx24gOnlineCheck();
  }

  CDevJXMS_8948& Driver() {
    if (!driver) driver = std::make_unique<CDevJXMS_8948>(&def);
    return *driver;
  }
  int Apply(uint32_t flags = APPLY_LED) { return Driver().ApplySetting(profile.get(), 0, 1067, flags); }
  // What the fixture's mouse was sent on one interface.
  std::vector<emu::TraceEntry> Sent(int interfaceIndex) { return SetFeatures(*mouse, interfaceIndex); }
  // Found, its defaults in the profile, trace, log, pauses and boxes cleared.
  void FindAndClear() {
    ASSERT_EQ(Driver().FindDev(), 1);
    Driver().LoadDefault(slot);
    mouse->ClearTrace();
    log.Clear();
    clock.ClearPauses();
    ui.Clear();
  }

  emu::EmulatedHidSystem hid;
  ScopedHidSystem hidScope{hid};
  VirtualClock clock;
  ScopedClock clockScope{clock};
  RecordingUi ui;
  ScopedUi uiScope{ui};
  LogCapture log;
  std::unique_ptr<DeviceCaps> caps = std::make_unique<DeviceCaps>();
  DeviceDefinition def;
  std::unique_ptr<Profile> profile = NewProfile();
  DeviceProfile* slot = nullptr;
  std::shared_ptr<Emulator> mouse;
  std::unique_ptr<CDevJXMS_8948> driver;
};

}  // namespace vundro::test
