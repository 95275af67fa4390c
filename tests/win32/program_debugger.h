#pragma once
// The program's log as its debugger sees it: with Debug=1 every entry is a debug string
// starting with "JX  ". Shared by the tests that start the real program.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/win32/wide.h"

namespace vundro::test {

// Runs the debug loop of a process that this thread created with DEBUG_ONLY_THIS_PROCESS,
// until the process ends. Each of the program's log entries goes to keep, without the prefix.
inline void RunProgramDebugLoop(HANDLE process, const std::function<void(std::string)>& keep) {
  for (bool running = true; running;) {
    DEBUG_EVENT event{};
    if (!WaitForDebugEvent(&event, INFINITE)) break;
    DWORD status = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT:
        if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
        break;
      case OUTPUT_DEBUG_STRING_EVENT: {
        const OUTPUT_DEBUG_STRING_INFO& info = event.u.DebugString;
        const size_t unit = info.fUnicode ? 2 : 1;
        std::string bytes(info.nDebugStringLength * unit, '\0');
        SIZE_T read = 0;
        ReadProcessMemory(process, info.lpDebugStringData, bytes.data(), bytes.size(), &read);
        bytes.resize(read);
        std::string line = info.fUnicode
                               ? Narrow(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2))
                               : bytes;
        line.resize(std::min(line.size(), line.find('\0')));
        if (line.rfind("JX  ", 0) == 0) keep(line.substr(4));  // the program's own entries only
        break;
      }
      case EXCEPTION_DEBUG_EVENT:
        if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) status = DBG_EXCEPTION_NOT_HANDLED;
        break;
      case EXIT_PROCESS_DEBUG_EVENT: running = false; break;
      default: break;
    }
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
  }
}

}  // namespace vundro::test
