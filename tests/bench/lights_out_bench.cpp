// Lights out at suspend on the real clock: from the suspend notice to the last of the demo's
// devices dark, written side by side. Beside it the longest device's own pauses, which no
// writer can beat (measured on the virtual clock, each device alone), and the 2 s Windows leaves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <numeric>

#include "catalogue/catalogue.h"
#include "catalogue/profile.h"
#include "catalogue/sensors.h"
#include "devices/init_hid_dev.h"
#include "emulation_file.h"
#include "mainwnd/dark_writer.h"
#include "mainwnd/lights_out.h"
#include "platform/clock.h"
#include "platform/ui.h"

namespace vundro {
namespace {

void BM_SuspendToDark(benchmark::State& state) {
  const std::string program = std::string(VUNDRO_PROGRAM_ASSETS) + "/";
  // Outlives the drivers: a background thread that began a pause on it may still wait there.
  VirtualClock clock;
  BuildSensorTables();
  RecordingUi ui;
  ScopedUi scopedUi(ui);
  emu::EmulatedHidSystem hid;
  hid.SetTracing(false);
  ScopedHidSystem scopedHid(hid);
  LoadEmulationFile(hid, program + "demo/emulation.ini", program);
  for (const auto& device : hid.Devices()) hid.Plug(device);
  CSupportDevList list;
  ScanDefinitions(program, list);
  auto profile = NewProfile();
  SetSyncDefaults(profile.get());
  std::vector<DeviceDefinition*> present;
  for (DeviceDefinition* d : list.Items()) {
    CHidDev* driver = InitHidDev(d);
    if (!driver || driver->FindDev(0, 0) != 1) {
      delete driver;
      d->pDriver = nullptr;
      continue;
    }
    const int slot = PickDeviceBlock(profile.get());
    if (slot < 0) break;
    WriteIdentity(*d, profile->devices[slot]);
    driver->LoadDefault(&profile->devices[slot]);
    present.push_back(d);
  }
  ProfileStore.SetCurrent(profile.get());

  // Each device's own pauses, alone, on the virtual clock.
  uint64_t longestPausesMs = 0;
  {
    ScopedClock scopedClock(clock);
    for (DeviceDefinition* d : present) {
      clock.ClearPauses();
      WriteDarkSideBySide({d}, *profile, 0);
      const std::vector<uint32_t> pauses = clock.Pauses();
      longestPausesMs = std::max<uint64_t>(longestPausesMs, std::accumulate(pauses.begin(), pauses.end(), uint64_t{0}));
    }
  }

  double worstMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const DarkWriteOutcome outcome = WriteDarkSideBySide(present, *profile, LightsOut::kSuspendDeadlineMs);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    worstMs = std::max(worstMs, ms);
    if (!outcome.failed.empty() || !outcome.late.empty()) state.SkipWithError("a device was not written in time");
    state.SetIterationTime(ms / 1000);
  }
  AwaitDarkWrites();
  state.counters["devices"] = static_cast<double>(present.size());
  state.counters["longest_device_pauses_ms"] = static_cast<double>(longestPausesMs);
  state.counters["worst_ms"] = worstMs;
  state.counters["worst_to_pauses"] = longestPausesMs ? worstMs / static_cast<double>(longestPausesMs) : 0;
  ProfileStore.SetCurrent(nullptr);
  for (DeviceDefinition* d : present) {
    delete d->pDriver;
    d->pDriver = nullptr;
  }
  list.RemoveAll();
}
BENCHMARK(BM_SuspendToDark)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vundro
