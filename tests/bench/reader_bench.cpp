// The definition reader natively: parsing one INI file, reading one definition, scanning
// catalogues of 10 to 10,000 definitions, and loading and saving pro.dct.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/ini_file.h"
#include "bench/bench_catalogue.h"
#include "catalogue/catalogue.h"
#include "catalogue/profile.h"
#include "catalogue/profile_store.h"
#include "catalogue/sensors.h"
#include "platform/ui.h"
#include "unit/test_support.h"

namespace vundro {
namespace {

const std::string kShippedDev = std::string(VUNDRO_PROGRAM_ASSETS) + "/Dev";

// Opens in binary so the bytes are read unchanged; a missing or unreadable file gives an empty
// string, which callers treat as absent.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void BM_IniParse(benchmark::State& state) {
  const std::string text = ReadWhole(kShippedDev + "/ms/VM200/VM200.ini");
  if (text.empty()) return state.SkipWithError("shipped definition missing");
  for (auto _ : state) benchmark::DoNotOptimize(IniFile::Parse(text));
  // Reports throughput as the file's size times the iteration count, so the result reads as bytes
  // parsed per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IniParse)->Unit(benchmark::kMicrosecond);

void BM_ReadOneDefinition(benchmark::State& state) {
  const std::string path = kShippedDev + "/ms/VM200/VM200.ini";
  BuildSensorTables();
  RecordingUi ui;
  ScopedUi scoped(ui);
  CSupportDevList list;
  for (auto _ : state) {
    ReadMouseIni(path, list);
    if (list.GetCount() != 1) return state.SkipWithError("definition not read");
    // Emptied each iteration so the count check above always sees only the definition just read.
    list.RemoveAll();
  }
}
BENCHMARK(BM_ReadOneDefinition)->Unit(benchmark::kMicrosecond);

// A full scan of N generated definitions; the per-definition time is reported as well.
void BM_Scan(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  test::TempDir program;
  // Writes count definitions made from the shipped models, so the catalogue size is the benchmark
  // argument.
  bench::WriteBenchDefinitions(program.Dir(), bench::ReadShippedModels(kShippedDev), count);
  BuildSensorTables();
  RecordingUi ui;  // collects the boxes: a warning must not stop the run
  ScopedUi scoped(ui);
  for (auto _ : state) {
    CSupportDevList list;
    ScanDefinitions(program.Dir(), list);
    // A short count or any recorded message box means a definition was rejected, so timing stops.
    if (list.GetCount() != count || !ui.Boxes().empty()) return state.SkipWithError("unexpected scan result");
  }
  // An inverted rate divides elapsed seconds by iterations × count × 1e-6, giving microseconds per
  // definition: 10 iterations of 100 definitions in 0.5 s is 0.5 / 0.001 = 500 µs.
  state.counters["per_definition_us"] = benchmark::Counter(static_cast<double>(state.iterations()) * count * 1e-6,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Scan)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

struct FiveProfiles {
  FiveProfiles() {
    // Ids run 0x1001 to 0x1005, each with the magic and sync defaults.
    for (int i = 1; i <= 5; ++i) {
      Profile* p = store.Append(NewProfile());
      p->dwMagic = kProfileMagic;
      p->dwId = 0x1000 + static_cast<uint32_t>(i);
      SetSyncDefaults(p);
    }
    store.SetCurrent(store.GetAt(0));
  }
  test::TempDir dir;
  CProList store;
};

void BM_ProfileSave(benchmark::State& state) {
  FiveProfiles f;
  for (auto _ : state)
    if (SaveProfiles(f.store, f.dir.Dir()) != 1) return state.SkipWithError("save failed");
}
BENCHMARK(BM_ProfileSave)->Unit(benchmark::kMillisecond);

void BM_ProfileLoad(benchmark::State& state) {
  FiveProfiles f;
  // Saved once outside the loop so every timed load reads the same five profiles back.
  if (SaveProfiles(f.store, f.dir.Dir()) != 1) return state.SkipWithError("save failed");
  CProList loaded;
  for (auto _ : state)
    if (LoadProfiles(loaded, f.dir.Dir()) != 5) return state.SkipWithError("load failed");
}
BENCHMARK(BM_ProfileLoad)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vundro
