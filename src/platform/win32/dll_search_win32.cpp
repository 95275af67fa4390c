// Where libraries come from. The statically imported system libraries are known DLLs, which
// Windows takes from the system folder only; the others (hid, wtsapi32, comctl32, gdiplus, comdlg32) are
// delay-loaded (cmake/delay_import.cmake) and loaded here, from the system folder as well.
#include <windows.h>

#include <delayimp.h>

#include <string>

#include "platform/system.h"

namespace {

HMODULE LoadSystemLibrary(const char* name) {
  HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Windows 7 without its library-search update knows no search flags: the full path then.
  if (!module && GetLastError() == ERROR_INVALID_PARAMETER) {
    char dir[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryA(dir, MAX_PATH);
    if (n > 0 && n < MAX_PATH) module = LoadLibraryA((std::string(dir) + "\\" + name).c_str());
  }
  return module;
}

FARPROC WINAPI DelayLoadHook(unsigned notify, PDelayLoadInfo info) {
  if (notify != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
  return reinterpret_cast<FARPROC>(LoadSystemLibrary(info->szDll));
}

}  // namespace

// Asked by the delay-load helper before it loads a library itself (declared extern "C" in
// delayimp.h).
PfnDliHook __pfnDliNotifyHook2 = DelayLoadHook;

namespace vundro {

void LoadLibrariesFromSystemFolderOnly() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto setDirectories = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDirectories) setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Neither the current folder for the libraries the system itself loads by name.
  SetDllDirectoryW(L"");
}

}  // namespace vundro
