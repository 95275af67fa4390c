#include "app/emulated_device_events_win.h"

#include <dbt.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <mutex>

#include "emulation_mode.h"
#include "platform/win32/usb_interface.h"
#include "platform/win32/wide.h"

namespace vundro {
namespace {

constexpr UINT kWakeMessage = WM_APP + 1;
constexpr wchar_t kRelayClass[] = L"VundroEmulatedDeviceEvents";

static_assert(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) == 28);

// Events cross from the thread that plugged or unplugged (the hot-plug watcher, a driver's
// report call on the apply worker) to the window's thread through a message-only window of
// that thread. The causing thread never waits for the window: it may hold a device's access
// lock that the window's removal check needs.
struct Relay {
  std::mutex mutex;
  HWND window = nullptr;  // the main window
  HWND relay = nullptr;   // message-only, on the main window's thread
  std::deque<emu::DeviceEvent> pending;
};
Relay gRelay;

void Deliver() {
  for (;;) {
    emu::DeviceEvent event;
    HWND window;
    {
      std::lock_guard lock(gRelay.mutex);
      if (gRelay.pending.empty() || !gRelay.window) return;
      event = std::move(gRelay.pending.front());
      gRelay.pending.pop_front();
      window = gRelay.window;
    }
    // Sent, not posted: the record lives on this stack while the handler reads it.
    std::vector<BYTE> record = MakeDeviceInterfaceRecord(Widen(event.usbPath));
    SendMessageW(window, WM_DEVICECHANGE, event.arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                 reinterpret_cast<LPARAM>(record.data()));
  }
}

LRESULT CALLBACK RelayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kWakeMessage) {
    Deliver();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void Queue(const emu::DeviceEvent& event) {
  std::lock_guard lock(gRelay.mutex);
  if (!gRelay.relay) return;
  gRelay.pending.push_back(event);
  PostMessageW(gRelay.relay, kWakeMessage, 0, 0);
}

}  // namespace

std::vector<BYTE> MakeDeviceInterfaceRecord(const std::wstring& devicePath) {
  const size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (devicePath.size() + 1) * sizeof(wchar_t);
  // Whole records, so the header fields sit where the handler reads them.
  std::vector<BYTE> bytes(std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)), 0);
  auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes.data());
  record->dbcc_size = static_cast<DWORD>(size);
  record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  record->dbcc_classguid = kUsbDeviceInterface;
  std::memcpy(record->dbcc_name, devicePath.c_str(), (devicePath.size() + 1) * sizeof(wchar_t));
  return bytes;
}

void ForwardEmulatedDeviceEvents(HWND mainWindow) {
  emu::EmulatedHidSystem* system = emu::ActiveEmulation();
  if (!system || !mainWindow) return;
  StopForwardingEmulatedDeviceEvents();
  WNDCLASSW wc{};
  wc.lpfnWndProc = RelayProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kRelayClass;
  RegisterClassW(&wc);  // fails harmlessly when already registered
  HWND relay = CreateWindowExW(0, kRelayClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  if (!relay) return;
  {
    std::lock_guard lock(gRelay.mutex);
    gRelay.window = mainWindow;
    gRelay.relay = relay;
  }
  system->SetDeviceEventCallback(Queue);
}

void StopForwardingEmulatedDeviceEvents() {
  if (emu::EmulatedHidSystem* system = emu::ActiveEmulation()) system->SetDeviceEventCallback(nullptr);
  HWND relay;
  {
    std::lock_guard lock(gRelay.mutex);
    relay = gRelay.relay;
    gRelay.window = nullptr;
    gRelay.relay = nullptr;
    gRelay.pending.clear();
  }
  if (relay) DestroyWindow(relay);
}

}  // namespace vundro
