// The Windows benchmarks, each beside its reference in the same run: catalogue scan against
// the system's private-profile functions, start-up against an empty skinned dialog, apply
// against the pauses the code itself makes, resources, and hot-plug against the first wait of
// an arrival. Results go to stdout and, as tab-separated lines, to the result file that
// scripts/bench turns into docs/performance.md.
//
//   win_bench <program folder> <empty_dialog.exe> <result file> [--quick]
//   win_bench --trace [definitions]
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "base/ini_file.h"
#include "bench/bench_catalogue.h"
#include "catalogue/catalogue.h"
#include "catalogue/profile.h"
#include "catalogue/sensors.h"
#include "devices/device_blocks.h"
#include "devices/hid_dev.h"
#include "devices/init_hid_dev.h"
#include "e2e/e2e_harness.h"
#include "emulated_hid_system.h"
#include "emulation_file.h"
#include "mainwnd/apply_flow.h"
#include "mainwnd/device_row.h"
#include "platform/clock.h"
#include "platform/hid_system.h"
#include "platform/ui.h"
#include "platform/win32/wide.h"

namespace vundro::bench {
namespace {

using namespace vundro::e2e;
using Steady = std::chrono::steady_clock;
using Config = std::vector<std::pair<std::string, std::string>>;

double MsSince(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

struct Stats {
  double median = 0, min = 0, max = 0;
  size_t runs = 0;
};
Stats Of(std::vector<double> v) {
  Stats s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.runs = v.size();
  s.min = v.front();
  s.max = v.back();
  s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  return s;
}

FILE* gOut = nullptr;
bool gQuick = false;
int gFailures = 0;

// One tab-separated line to the result file, and readable to stdout.
void Emit(const char* format, ...) {
  char line[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::fprintf(gOut, "%s\n", line);
  std::fflush(gOut);
  std::string shown(line);
  std::replace(shown.begin(), shown.end(), '\t', ' ');
  std::printf("%s\n", shown.c_str());
}

void Fail(const std::string& what) {
  ++gFailures;
  Emit("FAIL\t%s", what.c_str());
}

// RESULT id, ours (median min max runs), reference (median min max runs), unit.
void EmitResult(const char* id, const Stats& ours, const Stats& reference, const char* unit) {
  Emit("RESULT\t%s\t%.3f\t%.3f\t%.3f\t%zu\t%.3f\t%.3f\t%.3f\t%zu\t%s", id, ours.median, ours.min, ours.max, ours.runs,
       reference.median, reference.min, reference.max, reference.runs, unit);
}

// ---- Catalogue scan -------------------------------------------------------------------------

// Every lookup our reader makes, per file, so the same reads can be made through the system.
struct Lookup {
  enum Kind { kString, kInt, kHas, kKeys } kind;
  std::wstring section, key, def;
  size_t chars = 0;
  int intDefault = 0;
};
struct FileLookups {
  std::wstring path;
  std::vector<Lookup> lookups;
};

class LookupRecorder : public IniLookupObserver {
 public:
  std::vector<FileLookups> files;

  void Loaded(const std::string& path) override { files.push_back({Widen(path), {}}); }
  void String(std::string_view section, std::string_view key, std::string_view def, size_t chars) override {
    Add({Lookup::kString, Widen(section), Widen(key), Widen(def), chars, 0});
  }
  void Int(std::string_view section, std::string_view key, int def) override {
    Add({Lookup::kInt, Widen(section), Widen(key), L"", 0, def});
  }
  void Has(std::string_view section, std::string_view key) override {
    Add({Lookup::kHas, Widen(section), Widen(key), L"", 0, 0});
  }
  void KeyList(std::string_view section) override { Add({Lookup::kKeys, Widen(section), L"", L"", 0, 0}); }

 private:
  void Add(Lookup l) {
    if (!files.empty()) files.back().lookups.push_back(std::move(l));
  }
};

// Each key read the way it would be without a parse-once reader: one system call per key.
size_t ReplayThroughSystem(const std::vector<FileLookups>& files) {
  std::vector<wchar_t> buffer(32767);
  size_t answered = 0;
  for (const FileLookups& f : files) {
    for (const Lookup& l : f.lookups) {
      switch (l.kind) {
        case Lookup::kString:
          answered += GetPrivateProfileStringW(l.section.c_str(), l.key.c_str(), l.def.c_str(), buffer.data(),
                                               static_cast<DWORD>(l.chars), f.path.c_str());
          break;
        case Lookup::kInt:
          answered += GetPrivateProfileIntW(l.section.c_str(), l.key.c_str(), l.intDefault, f.path.c_str()) != 0;
          break;
        case Lookup::kHas:
          answered +=
              GetPrivateProfileStringW(l.section.c_str(), l.key.c_str(), L"\x1", buffer.data(), 4, f.path.c_str());
          break;
        case Lookup::kKeys:
          answered += GetPrivateProfileStringW(l.section.c_str(), nullptr, L"", buffer.data(),
                                               static_cast<DWORD>(buffer.size()), f.path.c_str());
          break;
      }
    }
  }
  return answered;
}

void BenchScan(const std::vector<ShippedModel>& models) {
  const std::vector<int> sizes = gQuick ? std::vector<int>{10, 100} : std::vector<int>{10, 100, 1000, 10000};
  const int runs = gQuick ? 1 : 5;
  BuildSensorTables();
  RecordingUi ui;
  ScopedUi scopedUi(ui);
  double referencePerDefinition = 0;
  for (int n : sizes) {
    test::TempDir program;
    WriteBenchDefinitions(program.Dir(), models, n);
    LookupRecorder recorder;
    IniFile::SetLookupObserver(&recorder);
    {
      CSupportDevList list;
      ScanDefinitions(program.Dir(), list);
      if (list.GetCount() != n || !ui.Boxes().empty())
        Fail("scan of " + std::to_string(n) + " definitions: " + std::to_string(list.GetCount()) + " read, " +
             (ui.Boxes().empty() ? "no message" : "message " + ui.Boxes().front()));
      ui.Clear();
    }
    IniFile::SetLookupObserver(nullptr);
    size_t lookups = 0;
    for (const FileLookups& f : recorder.files) lookups += f.lookups.size();

    std::vector<double> ours, reference;
    // The reference at 10,000 definitions takes minutes: run once, and only when 1,000 was quick.
    const int referenceRuns = n < 10000 ? runs : (referencePerDefinition * n < 120000 ? 1 : 0);
    ScanDefinitions(program.Dir(), *std::make_unique<CSupportDevList>());  // warm the file cache
    if (referenceRuns > 0) ReplayThroughSystem(recorder.files);
    for (int r = 0; r < std::max(runs, referenceRuns); ++r) {
      if (r < runs) {
        CSupportDevList list;
        const auto start = Steady::now();
        ScanDefinitions(program.Dir(), list);
        ours.push_back(MsSince(start));
      }
      if (r < referenceRuns) {
        const auto start = Steady::now();
        ReplayThroughSystem(recorder.files);
        reference.push_back(MsSince(start));
      }
    }
    if (n == sizes.back() && n >= 1000) {
      // Where a large scan spends its time: each tenth of the files, in reading order.
      std::vector<double> marks;
      CSupportDevList list;
      const auto start = Steady::now();
      int seen = 0;
      ScanDefinitions(program.Dir(), list, [&](const std::string&) {
        if (seen++ % (n / 10) == 0) marks.push_back(MsSince(start));
      });
      marks.push_back(MsSince(start));
      std::string tenths;
      for (size_t i = 1; i < marks.size(); ++i) tenths += " " + std::to_string(std::lround(marks[i] - marks[i - 1]));
      Emit("NOTE\tscan of %d definitions, ms per tenth of the files in reading order:%s", n, tenths.c_str());
    }
    const Stats o = Of(ours), ref = Of(reference);
    if (!reference.empty()) referencePerDefinition = ref.median / n;
    Emit("SCAN\t%d\t%zu\t%zu\t%.3f\t%.3f\t%.3f\t%zu\t%.3f\t%.3f\t%.3f\t%zu", n, recorder.files.size(), lookups,
         o.median, o.min, o.max, o.runs, ref.median, ref.min, ref.max, ref.runs);
  }
}

// ---- The program folder of the runs -----------------------------------------------------------

// Four emulated devices and the JX keyboard (its driver needs none) fill five pages, so the
// window starts without the message about a full row; the headset waits to be plugged in.
constexpr const char* kBenchEmulation =
    "[Emulation]\r\nStateFile=emulation-state.txt\r\nControlFile=emulation-control.txt\r\n"
    "[Device1]\r\nDefinition=Dev\\ms\\VM200\\VM200.ini\r\n"
    "[Device2]\r\nDefinition=Dev\\ms\\VW500\\VW500.ini\r\n"
    "[Device3]\r\nDefinition=Dev\\kb\\VK61\\VK61.ini\r\n"
    "[Device4]\r\nDefinition=Dev\\fan\\VF120\\VF120.ini\r\n"
    "[Device5]\r\nDefinition=Dev\\headset\\VH70\\VH70.ini\r\nPlugged=0\r\n";
constexpr const char* kHeadsetSection = "Device5";
constexpr const wchar_t* kHeadsetName = L"Vundro Echo VH70";
constexpr int kPresentAtStart = 5;

std::string UniqueName(const char* prefix) {
  return std::string(prefix) + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
}

// ---- Apply: the pauses the code makes, on the virtual clock ----------------------------------

class NoWindowRow : public DeviceRowView {
 public:
  bool PlaceIcon(int, const Rect32&, const std::string&, const std::string&) override { return true; }
  void HideIcon(int) override {}
  bool IsIconSelected(int) override { return false; }
  void SetIconSelected(int, bool) override {}
  void RunExitCommand() override {}
  WindowHandle OwnerWindow() override { return 0x99; }
};

double Sum(const std::vector<uint32_t>& pauses) { return std::accumulate(pauses.begin(), pauses.end(), 0.0); }

std::string PauseList(const std::vector<uint32_t>& pauses) {
  std::vector<std::pair<uint32_t, int>> counted;
  for (uint32_t p : pauses) {
    auto it = std::find_if(counted.begin(), counted.end(), [p](const auto& c) { return c.first == p; });
    if (it == counted.end())
      counted.push_back({p, 1});
    else
      ++it->second;
  }
  std::string out;
  for (const auto& [ms, count] : counted)
    out += (out.empty() ? "" : " + ") + std::to_string(count) + " x " + std::to_string(ms) + " ms";
  return out.empty() ? "none" : out;
}

enum class InProcess { kVirtualClock, kRealClock, kRealClockWithStateFile };

// The whole dispatch as the program runs it (the same row, catalogue, drivers and dispatcher)
// against the same emulated devices, in this process and without windows. On the virtual clock
// the sum of its pauses is the time the code is meant to wait (per device, the driver's own
// pauses are listed as well); on the real clock its wall time shows what the dispatch costs
// without the program's windows, with and without the emulator's state file, which is rewritten
// after every report.
double DispatchInProcess(const fs::path& program, bool withDialog, InProcess how) {
  const bool virtualTime = how == InProcess::kVirtualClock;
  VirtualClock clock;
  std::optional<ScopedClock> scopedClock;
  if (virtualTime) scopedClock.emplace(clock);
  RecordingUi ui;
  ui.foundWindow = withDialog ? 0x4242 : 0;
  ScopedUi scopedUi(ui);
  emu::EmulatedHidSystem hid;
  const std::string programDir = program.string() + "\\";
  const auto problems = emu::LoadEmulationFile(hid, (program / "emulation.ini").string(), programDir);
  for (const std::string& p : problems) Fail("emulation: " + p);
  if (how == InProcess::kRealClockWithStateFile) hid.SetStateFile((program / "in-process-state.txt").string());
  ScopedHidSystem scopedHid(hid);
  BuildSensorTables();
  CSupportDevList catalogue;
  ScanDefinitions(programDir, catalogue);
  ProfileStore.RemoveAll();
  Profile* current = ProfileStore.Append(NewProfile());
  current->dwMagic = kProfileMagic;
  current->dwId = 0x4711;
  SetSyncDefaults(current);
  ProfileStore.SetCurrent(current);

  double total = 0;
  {
    NoWindowRow view;
    DeviceRow row(view, catalogue, ProfileStore);
    clock.ClearPauses();
    const int found = row.DetectDevices();
    if (found != kPresentAtStart) Fail("in-process detection found " + std::to_string(found) + " devices");
    if (virtualTime && withDialog) {
      const auto pauses = clock.Pauses();
      Emit("PAUSES\tstart-up detection\t%.0f\t%s", Sum(pauses), PauseList(pauses).c_str());
    }
    std::vector<DeviceDefinition*> shown;
    for (DeviceDefinition* d : catalogue.Items()) {
      if (!d->bPresent) continue;
      EnsureDeviceProfile(d, ProfileStore);
      row.CreatePageForDev(d);
      shown.push_back(d);
    }
    StartApplyThread(0x99);
    if (withDialog && virtualTime) {
      for (DeviceDefinition* d : shown) {
        clock.ClearPauses();
        if (d->pDriver->GetDevHandle() != 0) d->pDriver->ApplySetting(current, 0, 1067, APPLY_LED);
        const auto pauses = clock.Pauses();
        Emit("PAUSES\t%s\t%.0f\t%s", d->Name.c_str(), Sum(pauses), PauseList(pauses).c_str());
      }
    }
    clock.ClearPauses();
    const auto start = Steady::now();
    if (!StartApplyDispatch(shown, catalogue, APPLY_LED)) Fail("in-process dispatch did not start");
    JoinApplyDispatchers();
    if (virtualTime) {
      const auto pauses = clock.Pauses();
      total = Sum(pauses);
      Emit("PAUSES\t%s\t%.0f\t%s", withDialog ? "whole Apply" : "whole ApplyNow", total, PauseList(pauses).c_str());
    } else {
      total = MsSince(start);
    }
    EndApplyThread();
  }
  catalogue.RemoveAll();
  ProfileStore.RemoveAll();
  return total;
}

// Window enumeration callbacks (named: the 32-bit build needs their calling convention).
struct TopWindows {
  DWORD pid;
  std::vector<HWND> found;
};
BOOL CALLBACK AddTopWindow(HWND top, LPARAM p) {
  auto* t = reinterpret_cast<TopWindows*>(p);
  DWORD owner = 0;
  GetWindowThreadProcessId(top, &owner);
  if (owner == t->pid) t->found.push_back(top);
  return TRUE;
}
BOOL CALLBACK CountWindow(HWND, LPARAM p) {
  ++*reinterpret_cast<DWORD*>(p);
  return TRUE;
}
std::vector<HWND> ProcessTopWindows(DWORD pid) {
  TopWindows t{pid, {}};
  EnumWindows(AddTopWindow, reinterpret_cast<LPARAM>(&t));
  return t.found;
}

struct Resources {
  double workingSetMb = 0, privateMb = 0;
  DWORD handles = 0, gdi = 0, user = 0, windows = 0;
};
Resources Measure(HANDLE process) {
  Resources r;
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
    r.workingSetMb = memory.WorkingSetSize / 1048576.0;
    // Wine leaves PrivateUsage at 0; the commit charge stands in for it there.
    r.privateMb = (memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage) / 1048576.0;
  }
  GetProcessHandleCount(process, &r.handles);
  r.gdi = GetGuiResources(process, GR_GDIOBJECTS);
  r.user = GetGuiResources(process, GR_USEROBJECTS);
  // Wine answers 0 for handles and GUI objects: its windows are counted as a stand-in for USER objects.
  for (HWND top : ProcessTopWindows(GetProcessId(process))) {
    r.windows += 1;
    EnumChildWindows(top, CountWindow, reinterpret_cast<LPARAM>(&r.windows));
  }
  return r;
}
void EmitResources(const char* stage, const Resources& r) {
  Emit("RES\t%s\t%.1f\t%.1f\t%lu\t%lu\t%lu\t%lu", stage, r.workingSetMb, r.privateMb, r.handles, r.gdi, r.user,
       r.windows);
}

double CpuMs(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return -1;
  auto ms = [](FILETIME f) { return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 1e4; };
  return ms(kernel) + ms(user);
}

// ---- Measuring the real program ----------------------------------------------------------------

// Whether the window has painted: a blank or unpainted window shows a handful of colours.
bool Painted(HWND window) { return window && IsWindowVisible(window) && Screenshot::Of(window).DistinctColours() > 16; }

// Starts a program (no debugger, nothing between it and the system) and returns the time until
// its window with the title is visible and painted; negative when it did not come.
double TimeToPaintedWindow(const fs::path& exe, const std::wstring& arguments, const fs::path& folder,
                           const std::wstring& title, const char* resourcesStage = nullptr) {
  std::wstring command = L"\"" + exe.wstring() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const auto start = Steady::now();
  if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                      &info))
    return -1;
  CloseHandle(info.hThread);
  // Polled every 5 ms: finer than the harness's waits, as the figures are a second or two.
  HWND window = nullptr;
  double ms = -1;
  while (MsSince(start) < 30000 && WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) {
    window = FindProcessWindow(info.dwProcessId, title);
    if (Painted(window)) {
      ms = MsSince(start);
      if (resourcesStage) {
        WaitUntil([] { return false; }, 2000);
        EmitResources(resourcesStage, Measure(info.hProcess));
      }
      break;
    }
    Sleep(5);
  }
  if (ms < 0) {
    // What the program shows instead (a message at start), for the failure line.
    std::string seen;
    for (HWND top : ProcessTopWindows(info.dwProcessId))
      if (IsWindowVisible(top)) seen += " [" + Narrow(WindowText(top)) + ": " + Narrow(StaticTexts(top)) + "]";
    Emit("NOTE\twindows shown:%s", seen.c_str());
  }
  if (window) PostMessageW(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(info.hProcess, 10000) != WAIT_OBJECT_0) {
    TerminateProcess(info.hProcess, 99);
    WaitForSingleObject(info.hProcess, 5000);
  }
  CloseHandle(info.hProcess);
  return ms;
}

// The models whose copies no driver finds among the bench's devices: a driver that finds its
// device by other means than VID and PID (the headset's library, a receiver) would count every
// copy as attached, and the window would start with a full row.
std::vector<ShippedModel> UnattachedModels(const fs::path& dist, const std::vector<ShippedModel>& models) {
  test::TempDir folder;
  WriteBenchDefinitions(folder.path(), models, static_cast<int>(models.size()));
  std::ofstream(folder.path() / "emulation.ini", std::ios::binary) << kBenchEmulation;
  VirtualClock clock;
  ScopedClock scopedClock(clock);
  RecordingUi ui;
  ScopedUi scopedUi(ui);
  emu::EmulatedHidSystem hid;
  emu::LoadEmulationFile(hid, (folder.path() / "emulation.ini").string(), dist.string() + "\\");
  ScopedHidSystem scopedHid(hid);
  BuildSensorTables();
  CSupportDevList catalogue;
  ScanDefinitions(folder.Dir(), catalogue);
  std::vector<ShippedModel> kept = models;
  for (DeviceDefinition* d : catalogue.Items()) {
    if (!d->pDriver) d->pDriver = InitHidDev(d);
    if (!d->pDriver || d->pDriver->FindDev(0, 0) < 1) continue;
    Emit("NOTE\tcopies of %s are found without their device: left out of the start-up catalogue", d->Name.c_str());
    std::erase_if(kept, [&](const ShippedModel& m) { return d->Name.find(" " + m.name + " ") != std::string::npos; });
  }
  catalogue.RemoveAll();
  return kept;
}

// A copy of the program folder with the bench's emulation file, a private appdir and no log.
struct BenchFolder {
  explicit BenchFolder(const fs::path& dist, int extraDefinitions, const std::vector<ShippedModel>& models) {
    fs::copy(dist, folder.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    appdir = UniqueName("VundroBench-");
    const std::wstring cfg = (folder.path() / "cfg.ini").wstring();
    WritePrivateProfileStringW(L"OPT", L"Debug", L"0", cfg.c_str());
    WritePrivateProfileStringW(L"OPT", L"appdir", Widen(appdir).c_str(), cfg.c_str());
    std::ofstream(folder.path() / "emulation.ini", std::ios::binary) << kBenchEmulation;
    if (extraDefinitions > 0) WriteBenchDefinitions(folder.path(), UnattachedModels(dist, models), extraDefinitions);
  }
  ~BenchFolder() {
    std::error_code ignored;
    if (!LocalAppDataDir().empty()) fs::remove_all(LocalAppDataDir() / appdir, ignored);
  }
  test::TempDir folder;
  std::string appdir;
};

void BenchStartup(const fs::path& dist, const std::vector<ShippedModel>& models, const fs::path& emptyDialog,
                  int definitions, const char* id) {
  BenchFolder bench(dist, definitions, models);
  const fs::path folder = bench.folder.path();
  fs::copy_file(emptyDialog, folder / "empty_dialog.exe", fs::copy_options::overwrite_existing);
  const std::wstring args = L"--emulate \"" + (folder / "emulation.ini").wstring() + L"\"";
  const int runs = gQuick ? 1 : 10;
  std::vector<double> ours, reference;
  // One run of each first: the profiles are made and the files are in the cache for all runs.
  for (int r = -1; r < runs; ++r) {
    const double o = TimeToPaintedWindow(folder / "VundroSync.exe", args, folder, L"Vundro Sync");
    const double e = TimeToPaintedWindow(folder / "empty_dialog.exe", L"", folder, L"Vundro Bench Empty Dialog");
    if (o < 0 || e < 0) {
      Fail(std::string(id) + (o < 0 ? ": the main window did not paint" : ": the empty dialog did not paint"));
      return;
    }
    if (r < 0) {
      if (definitions == 0) {
        TimeToPaintedWindow(folder / "VundroSync.exe", args, folder, L"Vundro Sync", "program after start");
        TimeToPaintedWindow(folder / "empty_dialog.exe", L"", folder, L"Vundro Bench Empty Dialog",
                            "empty dialog after start");
      }
      continue;
    }
    ours.push_back(o);
    reference.push_back(e);
  }
  EmitResult(id, Of(ours), Of(reference), "ms");
}

// A ProgramRun of the bench folder's devices, its window up and painted.
struct RunningProgram {
  explicit RunningProgram(const Config& config) {
    run.WriteEmulation(kBenchEmulation);
    run.SetConfig("appdir", UniqueName("VundroBench-"));
    for (const auto& [k, v] : config) run.SetConfig(k, v);
    if (run.Start()) main = run.WaitForWindow({}, 30000);
    if (!main || !WaitUntil([&] { return Painted(main); }, 20000)) main = nullptr;
  }
  ~RunningProgram() {
    run.Stop();
    std::error_code ignored;
    fs::remove_all(run.AppDataDir(), ignored);
  }
  size_t LogCount(const std::string& line) const {
    const auto log = run.Log();
    return static_cast<size_t>(std::count(log.begin(), log.end(), line));
  }
  ProgramRun run;
  HWND main = nullptr;
};

// Click to the progress dialog's close; negative when it did not come and go.
double TimeOneApply(RunningProgram& p) {
  const auto start = Steady::now();
  if (!ClickControl(p.main, layout::kApply)) return -1;
  HWND progress = nullptr;
  if (!WaitUntil([&] { return (progress = FindProcessWindow(p.run.ProcessId(), kProgressDialogTitle)) != nullptr; },
                 20000))
    return -1;
  if (!WaitUntil([&] { return !IsWindow(progress); }, 60000)) return -1;
  return MsSince(start);
}

void BenchApply(const fs::path& dist) {
  BenchFolder bench(dist, 0, {});
  const double mandatedApply = DispatchInProcess(bench.folder.path(), true, InProcess::kVirtualClock);
  const double mandatedNow = DispatchInProcess(bench.folder.path(), false, InProcess::kVirtualClock);
  // Where the time goes: the dispatch alone on the real clock, without and with the emulator's
  // state file; the rest of the program's figure is its windows.
  for (bool withDialog : {true, false}) {
    std::vector<double> bare, withState;
    for (int r = 0; r < (gQuick ? 1 : 3); ++r) {
      bare.push_back(DispatchInProcess(bench.folder.path(), withDialog, InProcess::kRealClock));
      withState.push_back(DispatchInProcess(bench.folder.path(), withDialog, InProcess::kRealClockWithStateFile));
    }
    const Stats b = Of(bare), w = Of(withState);
    Emit("INPROC\t%s\t%.0f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f", withDialog ? "apply" : "applynow",
         withDialog ? mandatedApply : mandatedNow, b.median, b.min, b.max, w.median, w.min, w.max);
  }
  const int runs = gQuick ? 1 : 5;
  // Without log as shipped, and with the log going to the benchmark as the program's debugger
  // (each line then waits for the debugger), which the ApplyNow figure needs.
  for (const char* debug : {"0", "1"}) {
    RunningProgram p(Config{{"Debug", debug}});
    if (!p.main) return Fail("apply: the program did not start");
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
      const double ms = TimeOneApply(p);
      if (ms < 0) return Fail("apply: the progress dialog did not come and go\n" + p.run.Diagnosis());
      times.push_back(ms);
    }
    EmitResult(debug[0] == '0' ? "apply" : "applylogged", Of(times), Of({mandatedApply}), "ms");
  }
  {
    // ApplyNow: a lighting change writes every device without a dialog; it ends when the last
    // device written has logged its end. The closing pause follows unseen and is left out.
    RunningProgram p(Config{{"Debug", "1"}, {"ApplyNow", "1"}});
    if (!p.main) return Fail("applynow: the program did not start");
    WaitUntil([] { return false; }, 500);
    // A first change tells how many devices log the end of their write (a device without a
    // handle, the JX keyboard, is skipped without one).
    auto change = [&](int r) { return ClickControl(p.main, layout::SwatchCentre(r % 2 ? 2 : 5)); };
    size_t before = p.LogCount("Apply Over");
    if (!change(1)) return Fail("applynow: the swatch could not be clicked");
    WaitUntil([] { return false; }, 5000);
    const size_t written = p.LogCount("Apply Over") - before;
    if (written == 0) return Fail("applynow: a lighting change wrote no device\n" + p.run.Diagnosis());
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
      before = p.LogCount("Apply Over");
      const auto start = Steady::now();
      if (!change(r)) return Fail("applynow: the swatch could not be clicked");
      if (!WaitUntil([&] { return p.LogCount("Apply Over") >= before + written; }, 30000))
        return Fail("applynow: the devices were not written\n" + p.run.Diagnosis());
      times.push_back(MsSince(start));
      // Let the dispatcher's closing pause end before the next change.
      WaitUntil([] { return false; }, 2200);
    }
    EmitResult("applynow", Of(times), Of({mandatedNow - 1800}), "ms");
  }
}

bool ShownIcon(HWND main) {
  HWND icon = FindChildByText(main, kHeadsetName);
  return icon && IsWindowVisible(icon);
}

void BenchResourcesAndHotPlug() {
  RunningProgram p(Config{{"Debug", "1"}});
  if (!p.main) return Fail("resources: the program did not start");
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, p.run.ProcessId());
  if (!process) return Fail("resources: the process could not be opened");
  WaitUntil([] { return false; }, 2000);
  EmitResources("after start", Measure(process));

  const int applies = gQuick ? 2 : 100;
  for (int i = 0; i < applies; ++i)
    if (TimeOneApply(p) < 0) {
      CloseHandle(process);
      return Fail("resources: apply " + std::to_string(i + 1) + " did not come and go");
    }
  WaitUntil([] { return false; }, 1000);
  EmitResources(("after " + std::to_string(applies) + " applies").c_str(), Measure(process));

  // Hot-plug: from the program's "Device IN" line (the arrival of a defined model, before its
  // first wait) to the icon shown.
  const int cycles = gQuick ? 2 : 100;
  std::vector<double> arrival;
  for (int i = 0; i < cycles; ++i) {
    const size_t before = p.LogCount("Device IN");
    if (!p.run.Plug(kHeadsetSection)) return Fail("hot-plug: the plug command was not taken");
    const auto taken = Steady::now();
    Steady::time_point arrived = taken;
    bool seen = false;
    if (!WaitUntil(
            [&] {
              if (!seen && p.LogCount("Device IN") > before) {
                seen = true;
                arrived = Steady::now();
              }
              return ShownIcon(p.main);
            },
            15000))
      return Fail("hot-plug: the icon did not appear\n" + p.run.Diagnosis());
    arrival.push_back(std::chrono::duration<double, std::milli>(Steady::now() - arrived).count());
    if (!p.run.Unplug(kHeadsetSection) || !WaitUntil([&] { return !ShownIcon(p.main); }, 15000))
      return Fail("hot-plug: the icon did not go");
  }
  EmitResult("hotplug", Of(arrival), Of({500}), "ms");
  WaitUntil([] { return false; }, 1000);
  EmitResources(("after " + std::to_string(cycles) + " plug cycles").c_str(), Measure(process));

  const DWORD idleMs = gQuick ? 5000 : 60000;
  const double before = CpuMs(process);
  const auto start = Steady::now();
  WaitUntil([] { return false; }, idleMs);
  const double used = CpuMs(process) - before;
  Emit("IDLE\t%.0f\t%.1f\t%.3f", MsSince(start), used, 100.0 * used / MsSince(start));
  CloseHandle(process);
}

// For finding where start-up and an Apply spend their time: the program's log lines with the
// time each arrived (through the debugger), from the start to the painted window and through
// one Apply; with that many more definitions in the program folder when asked.
void TraceLog(int definitions) {
  ProgramRun run;
  run.WriteEmulation(kBenchEmulation);
  if (definitions > 0) {
    const auto models = ReadShippedModels(DistDir() / "Dev");
    WriteBenchDefinitions(run.Folder(), UnattachedModels(DistDir(), models), definitions);
  }
  run.SetConfig("appdir", UniqueName("VundroBench-"));
  size_t shown = 0;
  Steady::time_point start;
  auto print = [&] {
    const auto log = run.Log();
    for (; shown < log.size(); ++shown) std::printf("%8.1f  %s\n", MsSince(start), log[shown].c_str());
  };
  start = Steady::now();
  if (!run.Start()) return Fail("trace: the program did not start");
  HWND main = nullptr;
  while (MsSince(start) < 30000 && !Painted(main = run.MainWindow())) {
    print();
    Sleep(2);
  }
  print();
  std::printf("%8.1f  -- window painted\n", MsSince(start));
  start = Steady::now();
  std::printf("%8.1f  -- click on Apply\n", 0.0);
  ClickControl(main, layout::kApply);
  HWND progress = nullptr;
  while (MsSince(start) < 30000 && !(progress = FindProcessWindow(run.ProcessId(), kProgressDialogTitle))) Sleep(1);
  std::printf("%8.1f  -- progress dialog up\n", MsSince(start));
  while (MsSince(start) < 60000 && IsWindow(progress)) {
    print();
    Sleep(2);
  }
  print();
  std::printf("%8.1f  -- progress dialog closed\n", MsSince(start));
  run.Stop();
  std::error_code ignored;
  fs::remove_all(run.AppDataDir(), ignored);
}

int Main(int argc, wchar_t** argv) {
  if (argc >= 2 && std::wstring(argv[1]) == L"--trace") {
    gOut = stdout;
    TraceLog(argc > 2 ? _wtoi(argv[2]) : 0);
    return gFailures ? 1 : 0;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: win_bench <program folder> <empty_dialog.exe> <result file> [--quick]\n");
    return 2;
  }
  const fs::path dist = fs::absolute(argv[1]);
  const fs::path emptyDialog = fs::absolute(argv[2]);
  gOut = _wfopen(argv[3], L"w");
  if (!gOut) return 2;
  gQuick = argc > 4 && std::wstring(argv[4]) == L"--quick";
  const auto models = ReadShippedModels(dist / "Dev");
  if (models.empty()) return 2;
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  Emit("INFO\tcores\t%lu", info.dwNumberOfProcessors);
  Emit("INFO\tmodels\t%zu", models.size());

  BenchScan(models);
  BenchStartup(dist, models, emptyDialog, 0, "startup");
  BenchStartup(dist, models, emptyDialog, gQuick ? 100 : 1000, "startup1000");
  BenchApply(dist);
  BenchResourcesAndHotPlug();
  std::fclose(gOut);
  return gFailures ? 1 : 0;
}

}  // namespace
}  // namespace vundro::bench

int wmain(int argc, wchar_t** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  return vundro::bench::Main(argc, argv);
}
