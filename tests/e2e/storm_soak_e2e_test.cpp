// The real program under a plug storm (devices of seven families plugged and unplugged a
// hundred times within ten seconds while applies run) and a soak (many applies and plug
// cycles), after which its handles, GDI and USER objects and private bytes are back at their
// level after start-up. VUNDRO_STORM_EVENTS, VUNDRO_SOAK_APPLIES and VUNDRO_SOAK_CYCLES set the
// sizes (scripts/soak runs the long form).
#include <windows.h>

#include <gtest/gtest.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_harness.h"
#include "e2e/family_expectations.h"

namespace vundro::e2e {
namespace {

int Setting(const char* name, int def) {
  const char* text = std::getenv(name);
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : def;
}

constexpr const char* kSections[] = {"Device1", "Device2", "Device3", "Device4", "Device5", "Device6", "Device7"};
constexpr const char* kDefinitions[] = {"ms/VM200/VM200.ini", "ms/VW500/VW500.ini",  "ms/QRNM2207/QRNM2207.ini",
                                        "kb/VK61/VK61.ini",   "fan/VF120/VF120.ini", "headset/VH70/VH70.ini",
                                        "kb/VK100/VK100.ini"};
constexpr int kDevices = 7;

// Closes what a storm may raise: the worker's failure box (a device gone in the middle of its
// write) and the window's note that the selected device is gone.
int DismissBoxes(ProgramRun& run) {
  int closed = 0;
  for (const wchar_t* title : {L"Error", kMessageDialogTitle})
    if (FindProcessWindow(run.ProcessId(), title) && run.AnswerMessage(title, L"OK", nullptr, 500)) ++closed;
  return closed;
}

TEST(StormE2eTest, PlugStormWhileApplyingLeavesTheRowRightAndTheNextApplyWritesThePresentDevices) {
  const int events = Setting("VUNDRO_STORM_EVENTS", 20);
  // A random walk over the seven devices, one event every 100 ms (a hundred in ten seconds);
  // never fewer than two plugged in (the last shown device going would end the program).
  std::vector<bool> plugged(kDevices, true);
  plugged[6] = false;
  std::string file;
  for (int d = 0; d < kDevices; ++d)
    file += std::string("[") + kSections[d] + "]\nDefinition=Dev\\" + kDefinitions[d] + "\n" +
            (d == 6 ? "Plugged=0\n" : "");
  file += "[Events]\n";
  uint32_t seed = 12345;
  constexpr int spacingMs = 100;
  for (int e = 0; e < events; ++e) {
    int d;
    do {
      seed = seed * 1103515245u + 12345u;
      d = static_cast<int>((seed >> 16) % kDevices);
    } while (plugged[d] && std::count(plugged.begin(), plugged.end(), true) <= 2);
    plugged[d] = !plugged[d];
    file += "E" + std::to_string(e) + "=" + std::to_string(2000 + e * spacingMs) + ", " +
            (plugged[d] ? "plug, " : "unplug, ") + kSections[d] + "\n";
  }

  ProgramRun run;
  ASSERT_TRUE(run.RemoveFromProgram("Dev/kb/VK80"));
  run.WriteEmulation(file);
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.AnswerMessage(kMessageDialogTitle, L"OK")) << run.Diagnosis();  // six pages at start
  HWND main = run.WaitForWindow();
  ASSERT_NE(main, nullptr) << run.Diagnosis();

  // Applies, one after the other, until every event has run.
  const auto eventsRun = [&] {
    const auto log = run.Log();
    return static_cast<int>(std::count_if(log.begin(), log.end(), [](const std::string& l) {
      return l.rfind("Emulation: plug ", 0) == 0 || l.rfind("Emulation: unplug ", 0) == 0;
    }));
  };
  int applies = 0, boxes = 0;
  const DWORD start = GetTickCount();
  while (eventsRun() < events && GetTickCount() - start < static_cast<DWORD>(60000 + events * spacingMs)) {
    ASSERT_TRUE(run.Running()) << run.Diagnosis();
    boxes += DismissBoxes(run);
    if (!FindProcessWindow(run.ProcessId(), kProgressDialogTitle) && ClickControl(main, layout::kApply)) ++applies;
    Sleep(100);
  }
  ASSERT_EQ(eventsRun(), events) << run.Diagnosis();
  // Wait until the window has handled every arrival and removal, and the last apply has ended.
  // The arrivals' pauses run on its timer, so it answers meanwhile.
  const auto handled = [&] {
    const auto log = run.Log();
    return static_cast<int>(std::count_if(log.begin(), log.end(),
                                          [](const std::string& l) { return l == "Device IN" || l == "Device OUT"; }));
  };
  // A failure box comes a moment after its progress dialog has gone, and a box left open keeps
  // the window from taking the next click: quiet means none of them for a second and a half.
  const DWORD stormEnd = GetTickCount();
  DWORD drainMs = 0, quietSince = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        boxes += DismissBoxes(run);
        const bool quiet = handled() == events && !FindProcessWindow(run.ProcessId(), kProgressDialogTitle) &&
                           !FindProcessWindow(run.ProcessId(), L"Error") &&
                           !FindProcessWindow(run.ProcessId(), kMessageDialogTitle) && IsWindowEnabled(main);
        if (!quiet) {
          quietSince = 0;
          return false;
        }
        if (quietSince == 0) {
          quietSince = GetTickCount();
          drainMs = quietSince - stormEnd;
        }
        return GetTickCount() - quietSince >= 1500;
      },
      static_cast<DWORD>(events) * 5000 + 3 * kTimeoutMs))
      << handled() << " of " << events << " events handled\n"
      << run.Diagnosis();
  ASSERT_TRUE(run.Running());
  ASSERT_TRUE(Responds(main));
  std::printf("[ storm: %d events, %d applies started, %d boxes closed, the window busy %lu ms after the last ]\n",
              events, applies, boxes, static_cast<unsigned long>(drainMs));
  RecordProperty("storm_events", events);

  // The row shows exactly the devices plugged in.
  std::set<std::wstring> expected;
  std::vector<DefinitionFile> present;
  for (int d = 0; d < kDevices; ++d) {
    if (!plugged[d]) continue;
    present.emplace_back(run.Folder() / "Dev" / kDefinitions[d]);
    const std::string name = present.back().Name();
    expected.insert(std::wstring(name.begin(), name.end()));
  }
  std::set<std::wstring> shown;
  EXPECT_TRUE(WaitUntil([&] {
    shown.clear();
    for (const DeviceIcon& icon : DeviceIcons(main)) shown.insert(icon.name);
    return shown == expected;
  })) << run.Diagnosis();

  // One more apply writes every present device, each once, with no failure.
  const auto overs = [&] {
    const auto log = run.Log();
    return std::count(log.begin(), log.end(), std::string("Apply Over"));
  };
  ASSERT_TRUE(ChooseMode(run, main, 1));
  ASSERT_TRUE(ClickControl(main, layout::SwatchCentre(4)));
  ASSERT_TRUE(WaitUntil([&] { return SelectionBarUnder(main, 4); }));
  const SharedChoice choice{1, 1, 2, layout::kSwatchColours[4]};
  const auto before = overs();
  ASSERT_TRUE(PressAndWaitForProgress(run, main, layout::kApply)) << run.Diagnosis();
  EXPECT_EQ(overs() - before, static_cast<long long>(present.size()));
  EXPECT_EQ(FindProcessWindow(run.ProcessId(), L"Error"), nullptr);
  std::string problems;
  WaitUntil([&] {
    problems.clear();
    for (const DefinitionFile& d : present) problems += Mismatch(ExpectedAfterApply(d, choice), run.State());
    return problems.empty();
  });
  EXPECT_EQ(problems, "") << run.State();
}

struct Resources {
  DWORD handles = 0, gdi = 0, user = 0;
  SIZE_T privateBytes = 0;
};

// What Windows reports of the process. Under Wine GetGuiResources is not implemented (0, error
// 120) and GetProcessHandleCount and the private bytes of GetProcessMemoryInfo come back as 0,
// so there the handles are counted in the system's handle table and the private bytes are the
// anonymous resident memory of the program's Unix process.
struct SystemHandle {
  ULONG processId;
  UCHAR objectType, flags;
  USHORT handle;
  PVOID object;
  ACCESS_MASK access;
};
struct SystemHandles {
  ULONG count;
  SystemHandle handles[1];
};

DWORD HandlesInTable(DWORD processId) {
  using QueryFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  const auto query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return 0;
  std::vector<char> buffer(1 << 20);
  ULONG needed = 0;
  constexpr ULONG kSystemHandleInformation = 16;
  while (query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed) != 0) {
    if (buffer.size() >= (64u << 20)) return 0;
    buffer.resize(buffer.size() * 2);
  }
  const auto* table = reinterpret_cast<const SystemHandles*>(buffer.data());
  DWORD n = 0;
  for (ULONG i = 0; i < table->count; ++i)
    if (table->handles[i].processId == processId) ++n;
  return n;
}

// RssAnon of the Unix process whose command line names the run's folder (Wine only).
SIZE_T AnonymousResident(const fs::path& runFolder) {
  std::error_code error;
  const std::string folder = runFolder.filename().string();
  for (const auto& entry : fs::directory_iterator("Z:\\proc", error)) {
    const std::string pid = entry.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string cmdline = ReadShared(entry.path() / "cmdline");
    if (cmdline.find(folder) == std::string::npos || cmdline.find("VundroSync.exe") == std::string::npos) continue;
    const std::string status = ReadShared(entry.path() / "status");
    const size_t at = status.find("RssAnon:");
    if (at != std::string::npos) return static_cast<SIZE_T>(std::strtoull(status.c_str() + at + 8, nullptr, 10)) * 1024;
  }
  return 0;
}

Resources Measure(const ProgramRun& run) {
  Resources r;
  HANDLE process = run.Process();
  if (!GetProcessHandleCount(process, &r.handles) || r.handles == 0) r.handles = HandlesInTable(run.ProcessId());
  r.gdi = GetGuiResources(process, GR_GDIOBJECTS);
  r.user = GetGuiResources(process, GR_USEROBJECTS);
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  if (K32GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory))
    r.privateBytes = memory.PrivateUsage;
  if (r.privateBytes == 0) r.privateBytes = AnonymousResident(run.Folder());
  return r;
}

std::string Describe(const Resources& r) {
  return "handles " + std::to_string(r.handles) + ", GDI objects " + std::to_string(r.gdi) + ", USER objects " +
         std::to_string(r.user) + ", private bytes " + std::to_string(r.privateBytes);
}

TEST(SoakE2eTest, AppliesAndPlugCyclesLeaveNoHandlesObjectsOrMemoryBehind) {
  const int applies = Setting("VUNDRO_SOAK_APPLIES", 12);
  const int cycles = Setting("VUNDRO_SOAK_CYCLES", 8);
  ProgramRun run;
  run.WriteEmulation(
      "[Device1]\nDefinition=Dev\\ms\\VM200\\VM200.ini\n"
      "[Device2]\nDefinition=Dev\\ms\\QRNM2207\\QRNM2207.ini\n"
      "[Device3]\nDefinition=Dev\\fan\\VF120\\VF120.ini\n"
      "[Device4]\nDefinition=Dev\\kb\\VK61\\VK61.ini\n");
  ASSERT_TRUE(run.Start());
  HWND main = run.WaitForWindow();
  ASSERT_NE(main, nullptr) << run.Diagnosis();
  const auto iconCount = [&] { return DeviceIcons(main).size(); };
  ASSERT_TRUE(WaitUntil([&] { return iconCount() == 5; })) << iconCount();  // and the JX keyboard
  const auto cycle = [&] {
    return run.Unplug("Device4") && WaitUntil([&] { return iconCount() == 4; }) && run.Plug("Device4") &&
           WaitUntil([&] { return iconCount() == 5; });
  };
  // Once each first: what is made on first use (images, the dialog's resources) is not a leak.
  ASSERT_TRUE(PressAndWaitForProgress(run, main, layout::kApply)) << run.Diagnosis();
  ASSERT_TRUE(cycle()) << run.Diagnosis();
  Sleep(500);
  const Resources start = Measure(run);

  int done = 0, plugged = 0;
  for (int i = 0; i < applies; ++i) {
    ASSERT_TRUE(PressAndWaitForProgress(run, main, layout::kApply)) << run.Diagnosis();
    ++done;
    // Plug cycles spread over the applies.
    while (plugged < cycles && plugged * applies < cycles * (i + 1)) {
      ASSERT_TRUE(cycle()) << run.Diagnosis();
      ++plugged;
    }
  }
  while (plugged < cycles) {
    ASSERT_TRUE(cycle()) << run.Diagnosis();
    ++plugged;
  }
  Sleep(500);
  const Resources end = Measure(run);
  std::printf("[ soak: %d applies, %d plug cycles; after start-up: %s; at the end: %s ]\n", done, plugged,
              Describe(start).c_str(), Describe(end).c_str());
  EXPECT_EQ(FindProcessWindow(run.ProcessId(), L"Error"), nullptr);
  // Small tolerances: a few handles of threads ending late, a heap that keeps some pages.
  EXPECT_LE(end.handles, start.handles + 8) << Describe(start) << " -> " << Describe(end);
  EXPECT_LE(end.gdi, start.gdi + 4);
  EXPECT_LE(end.user, start.user + 4);
  EXPECT_LE(end.privateBytes, start.privateBytes + 4u * 1024 * 1024);
  // Nothing measured at all would make the checks above empty.
  EXPECT_GT(start.handles, 0u);
  EXPECT_GT(start.privateBytes, 0u);
}

}  // namespace
}  // namespace vundro::e2e
