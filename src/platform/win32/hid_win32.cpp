// HID access over SetupAPI and the HID class driver.
#include <windows.h>
// clang-format off
#include <setupapi.h>
// The HID headers of mingw-w64 declare C functions without saying so.
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}
// clang-format on

#include <algorithm>
#include <cwchar>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/hid_system.h"
#include "platform/win32/wide.h"

namespace vundro {
namespace {

HANDLE ToHandle(uintptr_t value) { return reinterpret_cast<HANDLE>(value); }
uintptr_t FromHandle(HANDLE handle) { return reinterpret_cast<uintptr_t>(handle); }

// A report call that the device does not finish within this time is cancelled rather than left
// hanging (the class driver itself waits for as long as the bus does).
constexpr DWORD kReportTimeoutMs = 2000;
// The documented codes (hidclass.h); the same for overlapped calls as HidD_SetFeature and
// HidD_GetFeature use.
constexpr DWORD kIoctlSetFeature = CTL_CODE(FILE_DEVICE_KEYBOARD, 100, METHOD_IN_DIRECT, FILE_ANY_ACCESS);
constexpr DWORD kIoctlGetFeature = CTL_CODE(FILE_DEVICE_KEYBOARD, 100, METHOD_OUT_DIRECT, FILE_ANY_ACCESS);

// One report call with its own copy of the report, run on a thread of its own: a driver may
// keep even an overlapped call from returning (Wine's class driver does until the device
// answers), and only a caller that does not make the call itself can give up after the time-out.
// The record lives as long as either side needs it.
enum class CallKind { kWrite, kSetFeature, kGetFeature };

struct ReportCall {
  HANDLE handle = nullptr;
  CallKind kind = CallKind::kWrite;
  std::vector<uint8_t> report;
  OVERLAPPED ov{};
  HANDLE ended = nullptr;  // set once the call is over, whatever its outcome
  BOOL ok = FALSE;
  DWORD error = 0;
  std::mutex lock;
  bool over = false;
  uint64_t stuckToken = 0;  // given when the caller gave up
  ~ReportCall() {
    if (ov.hEvent) CloseHandle(ov.hEvent);
    if (ended) CloseHandle(ended);
  }
};

// Never destroyed: a thread waiting for a stuck call may outlive the program's own end.
StuckCalls& Stuck() {
  static auto* stuck = new StuckCalls;
  return *stuck;
}

void RunReportCall(ReportCall& call) {
  const DWORD size = static_cast<DWORD>(call.report.size());
  DWORD done = 0;
  BOOL ok = FALSE;
  switch (call.kind) {
    case CallKind::kWrite: ok = WriteFile(call.handle, call.report.data(), size, &done, &call.ov); break;
    case CallKind::kSetFeature:
      ok = DeviceIoControl(call.handle, kIoctlSetFeature, call.report.data(), size, nullptr, 0, &done, &call.ov);
      break;
    case CallKind::kGetFeature:
      ok = DeviceIoControl(call.handle, kIoctlGetFeature, nullptr, 0, call.report.data(), size, &done, &call.ov);
      break;
  }
  // A handle opened without the overlapped flag has returned by now; one with it ends here.
  if (!ok && GetLastError() == ERROR_IO_PENDING) ok = GetOverlappedResult(call.handle, &call.ov, &done, TRUE);
  call.ok = ok;
  call.error = ok ? 0 : GetLastError();
}

// Runs the call with the report at data; the answer of a feature read goes to answer.
bool TimedReportCall(HANDLE handle, CallKind kind, const uint8_t* data, size_t length, uint8_t* answer = nullptr) {
  if (!Stuck().Free(FromHandle(handle))) {
    // The device has not yet ended the call that timed out: it is not answering.
    SetLastError(ERROR_SEM_TIMEOUT);
    return false;
  }
  auto call = std::make_shared<ReportCall>();
  call->handle = handle;
  call->kind = kind;
  call->report.assign(data, data + length);
  call->ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  call->ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!call->ov.hEvent || !call->ended) return false;
  std::thread worker([call] {
    RunReportCall(*call);
    uint64_t token = 0;
    {
      std::lock_guard lock(call->lock);
      call->over = true;
      token = call->stuckToken;
    }
    if (token) Stuck().Ended(FromHandle(call->handle), token);
    SetEvent(call->ended);
  });
  if (WaitForSingleObject(call->ended, kReportTimeoutMs) != WAIT_OBJECT_0) {
    std::unique_lock lock(call->lock);
    if (!call->over) {
      // Given up: the handle takes no further call until this one ends, so one waiting thread
      // at most per handle, however long the driver takes.
      call->stuckToken = Stuck().TimedOut(FromHandle(handle));
      lock.unlock();
      CancelIoEx(handle, &call->ov);
      worker.detach();
      SetLastError(ERROR_SEM_TIMEOUT);
      return false;
    }
  }
  worker.join();
  if (call->ok && answer) std::copy(call->report.begin(), call->report.end(), answer);
  SetLastError(call->error);
  return call->ok != FALSE;
}

class Win32InterfaceSet : public HidInterfaceSet {
 public:
  Win32InterfaceSet(HDEVINFO set, const GUID& guid) : set_(set), guid_(guid) {}
  ~Win32InterfaceSet() override { SetupDiDestroyDeviceInfoList(set_); }

  HidEnumResult GetInterfacePath(uint32_t index, std::string* path) override {
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    if (!SetupDiEnumDeviceInterfaces(set_, nullptr, &guid_, index, &data)) return HidEnumResult::kNoMore;
    DWORD required = 0;
    SetupDiGetDeviceInterfaceDetailW(set_, &data, nullptr, 0, &required, nullptr);
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) || required > 64 * 1024)
      return HidEnumResult::kDetailFailed;
    // DWORD elements keep the record aligned for its size field.
    std::vector<DWORD> storage((required + sizeof(DWORD) - 1) / sizeof(DWORD) + 1, 0);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set_, &data, detail, required, nullptr, nullptr))
      return HidEnumResult::kDetailFailed;
    const size_t maxChars = (required - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(WCHAR);
    *path = Narrow(std::wstring_view(detail->DevicePath, wcsnlen(detail->DevicePath, maxChars)));
    return HidEnumResult::kOk;
  }

 private:
  HDEVINFO set_;
  GUID guid_;
};

class Win32HidSystem : public HidSystem {
 public:
  std::unique_ptr<HidInterfaceSet> OpenInterfaceSet() override {
    GUID guid;
    HidD_GetHidGuid(&guid);
    HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32InterfaceSet>(set, guid);
  }

  HidHandle Open(const std::string& path, uint32_t desiredAccess, uint32_t flagsAndAttributes) override {
    HANDLE h = CreateFileW(Widen(path).c_str(), desiredAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, flagsAndAttributes, nullptr);
    return h == INVALID_HANDLE_VALUE ? 0 : FromHandle(h);
  }

  void Close(HidHandle handle) override {
    if (!handle) return;
    Stuck().Closed(handle);
    CloseHandle(ToHandle(handle));
  }

  bool GetCaps(HidHandle handle, HidCaps* caps) override {
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!HidD_GetPreparsedData(ToHandle(handle), &preparsed)) return false;
    HIDP_CAPS c{};
    const bool ok = HidP_GetCaps(preparsed, &c) == HIDP_STATUS_SUCCESS;
    HidD_FreePreparsedData(preparsed);
    if (!ok) {
      SetLastError(ERROR_GEN_FAILURE);
      return false;
    }
    caps->usagePage = c.UsagePage;
    caps->usage = c.Usage;
    caps->inputLength = c.InputReportByteLength;
    caps->outputLength = c.OutputReportByteLength;
    caps->featureLength = c.FeatureReportByteLength;
    return true;
  }

  bool GetProductString(HidHandle handle, size_t bufferBytes, std::string* product) override {
    std::vector<WCHAR> buffer(bufferBytes / sizeof(WCHAR) + 1, 0);
    if (!HidD_GetProductString(ToHandle(handle), buffer.data(), static_cast<ULONG>(bufferBytes))) return false;
    *product = Narrow(std::wstring_view(buffer.data(), wcsnlen(buffer.data(), bufferBytes / sizeof(WCHAR))));
    return true;
  }

  bool SetFeature(HidHandle handle, const uint8_t* data, size_t length) override {
    return TimedReportCall(ToHandle(handle), CallKind::kSetFeature, data, length);
  }

  bool GetFeature(HidHandle handle, uint8_t* data, size_t length) override {
    return TimedReportCall(ToHandle(handle), CallKind::kGetFeature, data, length, data);
  }

  // Works on handles opened with and without the overlapped flag.
  bool Write(HidHandle handle, const uint8_t* data, size_t length) override {
    return TimedReportCall(ToHandle(handle), CallKind::kWrite, data, length);
  }

  HidReadResult ReadReport(HidHandle handle, uint8_t* buffer, size_t length, HidEvent readEvent, HidEvent stopEvent,
                           uint32_t* bytesRead) override {
    *bytesRead = 0;
    HANDLE h = ToHandle(handle);
    HANDLE ownEvent = nullptr;
    OVERLAPPED ov{};
    ov.hEvent = readEvent ? ToHandle(readEvent) : (ownEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!ov.hEvent) return HidReadResult::kFailed;
    HidReadResult result;
    DWORD n = 0;
    if (ReadFile(h, buffer, static_cast<DWORD>(length), &n, &ov)) {
      result = HidReadResult::kCompletedAtOnce;
    } else if (GetLastError() != ERROR_IO_PENDING) {
      result = HidReadResult::kFailed;
    } else {
      HANDLE waitFor[2] = {ov.hEvent, ToHandle(stopEvent)};
      const DWORD w = WaitForMultipleObjects(stopEvent ? 2 : 1, waitFor, FALSE, INFINITE);
      if (w == WAIT_OBJECT_0) {
        result = GetOverlappedResult(h, &ov, &n, FALSE) ? HidReadResult::kCompleted : HidReadResult::kFailed;
      } else {
        const DWORD error = GetLastError();
        // The buffer and the record must outlive the read: cancel it and wait for the end.
        CancelIoEx(h, &ov);
        GetOverlappedResult(h, &ov, &n, TRUE);
        n = 0;
        result = w == WAIT_OBJECT_0 + 1 ? HidReadResult::kStopped : HidReadResult::kWaitFailed;
        SetLastError(result == HidReadResult::kStopped ? ERROR_OPERATION_ABORTED : error);
      }
    }
    const DWORD error = GetLastError();
    if (ownEvent) CloseHandle(ownEvent);
    SetLastError(error);
    *bytesRead = n;
    return result;
  }

  HidEvent MakeEvent() override { return FromHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr)); }
  void SignalEvent(HidEvent event) override {
    if (event) SetEvent(ToHandle(event));
  }
  void CloseEvent(HidEvent event) override {
    if (event) CloseHandle(ToHandle(event));
  }

  uint32_t LastError() override { return GetLastError(); }
};

}  // namespace

HidSystem& PlatformHidSystem() {
  static Win32HidSystem system;
  return system;
}

}  // namespace vundro
