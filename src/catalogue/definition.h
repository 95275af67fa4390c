#pragma once
// One device model as its definition file describes it, and the catalogue of all of them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "catalogue/key_assign.h"

namespace vundro {

class CHidDev;

enum DevTypeValue : uint16_t { kDevTypeMouse = 0, kDevTypeKeyboard = 1, kDevTypeFan = 2, kDevTypeHeadset = 4 };

// One lighting effect of a definition's effect table, filled from a LedOpt key.
struct LedEffectDef {
  int32_t present;      // 1 when the key gave at least one value
  int32_t value2;       // second value
  int32_t effectCode;   // sent to the device as the effect
  int32_t defSpeed;     // default speed level index; 0x80: the highest level
  int32_t defLight;     // default brightness level index; 0x80: the highest level
  int32_t optionA;      // 0x80: not offered
  int32_t optionB;      // 0x80: not offered
  int32_t colorCount;   // 0x80 is stored as 0
  uint32_t colors[10];  // COLORREF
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
constexpr size_t kTypeDataSize = kDeviceCapsSize - sizeof(DeviceCapsHeader);
constexpr int kEffectSlots = 30;          // LedOpt1 to LedOpt30
constexpr uint32_t kLevelHighest = 0x80;  // in a definition default: the highest level, or not offered

// Plain rectangle and point inside capability blocks (no initialisers: they live in a union).
struct CapsRect {
  int32_t left, top, right, bottom;
};
struct CapsPoint {
  int32_t x, y;
};

// DPI values of a sensor with the hardware code of each; entry i of both arrays belongs together.
constexpr int kDpiTableMax = 320;
struct DpiTable {
  int32_t sensorId;
  int32_t count;
  uint16_t dpi[kDpiTableMax];
  uint16_t code[kDpiTableMax];
};
static_assert(sizeof(DpiTable) == 1288);
static_assert(offsetof(DpiTable, dpi) == 8);
static_assert(offsetof(DpiTable, code) == 648);

// One SENSOR_n section of a mouse definition.
struct SensorCfg {
  int32_t Sensor;  // sensor ID; 0 ends the list of sensors
  int32_t DM;      // number of DPI levels
  int32_t DEFLEVEL;
  int32_t DPI[8];  // default DPI of each level
  uint8_t reserved1[8];
  uint32_t DC[10];  // colour of each level, COLORREF
  int32_t DPIH;
  uint8_t LODUI[16];
  uint8_t LODHW[16];
  int32_t LOD;  // lift-off distance setting; 0: none
  int32_t FixLine;
  DpiTable dpiTable;
};
static_assert(sizeof(SensorCfg) == 1424);
static_assert(offsetof(SensorCfg, DPI) == 12);
static_assert(offsetof(SensorCfg, DC) == 52);
static_assert(offsetof(SensorCfg, DPIH) == 92);
static_assert(offsetof(SensorCfg, LOD) == 128);
static_assert(offsetof(SensorCfg, FixLine) == 132);
static_assert(offsetof(SensorCfg, dpiTable) == 136);

constexpr int kMouseButtons = 21;
constexpr int kMouseLayers = 3;
constexpr int kMouseSensors = 5;
constexpr int kMouseMarks = 21;

// The type part of a mouse's capability block.
struct MouseCaps {
  int32_t Sensor;  // the sensor the mouse starts with
  int32_t EffectNum;
  int32_t LedMask;
  int32_t DefEffect;
  LedEffectDef effects[kEffectSlots];
  int32_t SpeedNum;
  uint8_t SpeedUI[12];
  uint8_t SpeedHW[12];
  int32_t LightNum;
  uint8_t LightUI[12];
  uint8_t LightHW[12];
  uint8_t reserved1[12];
  int32_t ColorGridSize;
  int32_t MDNUM;  // number of hardware modes
  int32_t KeyMask;
  int32_t KM;
  KeyAssign keys[kMouseLayers * kMouseButtons];  // entry (layer - 1) * 21 + (button - 1)
  int32_t DR;                                    // report rate of mode 0, Hz in hexadecimal digits (0x500 = 500 Hz)
  int32_t DR_2;                                  // the same for mode 1
  int32_t reserved2;
  int32_t RATE[4];
  CapsRect Mark[kMouseMarks];
  uint8_t DebounceUI[16];
  uint8_t DebounceHW[16];
  int32_t Debounce;  // 0: no debounce setting
  int32_t reserved3;
  SensorCfg sensors[kMouseSensors];
  uint8_t reserved4[20];
  uint8_t LedOffVal;
  uint8_t ApplyMode;  // 255: not set
  uint8_t ApplyAllLed;
  uint8_t reserved5;
  uint8_t RGBIndex[4];     // 3 used
  uint8_t DPIRGBIndex[4];  // 3 used
  int32_t Navi[8];
  int32_t Enhance;
  int32_t reserved6;
  int32_t ShowEffect;
  int32_t DpiRGB;
  int32_t ShowDpiColor;
  int32_t ShowDpiCheck;
  int32_t ShowUsbRate;
  uint8_t reserved7[20];
  int32_t ShowLED;
  int32_t ShowXY;
  uint8_t reserved8[132];
  int32_t DpiUILevels;  // 0: the sensor's DM
  uint8_t reserved9[124];
  CapsPoint ptKeyMsDlg;
  CapsPoint ptMsMarkDlg;
};
static_assert(sizeof(MouseCaps) == kTypeDataSize);
static_assert(offsetof(MouseCaps, effects) == 16);
static_assert(offsetof(MouseCaps, SpeedNum) == 2176);
static_assert(offsetof(MouseCaps, LightNum) == 2204);
static_assert(offsetof(MouseCaps, ColorGridSize) == 2244);
static_assert(offsetof(MouseCaps, keys) == 2260);
static_assert(offsetof(MouseCaps, DR) == 5536);
static_assert(offsetof(MouseCaps, RATE) == 5548);
static_assert(offsetof(MouseCaps, Mark) == 5564);
static_assert(offsetof(MouseCaps, Debounce) == 5932);
static_assert(offsetof(MouseCaps, sensors) == 5940);
static_assert(offsetof(MouseCaps, LedOffVal) == 13080);
static_assert(offsetof(MouseCaps, RGBIndex) == 13084);
static_assert(offsetof(MouseCaps, Navi) == 13092);
static_assert(offsetof(MouseCaps, ShowLED) == 13172);
static_assert(offsetof(MouseCaps, DpiUILevels) == 13312);
static_assert(offsetof(MouseCaps, ptKeyMsDlg) == 13440);

constexpr int kKeyboardKeys = 132;
constexpr int kUnRectPoints = 22;
constexpr int kGaoshouGroups = 10;

// The type part of a keyboard's capability block.
struct KeyboardCaps {
  KeyAssign keys[kKeyboardKeys];
  CapsRect keyRects[kKeyboardKeys];  // each key's place on the keyboard picture
  uint8_t reserved1[4];
  int32_t EffectNum;
  int32_t DefEffect;
  LedEffectDef effects[kEffectSlots];
  int32_t SpeedNum;
  uint8_t SpeedUI[20];
  uint8_t SpeedHW[20];
  int32_t LightNum;
  uint8_t LightUI[20];
  uint8_t LightHW[20];
  int32_t Navi[8];
  uint32_t clrKeyOv;
  uint32_t clrKeyDn;
  uint32_t clrKeyHasFunc;
  int32_t keyCount;
  CapsRect rcKB;
  int32_t ShowEffect;
  uint8_t reserved2[8];
  int32_t UnRectKey;
  CapsPoint UnRectOutline[kUnRectPoints];
  uint8_t GaoshouIndex;  // 255: not set
  uint8_t GaoshouKeys[kGaoshouGroups][kKeyboardKeys];
  uint32_t clrGaoshou;
  uint8_t GaoshouGroupNum;
  uint8_t reserved3[44];
  int32_t SyncKB;
};
static_assert(sizeof(KeyboardCaps) <= kTypeDataSize);
static_assert(offsetof(KeyboardCaps, keyRects) == 6864);
static_assert(offsetof(KeyboardCaps, EffectNum) == 8980);
static_assert(offsetof(KeyboardCaps, effects) == 8988);
static_assert(offsetof(KeyboardCaps, SpeedNum) == 11148);
static_assert(offsetof(KeyboardCaps, LightNum) == 11192);
static_assert(offsetof(KeyboardCaps, Navi) == 11236);
static_assert(offsetof(KeyboardCaps, keyCount) == 11280);
static_assert(offsetof(KeyboardCaps, UnRectKey) == 11312);
static_assert(offsetof(KeyboardCaps, GaoshouIndex) == 11492);
static_assert(offsetof(KeyboardCaps, clrGaoshou) == 12816);
static_assert(offsetof(KeyboardCaps, SyncKB) == 12868);

// The type part of a fan controller's capability block; the rest of the block stays zero.
struct FanCaps {
  int32_t LedMask;
  int32_t EffectNum;
  int32_t DefEffect;
  LedEffectDef effects[kEffectSlots];
  int32_t SpeedNum;
  uint8_t SpeedUI[20];
  uint8_t SpeedHW[20];
  int32_t LightNum;
  uint8_t LightUI[20];
  uint8_t LightHW[20];
};
static_assert(offsetof(FanCaps, effects) == 12);
static_assert(offsetof(FanCaps, SpeedNum) == 2172);
static_assert(offsetof(FanCaps, LightNum) == 2216);
static_assert(sizeof(FanCaps) == 2260);

// The 13500-byte capability block of a definition; the type-specific part follows the header.
// A headset has only the header.
struct DeviceCaps {
  DeviceCapsHeader header;
  union {
    MouseCaps mouse;
    KeyboardCaps keyboard;
    FanCaps fan;
    uint8_t typeData[kTypeDataSize];
  };
};
static_assert(sizeof(DeviceCaps) == kDeviceCapsSize);
static_assert(offsetof(DeviceCaps, mouse) == sizeof(DeviceCapsHeader));
static_assert(offsetof(DeviceCaps, typeData) == 44);

struct DeviceDefinition {
  uint16_t VID = 0;
  uint16_t PID = 0;
  uint8_t DevCode[4] = {};  // little-endian 32-bit device code
  uint8_t DevCodeExt[2] = {};
  uint16_t DevType = 0;
  CHidDev* pDriver = nullptr;  // owned through the catalogue
  int bPresent = 0;
  std::string Name;             // at most 29 characters
  std::string USBString;        // at most 29 characters (mice)
  std::string Folder;           // the folder holding the definition file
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
