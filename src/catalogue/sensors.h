#pragma once
// Mouse sensors: the built-in DPI tables and the lookups the drivers use.
#include "catalogue/definition.h"

namespace vundro {

constexpr int kBuiltinSensorTables = 20;

// Fills the built-in DPI tables; start-up calls it once before any definition is read.
void BuildSensorTables();
// The built-in table of a sensor, or null.
const DpiTable* FindBuiltinDpiTable(int sensorId);

// The first sensor section of the definition with this ID; null for a null definition or block,
// or the ID 0.
SensorCfg* FindSensorCfg(const DeviceDefinition* def, int sensorId);
DpiTable* FindDpiTable(const DeviceDefinition* def, int sensorId);
// Sets nCurSensor; a sensor the definition has no section for is reported in a box.
void SetCurSensor(int sensorId, DeviceDefinition* def);

}  // namespace vundro
