// Detection at start with a large catalogue: every definition gets its driver, whose search
// finds nothing (no device attached), and loses it again, as the device row does.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/bench_catalogue.h"
#include "catalogue/catalogue.h"
#include "catalogue/sensors.h"
#include "devices/hid_access.h"
#include "devices/init_hid_dev.h"
#include "emulated_hid_system.h"
#include "platform/ui.h"
#include "unit/test_support.h"

namespace vundro {
namespace {

void BM_DetectNothingAmong(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  test::TempDir program;
  bench::WriteBenchDefinitions(program.Dir(),
                               bench::ReadShippedModels(std::filesystem::path(VUNDRO_PROGRAM_ASSETS) / "Dev"), count);
  BuildSensorTables();
  RecordingUi ui;
  ScopedUi scopedUi(ui);
  emu::EmulatedHidSystem hid;
  hid.SetTracing(false);
  ScopedHidSystem scopedHid(hid);
  CSupportDevList list;
  ScanDefinitions(program.Dir(), list);
  for (auto _ : state) {
    const InterfaceListingScope listing;
    int found = 0;
    for (DeviceDefinition* d : list.Items()) {
      CHidDev* driver = InitHidDev(d);
      if (driver && driver->FindDev(0, 0) == 1) ++found;
      delete driver;
      d->pDriver = nullptr;
    }
    if (found != 0) state.SkipWithError("a device was found without one attached");
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DetectNothingAmong)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vundro
