/*
 * Maps a device definition to one of seven driver classes and creates that driver once per
 * definition. ChooseDriverClass tries its rows in order: JX family by type, then family ranges for
 * Wismicro and Sonix keyboards and fans, then the high 16 bits of DevFlag for MS2 mice and
 * headsets. InitHidDev and WritesLighting both go by its answer.
 */
#include "devices/init_hid_dev.h"

#include <new>

#include "catalogue/definition.h"
#include "devices/fan/dev_fan.h"
#include "devices/headset/dev_headset.h"
#include "devices/jx/dev_jx.h"
#include "devices/ms2/dev_ms2.h"
#include "devices/sonix/dev_sonix_kb.h"
#include "devices/wismicro/dev_wismicro_kb.h"

namespace vundro {

DriverClass ChooseDriverClass(const DeviceDefinition& definition) {
  const int type = definition.DevType;
  if (definition.IsJxFamily()) {
    if (type == kDevTypeMouse) return DriverClass::kJXMS_8948;
    if (type == kDevTypeKeyboard) return DriverClass::kJXKB_816;
    return DriverClass::kNone;
  }
  const int family = definition.Family();
  // Families up to 13 stop here whatever their type: family 12 with a mouse type gives kNone and
  // never reaches the DevFlag rows.
  if (family <= 9) return type == kDevTypeKeyboard ? DriverClass::kWismicroKB : DriverClass::kNone;
  if (family <= 13) return type == kDevTypeKeyboard ? DriverClass::kSonixKB : DriverClass::kNone;
  // A fan family with another type goes on to the rows below.
  if (family <= 15 && type == kDevTypeFan) return DriverClass::kFan;
  // DevFlag 0x00110000 gives 17, so with a mouse type and a family above 13 it selects the MS2
  // driver. 0x00120000 to 0x00140000 select the headset.
  const unsigned high = static_cast<unsigned>(definition.DevFlag) >> 16;
  if (high == 17 && type == kDevTypeMouse) return DriverClass::kMS2;
  if (high >= 18 && high <= 20 && type == kDevTypeHeadset) return DriverClass::kHeadset;
  return DriverClass::kNone;
}

const char* DriverClassName(DriverClass driverClass) {
  switch (driverClass) {
    case DriverClass::kJXMS_8948: return "CDevJXMS_8948";
    case DriverClass::kJXKB_816: return "CDevJXKB_816";
    case DriverClass::kWismicroKB: return "CDevWismicroKB";
    case DriverClass::kSonixKB: return "CDevSonixKB";
    case DriverClass::kFan: return "CDevFan";
    case DriverClass::kMS2: return "CDevMS2";
    case DriverClass::kHeadset: return "CDevHeadset";
    case DriverClass::kNone: break;
  }
  return "none";
}

bool WritesLighting(const DeviceDefinition& definition) {
  const DriverClass driverClass = ChooseDriverClass(definition);
  // Every class but the JX keyboard counts as writing lighting.
  return driverClass != DriverClass::kNone && driverClass != DriverClass::kJXKB_816;
}

CHidDev* InitHidDev(DeviceDefinition* definition) {
  if (!definition) return nullptr;
  // A definition keeps its driver, so repeated calls return the same object.
  if (definition->pDriver) return definition->pDriver;
  CHidDev* driver = nullptr;
  switch (ChooseDriverClass(*definition)) {
    case DriverClass::kJXMS_8948: driver = new (std::nothrow) CDevJXMS_8948(definition); break;
    case DriverClass::kJXKB_816: driver = new (std::nothrow) CDevJXKB_816(definition); break;
    case DriverClass::kWismicroKB: driver = new (std::nothrow) CDevWismicroKB(definition); break;
    case DriverClass::kSonixKB: driver = new (std::nothrow) CDevSonixKB(definition); break;
    case DriverClass::kFan: driver = new (std::nothrow) CDevFan(definition); break;
    case DriverClass::kMS2: driver = new (std::nothrow) CDevMS2(definition); break;
    case DriverClass::kHeadset: driver = new (std::nothrow) CDevHeadset(definition); break;
    case DriverClass::kNone: break;
  }
  // When allocation fails or no class fits, null is stored and the next call tries again.
  definition->pDriver = driver;
  return driver;
}

}  // namespace vundro
