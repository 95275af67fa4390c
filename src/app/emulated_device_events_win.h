#pragma once
// In emulation mode, emulated plugs and unplugs reach the main window as the WM_DEVICECHANGE
// arrival and removal records that Windows sends for USB device interfaces, so the window's
// own handler runs for them.
#include <windows.h>

#include <string>
#include <vector>

namespace vundro {

// From now on every emulated arrival and removal is sent to the window as WM_DEVICECHANGE
// (DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE with a DEV_BROADCAST_DEVICEINTERFACE_W).
// Call on the window's thread; the messages are sent from that thread, in order, whichever
// thread plugged or unplugged the device. Nothing happens without emulation.
void ForwardEmulatedDeviceEvents(HWND mainWindow);
// Stops forwarding (window destruction, on the window's thread); events not yet sent are dropped.
void StopForwardingEmulatedDeviceEvents();

// The record Windows sends for a USB device interface with this device path.
std::vector<BYTE> MakeDeviceInterfaceRecord(const std::wstring& devicePath);

}  // namespace vundro
