// Emulated plugs and unplugs reaching a window as the WM_DEVICECHANGE records Windows sends.
#include <windows.h>
#include <dbt.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "app/emulated_device_events_win.h"
#include "emulation_mode.h"
#include "platform/win32/wide.h"
#include "unit/test_support.h"

namespace vundro {
namespace {

constexpr GUID kUsbDeviceInterface = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// What the window's handler saw, read from the record while the message was being handled.
struct Received {
  WPARAM type;
  DWORD size;
  DWORD deviceType;
  GUID classGuid;
  std::wstring path;  // from byte 28
  DWORD thread;
};

class DeviceChangeWindow {
 public:
  DeviceChangeWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &DeviceChangeWindow::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VundroDeviceChangeTest";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, wc.lpszClassName, L"device change test", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             wc.hInstance, nullptr);
    All().clear();
  }
  ~DeviceChangeWindow() { DestroyWindow(window); }

  static std::vector<Received>& All() {
    static std::vector<Received> received;
    return received;
  }
  // Handles this thread's messages until count records have arrived or 5 s have passed.
  bool PumpUntil(size_t count) {
    const ULONGLONG end = GetTickCount64() + 5000;
    while (All().size() < count && GetTickCount64() < end) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    return All().size() >= count;
  }

  HWND window = nullptr;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE) {
      const auto* bytes = reinterpret_cast<const BYTE*>(lParam);
      Received r{wParam, 0, 0, {}, {}, GetCurrentThreadId()};
      std::memcpy(&r.size, bytes, 4);
      std::memcpy(&r.deviceType, bytes + 4, 4);
      std::memcpy(&r.classGuid, bytes + 12, 16);
      r.path = reinterpret_cast<const wchar_t*>(bytes + 28);
      All().push_back(r);
      return TRUE;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
};

TEST(EmulatedDeviceEventsTest, RecordHasTheLayoutWindowsSends) {
  const std::wstring path = L"\\\\?\\USB#VID_258A&PID_0033#EMU0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
  const std::vector<BYTE> record = MakeDeviceInterfaceRecord(path);
  DWORD size = 0, type = 0, reserved = 1;
  std::memcpy(&size, record.data(), 4);
  std::memcpy(&type, record.data() + 4, 4);
  std::memcpy(&reserved, record.data() + 8, 4);
  EXPECT_EQ(size, 28 + (path.size() + 1) * 2);
  ASSERT_GE(record.size(), size);
  EXPECT_EQ(type, 5u);
  EXPECT_EQ(reserved, 0u);
  EXPECT_EQ(std::memcmp(record.data() + 12, &kUsbDeviceInterface, 16), 0);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(record.data() + 28)), path);
}

// The whole way: the emulation file's schedule and its control file, the watcher thread,
// the emulated system, and the window's thread.
TEST(EmulatedDeviceEventsTest, ScheduleAndControlFileReachTheWindowInOrderOnItsThread) {
  test::TempDir dir;
  const std::string file = dir.Write("emu.ini",
                                     "[Device1]\nDevNo=258a,33\nName=Mouse\nInterface1=ff00,1,8,0,6\n"
                                     "[Device2]\nDevNo=3a2d,3010\nName=Keyboard\nInterface1=1,6,9,0,65\n"
                                     "[Events]\nEvent1=0, unplug, Keyboard\n");
  ASSERT_TRUE(emu::StartEmulation(file, "").empty());
  SetHidSystem(nullptr);  // the rest of this program keeps the real HID system
  emu::EmulatedHidSystem* system = emu::ActiveEmulation();
  ASSERT_NE(system, nullptr);
  const auto mouse = system->Find("Mouse");
  const auto keyboard = system->Find("Keyboard");
  ASSERT_TRUE(mouse && keyboard);
  const std::wstring mousePath = Widen(emu::EmulatedHidSystem::UsbPath(*mouse));
  const std::wstring keyboardPath = Widen(emu::EmulatedHidSystem::UsbPath(*keyboard));

  DeviceChangeWindow w;
  ForwardEmulatedDeviceEvents(w.window);
  dir.Write("emu-control.txt", "unplug Device1\n");
  emu::StartHotPlugControl();
  ASSERT_TRUE(w.PumpUntil(2));

  // A thread that plugs never waits for the window: it may hold a lock the handler needs.
  std::thread([&] { system->Plug(mouse); }).join();
  ASSERT_TRUE(w.PumpUntil(3));

  const auto& all = DeviceChangeWindow::All();
  ASSERT_EQ(all.size(), 3u);
  const std::wstring paths[] = {keyboardPath, mousePath, mousePath};
  const WPARAM types[] = {DBT_DEVICEREMOVECOMPLETE, DBT_DEVICEREMOVECOMPLETE, DBT_DEVICEARRIVAL};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(all[i].type, types[i]) << i;
    EXPECT_EQ(all[i].deviceType, static_cast<DWORD>(DBT_DEVTYP_DEVICEINTERFACE)) << i;
    EXPECT_EQ(all[i].size, 28 + (paths[i].size() + 1) * 2) << i;
    EXPECT_TRUE(IsEqualGUID(all[i].classGuid, kUsbDeviceInterface)) << i;
    EXPECT_EQ(all[i].path, paths[i]) << i;
    EXPECT_EQ(all[i].thread, GetCurrentThreadId()) << i;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "emu-control.txt"));

  // After forwarding stops, nothing reaches the window.
  StopForwardingEmulatedDeviceEvents();
  system->Unplug(mouse);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(all.size(), 3u);
  emu::StopHotPlugControl();
  system->SetStateFile("");
}

}  // namespace
}  // namespace vundro
