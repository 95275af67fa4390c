// The library's delay-loaded system libraries (hid.dll) come from the system folder only: a file
// of that name in the program's folder is not taken.
#include <windows.h>

#include <delayimp.h>

#include <string>

namespace {

FARPROC WINAPI LoadFromSystemFolder(unsigned notify, PDelayLoadInfo info) {
  if (notify != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
  HMODULE module = LoadLibraryExA(info->szDll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Windows 7 without its library-search update knows no search flags: the full path then.
  if (!module && GetLastError() == ERROR_INVALID_PARAMETER) {
    char dir[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryA(dir, MAX_PATH);
    if (n > 0 && n < MAX_PATH) module = LoadLibraryA((std::string(dir) + "\\" + info->szDll).c_str());
  }
  return reinterpret_cast<FARPROC>(module);
}

}  // namespace

PfnDliHook __pfnDliNotifyHook2 = LoadFromSystemFolder;
