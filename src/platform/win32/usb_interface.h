#pragma once
// The device-interface class of USB devices: the arrivals and removals the program follows.
#include <windows.h>

namespace vundro {

inline constexpr GUID kUsbDeviceInterface = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

}  // namespace vundro
