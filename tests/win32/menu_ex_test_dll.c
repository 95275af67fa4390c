/* A stand-in for the optional menu library, for tests only: it exports the entry points the
   program looks up and appends one line per call to MenuEx-calls.txt beside itself. Built
   without CreateMenuEx when MENUEX_PARTIAL is defined. */
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

static wchar_t gCallsPath[MAX_PATH];

static void Record(const char* line) {
  FILE* f = _wfopen(gCallsPath, L"ab");
  if (!f) return;
  fprintf(f, "%s\n", line);
  fclose(f);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    DWORD n = GetModuleFileNameW(instance, gCallsPath, MAX_PATH);
    while (n > 0 && gCallsPath[n - 1] != L'\\' && gCallsPath[n - 1] != L'/') --n;
    gCallsPath[n] = L'\0';
    wcsncat(gCallsPath, L"MenuEx-calls.txt", MAX_PATH - 1 - n);
  }
  return TRUE;
}

__declspec(dllexport) int WINAPI DllPreTranslateMessage(void) {
  Record("DllPreTranslateMessage");
  return 0;
}

#ifndef MENUEX_PARTIAL
__declspec(dllexport) int WINAPI CreateMenuEx(void) {
  Record("CreateMenuEx");
  return 0;
}
#endif

__declspec(dllexport) int WINAPI DestroyMenuEx(void) {
  Record("DestroyMenuEx");
  return 0;
}

__declspec(dllexport) int WINAPI SetGdiInit(void) {
  Record("SetGdiInit");
  return 0;
}

__declspec(dllexport) int WINAPI SetMenuAlign(int align) {
  char line[32];
  snprintf(line, sizeof line, "SetMenuAlign %d", align);
  Record(line);
  return 0;
}
