// demo_driver: the headless half of scripts/run. Starts VundroSync.exe in demo mode, waits for
// the device the demo plugs in after the start, presses Apply once, waits for the progress
// dialog to come and go, saves a screenshot of the main window and prints the emulated
// devices' state. Messages the program shows are printed and answered. The Apply button's
// caption is printed too: it shows which language the program started in.
//
//   demo_driver <program folder> <emulation file> <screenshot.png> [--system-hid]
//
// With --system-hid the program starts without --emulate: the file's devices are installed as
// HID devices of the system by the virtual HID host (scripts/run --system-hid starts it).
//
// Exit status 0 when the window came up without any message and the screenshot was written;
// the program is always ended.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_harness.h"
#include "platform/win32/wide.h"

namespace {

using namespace vundro;
using namespace vundro::e2e;

// The Apply button's client rectangle in the main window (308,488 to 483,514).
constexpr int kApplyX = (308 + 483) / 2;
constexpr int kApplyY = (488 + 514) / 2;
constexpr DWORD kStartTimeoutMs = 30000;
constexpr DWORD kApplyTimeoutMs = 60000;
// Without the progress dialog by then, the button started no apply.
constexpr DWORD kProgressAppearMs = 5000;
// The demo shows six devices once its delayed one has arrived.
constexpr size_t kDemoDevices = 6;
constexpr DWORD kArrivalTimeoutMs = 20000;

// Title= of section OPT in cfg.ini: the main window's title.
std::wstring ConfiguredTitle(const fs::path& dist) {
  wchar_t title[256] = {};
  GetPrivateProfileStringW(L"OPT", L"Title", L"Vundro Sync", title, 256, (dist / "cfg.ini").c_str());
  return title;
}

// Closes every message the program shows (the skinned one and system boxes) with its OK
// button, printing each; true when there was one.
bool AnswerMessages(DWORD pid) {
  bool answered = false;
  for (const wchar_t* title : {kMessageDialogTitle, L"Warning", L"Error", L"Information"}) {
    HWND box = FindProcessWindow(pid, title);
    if (!box) continue;
    const std::wstring text = StaticTexts(box);
    std::printf("Message \"%s\"%s%s answered\n", Narrow(title).c_str(), text.empty() ? "" : ": ", Narrow(text).c_str());
    HWND ok = FindChildByText(box, L"OK");
    if (!ok || !ClickChild(ok)) PostMessageW(box, WM_CLOSE, 0, 0);
    WaitUntil([&] { return !IsWindow(box); }, 3000);
    answered = true;
  }
  return answered;
}

// Set once any message was answered: the demo must start without one.
bool gMessageShown = false;

bool Alive(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

// Waits for the condition while answering messages; false on time-out or when the program ended.
bool WaitAnswering(DWORD pid, HANDLE process, const std::function<bool()>& condition, DWORD timeoutMs) {
  return WaitUntil(
             [&] {
               if (AnswerMessages(pid)) gMessageShown = true;
               return condition() || !Alive(process);
             },
             timeoutMs) &&
         Alive(process);
}

void EndProgram(HANDLE process, HWND main) {
  if (main && IsWindow(main)) PostMessageW(main, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process, 8000) != WAIT_OBJECT_0) {
    std::printf("The program did not end by itself: ending it\n");
    TerminateProcess(process, 99);
    WaitForSingleObject(process, 5000);
  }
}

int Run(const fs::path& dist, const fs::path& emulation, const fs::path& screenshot, bool systemHid) {
  std::wstring command = L"\"" + (dist / "VundroSync.exe").wstring() + L"\"";
  if (!systemHid) command += L" --emulate \"" + emulation.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, dist.c_str(), &startup, &info)) {
    std::printf("VundroSync.exe could not be started: error %lu\n", GetLastError());
    return 1;
  }
  CloseHandle(info.hThread);
  const DWORD pid = info.dwProcessId;
  const std::wstring title = ConfiguredTitle(dist);

  HWND main = nullptr;
  if (!WaitAnswering(
          pid, info.hProcess, [&] { return (main = FindProcessWindow(pid, title)) != nullptr; }, kStartTimeoutMs)) {
    std::printf("The main window did not appear\n");
    EndProgram(info.hProcess, nullptr);
    CloseHandle(info.hProcess);
    return 1;
  }
  std::printf("Main window up\n");

  // The device the demo plugs in a few seconds after the start, then the row painted.
  size_t shown = 0;
  if (WaitAnswering(
          pid, info.hProcess, [&] { return (shown = DeviceIcons(main).size()) >= kDemoDevices; }, kArrivalTimeoutMs))
    std::printf("%zu devices shown\n", shown);
  else
    std::printf("Only %zu devices shown after %lu s\n", shown, kArrivalTimeoutMs / 1000);
  WaitAnswering(
      pid, info.hProcess, [] { return false; }, 1000);
  if (HWND apply = ChildWindowFromPointEx(main, POINT{kApplyX, kApplyY}, CWP_SKIPINVISIBLE); apply && apply != main)
    std::printf("Apply button: %s\n", Narrow(WindowText(apply)).c_str());
  ClickAt(main, kApplyX, kApplyY);
  HWND progress = nullptr;
  if (WaitAnswering(
          pid, info.hProcess, [&] { return (progress = FindProcessWindow(pid, kProgressDialogTitle)) != nullptr; },
          kProgressAppearMs)) {
    std::printf("Apply started\n");
    if (WaitAnswering(
            pid, info.hProcess, [&] { return !IsWindow(progress); }, kApplyTimeoutMs))
      std::printf("Apply finished\n");
    else
      std::printf("The progress dialog did not go away in %lu s\n", kApplyTimeoutMs / 1000);
  } else {
    std::printf("The Apply button started no apply (no progress dialog)\n");
  }
  // The window repaints once the progress dialog is gone.
  WaitAnswering(
      pid, info.hProcess, [] { return false; }, 500);

  int status = 0;
  if (gMessageShown) {
    std::printf("The program showed a message; the demo starts without one\n");
    status = 1;
  }
  const Screenshot shot = Screenshot::Of(main);
  if (shot.DistinctColours() > 1 && shot.SavePng(screenshot)) {
    std::printf("Screenshot: %s (%d x %d)\n", Narrow(screenshot.wstring()).c_str(), shot.width, shot.height);
  } else {
    std::printf("The screenshot could not be taken\n");
    status = 1;
  }
  EndProgram(info.hProcess, main);
  CloseHandle(info.hProcess);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const bool systemHid = argc == 5 && std::string(argv[4]) == "--system-hid";
  if (argc != 4 && !systemHid) {
    std::fprintf(stderr, "usage: demo_driver <program folder> <emulation file> <screenshot.png> [--system-hid]\n");
    return 2;
  }
  setvbuf(stdout, nullptr, _IONBF, 0);
  return Run(fs::absolute(argv[1]), fs::absolute(argv[2]), fs::absolute(argv[3]), systemHid);
}
