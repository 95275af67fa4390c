/* HMK_Q714LED: lighting of the VH70 headset over HID. */
#ifndef Q714LED_H
#define Q714LED_H

#include <stdint.h>

#if defined(_WIN32) && !defined(Q714LED_STATIC)
#ifdef Q714LED_BUILD
#define Q714_API __declspec(dllexport)
#else
#define Q714_API __declspec(dllimport)
#endif
#else
#define Q714_API
#endif
#ifdef _WIN32
#define Q714_CALL __cdecl
#else
#define Q714_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Number of headsets found (0: none); the first is used by the calls below. */
Q714_API int Q714_CALL FindQ714Device(void);
/* Lighting mode 0 to 4 (0 off, 1 colour cycle, 2 static colour, 4 spectrum); apply 1 to show it at once. */
Q714_API int Q714_CALL SetQ714LedMode(int mode, int apply);
/* Seven colours of three ints (red, green, blue), each an inverted 4-bit intensity 0 to 15. */
Q714_API int Q714_CALL SetQ714LedColor(const int* colors);
/* Brightness 0 to 6, speed 0 to 3, reserved 0. */
Q714_API int Q714_CALL SetQ714LedFeature(int brightness, int speed, int reserved);

/* How the library reaches HID interfaces; the program hands it one (see README.md). */
typedef void(Q714_CALL* Q714PathCallback)(void* each_context, const char* path);
typedef struct Q714HidAccess {
  void* context;
  /* Calls each for the path of every present HID interface. */
  void(Q714_CALL* enumerate)(void* context, Q714PathCallback each, void* each_context);
  /* Opens an interface for reading and writing; 0 when it cannot be opened. */
  uintptr_t(Q714_CALL* open)(void* context, const char* path);
  /* Top-level usage page and usage and the output report length; 0 when unknown. */
  int(Q714_CALL* caps)(void* context, uintptr_t handle, unsigned short* usage_page, unsigned short* usage,
                       int* output_length);
  /* Writes one output report (byte 0 the report ID); 0 on failure. */
  int(Q714_CALL* write)(void* context, uintptr_t handle, const unsigned char* data, unsigned length);
  void(Q714_CALL* close)(void* context, uintptr_t handle);
} Q714HidAccess;

/* Copies the table; null (or a table with a call missing) goes back to the library's own access
   through SetupAPI and the HID class driver (none in the static build). Closes the headset found
   before. Returns 1. */
Q714_API int Q714_CALL SetQ714HidAccess(const Q714HidAccess* access);

/* The headset model, its interface and its reports. */
#define Q714_VID 0x3A2D
#define Q714_PID 0x6018
#define Q714_USAGE_PAGE 0xFF14
#define Q714_USAGE 0x01
#define Q714_REPORT_SIZE 33
#define Q714_MAGIC1 0x51
#define Q714_MAGIC2 0x71
#define Q714_CMD_MODE 0x01
#define Q714_CMD_COLOR 0x02
#define Q714_CMD_FEATURE 0x03
#define Q714_COLOR_COUNT 7

#ifdef __cplusplus
}
#endif

#endif
