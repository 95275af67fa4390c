// Scanning a Dev tree of 1,000 mouse definitions, as the program does at start.
#include <benchmark/benchmark.h>

#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/sensors.h"
#include "platform/ui.h"
#include "unit/test_support.h"

namespace vundro {
namespace {

std::string MouseDefinition(int i) {
  std::string s = "[OPT]\nDevNo=258A," + std::to_string(0x100 + i) +
                  ",0,0,0,0\nDevFlag=" + std::to_string(2 + (i % 4)) + "\nName=Bench Mouse " + std::to_string(i) +
                  "\nSensor=13093\nMDNUM=3\nSyncMode=2,1,0,9\nSpeedNum=3\nSpeedUI=1,2,3\nSpeedHW=1,2,3\n"
                  "LightNum=4\nLightUI=25,50,75,100\nLightHW=1,2,3,4\n";
  for (int n = 1; n <= 10; ++n)
    s += "LedOpt" + std::to_string(n) + "=" + std::to_string(n) + ",0,2,4,80,1,1,FF,0,0,0,FF,0,0,0,FF\n";
  for (int k = 1; k <= 8; ++k)
    s += "K" + std::to_string(k) + "_1=1," + std::to_string(k) + ",0," + std::to_string(k) + "\n";
  s += "Mark1=10,20,30,40\n[SENSOR_1]\nSensor=13093\nDM=6\nDPI=400,800,1600,3200,6500,10000\n"
       "[SENSOR_2]\nSensor=4660\nDPIRANGE=100,16000,100,1\n";
  return s;
}

void BM_ScanThousandMouseDefinitions(benchmark::State& state) {
  test::TempDir program;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "m" + std::to_string(i);
    program.Write("Dev/ms/" + name + "/" + name + ".ini", MouseDefinition(i));
  }
  BuildSensorTables();
  RecordingUi ui;  // collects the boxes: a warning must not stop the run
  ScopedUi scoped(ui);
  for (auto _ : state) {
    CSupportDevList list;
    ScanDefinitions(program.Dir(), list);
    if (list.GetCount() != 1000 || !ui.Boxes().empty()) state.SkipWithError("unexpected scan result");
    benchmark::DoNotOptimize(list.GetCount());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ScanThousandMouseDefinitions)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vundro
