/* A library with a system library's name and none of its functions, as a zip unpacked beside
   the program might bring one: the program must never load it. Never shipped. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
