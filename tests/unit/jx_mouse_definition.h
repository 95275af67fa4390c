#pragma once
// The JX mouse definition the JX driver tests share: sensor 0x3360 (code 6) with six DPI levels
// and a second sensor, twelve effects whose IDs are their positions (defaults at the highest
// levels, two colours each), four speed and brightness levels with distinct codes.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "catalogue/definition.h"

namespace vundro::test {

constexpr int kJxSensor = 0x3360;       // code 6
constexpr int kJxOtherSensor = 0x5050;  // code 1

inline void FillJxMouseDefinition(DeviceDefinition& def, DeviceCaps& caps, uint16_t vid, uint16_t pid,
                                  uint32_t devCode, int devFlag, const std::string& name) {
  def.VID = vid;
  def.PID = pid;
  for (int i = 0; i < 4; ++i) def.DevCode[i] = static_cast<uint8_t>(devCode >> (8 * i));
  def.DevFlag = devFlag;
  def.Name = name;
  def.pCaps = &caps;
  def.nCurSensor = kJxSensor;
  MouseCaps& m = caps.mouse;
  m.Sensor = kJxSensor;
  m.MDNUM = 3;
  m.ApplyMode = 255;
  m.EffectNum = 12;
  m.DefEffect = 1;
  for (int i = 0; i < 12; ++i) {
    m.effects[i] = {1, 0, i, 0x80, 0x80, 0x80, 0x80, 2, {}};
    for (int c = 0; c < 10; ++c) m.effects[i].colors[c] = 0x010203u * static_cast<uint32_t>(c + 1);
  }
  m.SpeedNum = m.LightNum = 4;
  for (int i = 0; i < 4; ++i) {
    m.SpeedHW[i] = static_cast<uint8_t>(i + 1);
    m.LightHW[i] = static_cast<uint8_t>(2 * i + 1);
  }
  m.RGBIndex[1] = 1;
  m.RGBIndex[2] = 2;
  SensorCfg& s = m.sensors[0];
  s.Sensor = kJxSensor;
  s.DM = 6;
  const int dpi[8] = {400, 800, 1600, 3200, 6400, 12000};
  std::copy(std::begin(dpi), std::end(dpi), s.DPI);
  for (int k = 0; k < 10; ++k) s.DC[k] = 0x100u * static_cast<uint32_t>(k + 1);
  s.LOD = 2;
  s.FixLine = 1;
  m.sensors[1].Sensor = kJxOtherSensor;
  m.sensors[1].DM = 4;
}

}  // namespace vundro::test
