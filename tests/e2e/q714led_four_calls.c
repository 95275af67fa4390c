/* A headset LED library with only the four lighting calls, for tests only: it answers that one
   headset is there and takes every call. Never shipped. */
#include <windows.h>

__declspec(dllexport) int __cdecl FindQ714Device(void) { return 1; }

__declspec(dllexport) int __cdecl SetQ714LedMode(int mode, int apply) { return mode >= 0 && mode <= 4 && apply >= 0; }

__declspec(dllexport) int __cdecl SetQ714LedColor(const int* colors) { return colors != NULL; }

__declspec(dllexport) int __cdecl SetQ714LedFeature(int brightness, int speed, int reserved) {
  return brightness >= 0 && speed >= 0 && reserved == 0;
}
