// The wired JX mouse against its emulator on the real clock: how long an apply of one mode
// takes (its fixed pauses are about 110 ms) and how soon StopDev has ended the service thread
// (it waits 120 ms).
#include <benchmark/benchmark.h>

#include <memory>

#include "catalogue/definition.h"
#include "catalogue/profile.h"
#include "devices/jx/dev_jx.h"
#include "emulated_hid_system.h"
#include "jx_mouse_emulator.h"
#include "platform/ui.h"

namespace vundro {
namespace {

struct Bench {
  Bench() {
    def.VID = 0x258A;
    def.PID = 0x0035;
    def.DevFlag = 3;
    def.pCaps = caps.get();
    def.nCurSensor = 0x3360;
    MouseCaps& m = caps->mouse;
    m.MDNUM = 1;
    m.ApplyMode = 255;
    m.EffectNum = 12;
    for (int i = 0; i < 12; ++i) m.effects[i].effectCode = i;
    m.sensors[0].Sensor = 0x3360;
    m.sensors[0].DM = 6;
    hid.Add(std::make_shared<emu::JxMouseEmulator>(def.VID, def.PID, "bench", emu::JxMouseSetup{3, 6, 1}));
    profile = NewProfile();
    profile->devices[0].VID = def.VID;
    profile->devices[0].PID = def.PID;
  }

  std::unique_ptr<DeviceCaps> caps = std::make_unique<DeviceCaps>();
  DeviceDefinition def;
  emu::EmulatedHidSystem hid;
  ScopedHidSystem scope{hid};
  RecordingUi ui;
  ScopedUi uiScope{ui};
  std::unique_ptr<Profile> profile;
};

void BM_JxApplyOneMode(benchmark::State& state) {
  Bench b;
  CDevJXMS_8948 driver(&b.def);
  if (driver.FindDev() != 1) return state.SkipWithError("mouse not found");
  driver.LoadDefault(&b.profile->devices[0]);
  for (auto _ : state)
    if (driver.ApplySetting(b.profile.get(), 0, 1067, APPLY_LED) != 1) state.SkipWithError("apply failed");
}
BENCHMARK(BM_JxApplyOneMode)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_JxStopDev(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    state.PauseTiming();
    CDevJXMS_8948 driver(&b.def);
    if (driver.FindDev() != 1) return state.SkipWithError("mouse not found");
    driver.AttachWnd(0x1234);
    state.ResumeTiming();
    driver.StopDev();
  }
}
BENCHMARK(BM_JxStopDev)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace vundro
