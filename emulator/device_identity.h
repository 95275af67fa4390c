#pragma once
// Who an emulated device is, as its definition file says (keys DevNo, DevFlag, Name, USBString,
// Sensor and the Dev folder it lies in). The emulator reads the file itself: it knows no
// catalogue and no driver.
#include <cstdint>
#include <string>

namespace vundro::emu {

// Device types as the definition folders name them.
enum : uint16_t { kEmuTypeMouse = 0, kEmuTypeKeyboard = 1, kEmuTypeFan = 2, kEmuTypeHeadset = 4 };

struct DeviceIdentity {
  uint16_t VID = 0;
  uint16_t PID = 0;
  uint8_t DevCode[4] = {};
  uint8_t DevCodeExt[2] = {};
  uint16_t DevType = kEmuTypeMouse;
  int32_t DevFlag = 0;
  std::string Name;
  std::string USBString;
  int nCurSensor = 0;  // the sensor ID the definition starts with

  uint32_t DevCodeValue() const {
    return static_cast<uint32_t>(DevCode[0]) | (static_cast<uint32_t>(DevCode[1]) << 8) |
           (static_cast<uint32_t>(DevCode[2]) << 16) | (static_cast<uint32_t>(DevCode[3]) << 24);
  }
  int JxVariant() const { return DevFlag & 0xF; }

  // The fields of any record that has them under these names (a definition record of the
  // program's catalogue, in tests), without the emulator knowing its type.
  template <typename Record>
  static DeviceIdentity Of(const Record& r) {
    DeviceIdentity id;
    id.VID = r.VID;
    id.PID = r.PID;
    for (int i = 0; i < 4; ++i) id.DevCode[i] = r.DevCode[i];
    for (int i = 0; i < 2; ++i) id.DevCodeExt[i] = r.DevCodeExt[i];
    id.DevType = r.DevType;
    id.DevFlag = r.DevFlag;
    id.Name = r.Name;
    id.USBString = r.USBString;
    return id;
  }
};

// The device families the emulator knows, told apart by DevFlag and the device type the way
// the devices tell their own firmware apart.
enum class EmulatedFamily {
  kNone,
  kJxMouse,
  kJxKeyboard,
  kWismicroKeyboard,
  kSonixKeyboard,
  kFan,
  kMS2Mouse,
  kHeadset
};
EmulatedFamily FamilyOf(const DeviceIdentity& identity);

}  // namespace vundro::emu
