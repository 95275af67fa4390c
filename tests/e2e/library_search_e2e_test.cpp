// System libraries come from the system folder only: files named like them beside the program
// are never loaded, and the program starts and applies as always.
#include <windows.h>
#include <gtest/gtest.h>

// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "e2e/e2e_harness.h"

namespace vundro::e2e {
namespace {

// The libraries the program uses that are no known DLL; the build's stand-in (no functions)
// is put beside the program under each name.
constexpr const wchar_t* kPlanted[] = {L"hid.dll", L"WTSAPI32.dll", L"COMCTL32.DLL", L"gdiplus.dll"};

std::wstring Lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
  return text;
}

// The paths of the modules the process has loaded.
std::vector<std::wstring> LoadedModules(DWORD processId) {
  std::vector<std::wstring> paths;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
  if (snapshot == INVALID_HANDLE_VALUE) return paths;
  MODULEENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry))
    paths.push_back(entry.szExePath);
  CloseHandle(snapshot);
  return paths;
}

TEST(LibrarySearchE2eTest, LibrariesNamedLikeSystemOnesBesideTheProgramAreNotLoaded) {
  ProgramRun run;
  run.WriteEmulation("[Device1]\nDefinition=Dev\\kb\\VK61\\VK61.ini\n");
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  const fs::path planted = fs::path(exe).parent_path() / "planted" / "planted_library.dll";
  for (const wchar_t* name : kPlanted) ASSERT_TRUE(fs::copy_file(planted, run.Folder() / name)) << planted;
  ASSERT_TRUE(run.Start());
  HWND window = run.WaitForWindow();
  ASSERT_NE(window, nullptr) << run.Diagnosis();
  ASSERT_TRUE(PressAndWaitForProgress(run, window, layout::kApply)) << run.Diagnosis();
  EXPECT_TRUE(run.WaitForState("Vundro Strike VK61")) << run.Diagnosis();

  const std::wstring folder = Lower(fs::weakly_canonical(run.Folder()).wstring());
  std::vector<std::wstring> fromFolder;
  for (const std::wstring& path : LoadedModules(run.ProcessId())) {
    const std::wstring lower = Lower(path);
    if (lower.rfind(folder, 0) == 0) fromFolder.push_back(fs::path(lower).filename().wstring());
  }
  std::sort(fromFolder.begin(), fromFolder.end());
  EXPECT_EQ(fromFolder, (std::vector<std::wstring>{L"hmk_q714led.dll", L"vundrosync.exe"}));
  run.Stop();
  EXPECT_NE(run.ExitCode(), 99u) << "had to be ended by force";
}

}  // namespace
}  // namespace vundro::e2e
