#pragma once
// One device model as its definition file describes it, and the catalogue of all of them.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vundro {

class CHidDev;

enum DevTypeValue : uint16_t { kDevTypeMouse = 0, kDevTypeKeyboard = 1, kDevTypeFan = 2, kDevTypeHeadset = 4 };

// One lighting effect of a definition's effect table, filled from a LedOpt key.
struct LedEffectDef {
  int32_t present;       // 1 when the key gave at least one value
  int32_t value2;        // second value
  int32_t effectCode;    // sent to the device as the effect
  int32_t defSpeed;      // default speed level index; 0x80: the highest level
  int32_t defLight;      // default brightness level index; 0x80: the highest level
  int32_t optionA;       // 0x80: not offered
  int32_t optionB;       // 0x80: not offered
  int32_t colorCount;    // 0x80 is stored as 0
  uint32_t colors[10];   // COLORREF
};
static_assert(sizeof(LedEffectDef) == 18 * 4);

// Common header of every capability block.
struct DeviceCapsHeader {
  uint8_t reserved[16];
  int32_t MacroBufferSize;
  int32_t MaxLoopCnt;
  int32_t MaxDelay;
  int32_t MaxAction;
  uint8_t SyncMode[4];   // effect-table position for each of the four shared lighting choices
  uint8_t SyncSpeed[4];  // speed level index for each shared speed choice (3 used)
  uint8_t SyncLight[4];  // brightness level index for each shared brightness choice (3 used)
};
static_assert(sizeof(DeviceCapsHeader) == 44);
static_assert(offsetof(DeviceCapsHeader, MacroBufferSize) == 16);
static_assert(offsetof(DeviceCapsHeader, SyncMode) == 32);
static_assert(offsetof(DeviceCapsHeader, SyncSpeed) == 36);
static_assert(offsetof(DeviceCapsHeader, SyncLight) == 40);

constexpr size_t kDeviceCapsSize = 13500;

// The 13500-byte capability block of a definition; the type-specific part follows the header.
struct DeviceCaps {
  DeviceCapsHeader header;
  alignas(4) uint8_t typeData[kDeviceCapsSize - sizeof(DeviceCapsHeader)];
};
static_assert(sizeof(DeviceCaps) == kDeviceCapsSize);

struct DeviceDefinition {
  uint16_t VID = 0;
  uint16_t PID = 0;
  uint8_t DevCode[4] = {};     // little-endian 32-bit device code
  uint8_t DevCodeExt[2] = {};
  uint16_t DevType = 0;
  CHidDev* pDriver = nullptr;  // owned through the catalogue
  int bPresent = 0;
  std::string Name;       // at most 29 characters
  std::string USBString;  // at most 29 characters (mice)
  std::string Folder;     // the folder holding the definition file
  DeviceCaps* pCaps = nullptr;  // owned by the definition
  int DevFlag = 0;
  int nCurMode = 0;
  int nCurDpiLevel[2] = {};
  int reserved = 0;
  int nCurDebounce = 0;
  int nCurLOD = 0;
  int nCurSensor = 0;

  uint32_t DevCodeValue() const {
    return static_cast<uint32_t>(DevCode[0]) | (static_cast<uint32_t>(DevCode[1]) << 8) |
           (static_cast<uint32_t>(DevCode[2]) << 16) | (static_cast<uint32_t>(DevCode[3]) << 24);
  }
  // DevFlag bits 0-3 inside the JX family.
  int JxVariant() const { return DevFlag & 0xF; }
  bool IsJxFamily() const { return (DevFlag & 0xFFF) != 0; }
  // DevFlag bits 16-23: the chip family outside the JX family.
  int Family() const { return (DevFlag >> 16) & 0xFF; }
};

}  // namespace vundro
