// The library side of the headset protocol described in README.md.
#include "q714led.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
}
#endif

namespace {

#if defined(_WIN32) && !defined(Q714LED_STATIC)
// Without a table from the program the library reaches the headset itself, through SetupAPI and
// the HID class driver. Paths travel as UTF-8.
std::string ToUtf8(const wchar_t* text) {
  // The first call counts the bytes including the closing null, so 0 (failure) and 1 (empty text)
  // both give an empty string; the second call writes into a string of size - 1 characters, its
  // null landing on the string's own terminator.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

// The same measure-then-convert pass as ToUtf8, from UTF-8 to UTF-16.
std::wstring FromUtf8(const char* text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (size <= 1) return {};
  std::wstring out(static_cast<size_t>(size - 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), size);
  return out;
}

// Walks the present HID device interfaces through SetupAPI and hands each device path, as UTF-8,
// to the callback; the table context is unused.
void Q714_CALL OwnEnumerate(void*, Q714PathCallback each, void* eachContext) {
  GUID hidGuid;
  HidD_GetHidGuid(&hidGuid);
  HDEVINFO set = SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return;
  SP_DEVICE_INTERFACE_DATA item{};
  item.cbSize = sizeof item;
  for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid, index, &item); ++index) {
    DWORD size = 0;
    // With no buffer this call only reports the size needed; a size below the fixed header leaves
    // no path to read, so the interface is skipped.
    SetupDiGetDeviceInterfaceDetailW(set, &item, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
    std::string buffer(size, '\0');
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    // cbSize must be the fixed structure size, not the size of the whole buffer.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &item, detail, size, nullptr, nullptr)) continue;
    const std::string path = ToUtf8(detail->DevicePath);
    if (!path.empty()) each(eachContext, path.c_str());
  }
  // The enumeration call fails once index passes the last interface, which ends the loop before
  // the set is freed.
  SetupDiDestroyDeviceInfoList(set);
}

uintptr_t Q714_CALL OwnOpen(void*, const char* path) {
  HANDLE h = CreateFileW(FromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  // INVALID_HANDLE_VALUE becomes 0, the table's value for an interface that cannot be opened.
  return h == INVALID_HANDLE_VALUE ? 0 : reinterpret_cast<uintptr_t>(h);
}

int Q714_CALL OwnCaps(void*, uintptr_t handle, unsigned short* usagePage, unsigned short* usage, int* outputLength) {
  PHIDP_PREPARSED_DATA data = nullptr;
  // The preparsed data is freed before the result is checked; the out values are written only on
  // success.
  if (!HidD_GetPreparsedData(reinterpret_cast<HANDLE>(handle), &data)) return 0;
  HIDP_CAPS caps{};
  const bool ok = HidP_GetCaps(data, &caps) == HIDP_STATUS_SUCCESS;
  HidD_FreePreparsedData(data);
  if (!ok) return 0;
  *usagePage = caps.UsagePage;
  *usage = caps.Usage;
  *outputLength = caps.OutputReportByteLength;
  return 1;
}

int Q714_CALL OwnWrite(void*, uintptr_t handle, const unsigned char* data, unsigned length) {
  DWORD written = 0;
  // The handle was opened without overlapped I/O, so this write completes before returning.
  if (!WriteFile(reinterpret_cast<HANDLE>(handle), data, length, &written, nullptr)) return 0;
  // A report without report IDs may count without its byte 0 (Wine's class driver does so).
  return written == length || (length > 0 && data[0] == 0 && written + 1 == length) ? 1 : 0;
}

void Q714_CALL OwnClose(void*, uintptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

// Fields in struct order: no context, then the five calls.
const Q714HidAccess kOwnAccess{nullptr, OwnEnumerate, OwnOpen, OwnCaps, OwnWrite, OwnClose};
constexpr bool kHasOwnAccess = true;
#else
const Q714HidAccess kOwnAccess{};
constexpr bool kHasOwnAccess = false;
#endif

// Guards gAccess, gHaveAccess and gHandle; each exported call takes it, and Visit runs under the
// lock held by FindQ714Device.
std::mutex gMutex;
Q714HidAccess gAccess = kOwnAccess;
bool gHaveAccess = kHasOwnAccess;
// 0 while no headset is open.
uintptr_t gHandle = 0;

// Needs gMutex held; it closes through the current table, so it must run before that table is
// replaced.
void CloseLocked() {
  if (gHandle && gHaveAccess) gAccess.close(gAccess.context, gHandle);
  gHandle = 0;
}

bool ContainsNoCase(const std::string& text, const char* part) {
  std::string a = text, b = part;
  for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return a.find(b) != std::string::npos;
}

// Filled across Visit calls: the path text to look for, the number of matching interfaces, and the
// first one's handle, which stays open.
struct Search {
  std::string pathText;
  int count = 0;
  uintptr_t first = 0;
};

void Q714_CALL Visit(void* each_context, const char* path) {
  auto* search = static_cast<Search*>(each_context);
  if (!path || !ContainsNoCase(path, search->pathText.c_str())) return;
  const uintptr_t handle = gAccess.open(gAccess.context, path);
  if (!handle) return;
  unsigned short page = 0, usage = 0;
  int output = 0;
  // Only the headset's vendor collection matches: usage page 0xFF14, usage 1 and a 33-byte output
  // report; every other opened handle is closed at once.
  const bool match = gAccess.caps(gAccess.context, handle, &page, &usage, &output) && page == Q714_USAGE_PAGE &&
                     usage == Q714_USAGE && output == Q714_REPORT_SIZE;
  if (match) ++search->count;
  if (match && !search->first)
    search->first = handle;
  else
    gAccess.close(gAccess.context, handle);
}

// Sends one report to the headset found; the last byte is the sum of bytes 1 to 31.
int SendLocked(unsigned char command, const unsigned char* payload, size_t length) {
  // The payload starts at byte 4 and byte 32 is the check byte, so at most 33 - 5 = 28 payload
  // bytes fit; byte 0 stays 0 as the report ID.
  if (!gHaveAccess || !gHandle || length > Q714_REPORT_SIZE - 5) return 0;
  unsigned char report[Q714_REPORT_SIZE] = {};
  report[1] = Q714_MAGIC1;
  report[2] = Q714_MAGIC2;
  report[3] = command;
  std::memcpy(report + 4, payload, length);
  unsigned sum = 0;
  // Example: mode 2 with apply 1 sums 0x51 + 0x71 + 0x01 + 2 + 1 = 198, so byte 32 is 0xC6; larger
  // sums keep only their low 8 bits.
  for (int i = 1; i < Q714_REPORT_SIZE - 1; ++i) sum += report[i];
  report[Q714_REPORT_SIZE - 1] = static_cast<unsigned char>(sum);
  return gAccess.write(gAccess.context, gHandle, report, sizeof report) ? 1 : 0;
}

// Both bounds inclusive.
bool InRange(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

extern "C" {

Q714_API int Q714_CALL SetQ714HidAccess(const Q714HidAccess* access) {
  std::lock_guard lock(gMutex);
  // The old handle is closed with the old table before the new one replaces it.
  CloseLocked();
  const bool complete = access && access->enumerate && access->open && access->caps && access->write && access->close;
  // Without a complete table: the library's own way, where it has one.
  gAccess = complete ? *access : kOwnAccess;
  gHaveAccess = complete || kHasOwnAccess;
  return 1;
}

Q714_API int Q714_CALL FindQ714Device(void) {
  std::lock_guard lock(gMutex);
  CloseLocked();
  if (!gHaveAccess) return 0;
  char text[32];
  // The hex digits come out lowercase, e.g. VID_3a2d&PID_6018; ContainsNoCase matches them in any
  // case.
  std::snprintf(text, sizeof text, "VID_%04x&PID_%04x", Q714_VID, Q714_PID);
  Search search;
  search.pathText = text;
  gAccess.enumerate(gAccess.context, Visit, &search);
  gHandle = search.first;
  return search.count;
}

Q714_API int Q714_CALL SetQ714LedMode(int mode, int apply) {
  // Arguments are checked before the lock, and nothing is sent when one is out of range.
  if (!InRange(mode, 0, 4) || !InRange(apply, 0, 1)) return 0;
  const unsigned char payload[] = {static_cast<unsigned char>(mode), static_cast<unsigned char>(apply)};
  std::lock_guard lock(gMutex);
  return SendLocked(Q714_CMD_MODE, payload, sizeof payload);
}

// colors must hold 21 ints; a single value outside 0 to 15 rejects the whole call before anything
// is sent.
Q714_API int Q714_CALL SetQ714LedColor(const int* colors) {
  if (!colors) return 0;
  unsigned char payload[Q714_COLOR_COUNT * 3];
  for (int i = 0; i < Q714_COLOR_COUNT * 3; ++i) {
    if (!InRange(colors[i], 0, 15)) return 0;
    payload[i] = static_cast<unsigned char>(colors[i]);
  }
  std::lock_guard lock(gMutex);
  return SendLocked(Q714_CMD_COLOR, payload, sizeof payload);
}

Q714_API int Q714_CALL SetQ714LedFeature(int brightness, int speed, int reserved) {
  // reserved must be 0 and is sent as the third payload byte, always 0.
  if (!InRange(brightness, 0, 6) || !InRange(speed, 0, 3) || reserved != 0) return 0;
  const unsigned char payload[] = {static_cast<unsigned char>(brightness), static_cast<unsigned char>(speed), 0};
  std::lock_guard lock(gMutex);
  return SendLocked(Q714_CMD_FEATURE, payload, sizeof payload);
}

}  // extern "C"
