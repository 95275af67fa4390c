/*
 * Builds DPI tables for known mouse sensor IDs into a file-local array, and finds a sensor by ID
 * either there or among a device definition's mouse sensor sections. BuildSensorTables fills the
 * array that FindBuiltinDpiTable searches. FindDpiTable goes through FindSensorCfg, and
 * SetCurSensor uses the same lookup to report an unknown sensor.
 */
#include "catalogue/sensors.h"

#include <initializer_list>

#include "catalogue/definition_reader.h"
#include "platform/text.h"

namespace vundro {
namespace {

// Sixteen of these slots are filled; the others keep the DpiTable{} that BuildSensorTables
// assigns.
DpiTable gBuiltinTables[kBuiltinSensorTables];

// Runs of DPI values: {first, last, step}; a single value has step 0.
struct Run {
  int first, last, step;
};

void Fill(DpiTable& t, int sensorId, bool codeIsPosition, std::initializer_list<Run> runs) {
  t = DpiTable{};
  t.sensorId = sensorId;
  for (const Run& r : runs) {
    // A step of 0 makes the increment last - first + 1, so the run yields one value. {500, 2000,
    // 250} yields 500, 750 and so on up to 2000, seven values. Values past kDpiTableMax are
    // dropped.
    for (int v = r.first; v <= r.last && t.count < kDpiTableMax; v += (r.step > 0 ? r.step : r.last - r.first + 1)) {
      t.dpi[t.count] = static_cast<uint16_t>(v);
      // The code is the entry's index from 0 when codeIsPosition is set, else the index plus 1, so
      // the third entry gets 2 or 3.
      t.code[t.count] = static_cast<uint16_t>(codeIsPosition ? t.count : t.count + 1);
      ++t.count;
    }
  }
}

Run One(int v) { return {v, v, 0}; }

}  // namespace

void BuildSensorTables() {
  DpiTable* t = gBuiltinTables;
  for (int i = 0; i < kBuiltinSensorTables; ++i) t[i] = DpiTable{};
  Fill(*t++, 0x3050, false, {{500, 2000, 250}, {2500, 4000, 500}});
  Fill(*t++, 0x5050, false,
       {One(500), One(750), One(1000), One(1250), One(1375), One(1500), One(1750), One(2000), One(2500), One(2750)});
  Fill(*t++, 0x9800, false, {{500, 4000, 250}, One(4500), One(5000), One(6000), One(7000), One(8200), One(16400)});
  Fill(*t++, 0x3310, false, {{50, 5000, 50}});
  Fill(*t++, 0x3212, false,
       {One(500), One(750), One(1000), One(1200), One(1600), One(2000), One(2400), One(3000), One(3200), One(3500),
        One(4000), One(4500), One(5000), One(5500), One(6000), One(7200)});
  Fill(*t++, 0x3320, false, {{500, 3500, 250}, One(4000), One(4500), One(5000), One(6000), One(7000)});
  Fill(*t++, 0x3325, false, {{200, 5000, 100}, {5500, 10000, 500}});
  Fill(*t++, 0x3330, false, {{500, 3500, 250}, One(4000), One(4500), One(5000), One(6000), One(7200), One(14400)});
  Fill(*t++, 0x3610, false,
       {One(400), One(800), One(1000), One(1200), One(1600), One(2000), One(2400), One(2800), One(3000), One(3200),
        One(4000), One(4800), One(5600), One(6400)});
  Fill(*t++, 0x7350, false, {One(600), One(800), One(1000), One(1200), One(1600), One(2000), One(2400), One(3200)});
  Fill(*t++, 0x3327, false, {{200, 6200, 100}, {6500, 9000, 500}, {10000, 12000, 500}, One(12400)});
  Fill(*t++, 0x3606, true,
       {One(400), One(800), One(1200), One(1700), One(2100), One(2500), One(3000), One(3400), One(4200), One(5000),
        One(6000), One(6800)});
  Fill(*t++, 0x3389, false, {{100, 16000, 100}, {17000, 26000, 1000}});
  Fill(*t++, 0x6400, false, {{200, 6200, 50}, {6500, 12000, 500}, One(12400)});
  Fill(*t++, 0x3335, true, {{100, 16000, 100}});
  Fill(*t++, 0x3360, true, {{100, 12000, 100}, One(24000)});
}

const DpiTable* FindBuiltinDpiTable(int sensorId) {
  // ID 0 is rejected before the search.
  if (sensorId == 0) return nullptr;
  // The first table with a matching ID wins.
  for (const DpiTable& t : gBuiltinTables)
    if (t.sensorId == sensorId) return &t;
  return nullptr;
}

SensorCfg* FindSensorCfg(const DeviceDefinition* def, int sensorId) {
  if (!def || !def->pCaps || def->DevType != kDevTypeMouse || sensorId == 0) return nullptr;
  for (SensorCfg& s : def->pCaps->mouse.sensors)
    if (s.Sensor == sensorId) return &s;
  return nullptr;
}

DpiTable* FindDpiTable(const DeviceDefinition* def, int sensorId) {
  SensorCfg* s = FindSensorCfg(def, sensorId);
  // Points into the definition's caps block, so it is valid only while that definition lives.
  return s ? &s->dpiTable : nullptr;
}

void SetCurSensor(int sensorId, DeviceDefinition* def) {
  if (!def) return;
  def->nCurSensor = sensorId;
  // nCurSensor is set before this check, so an unknown sensor is still recorded.
  if (!FindSensorCfg(def, sensorId))
    reader::ShowError(Format("set_cur_sensor:  pSensorCfg=null for 0x%04x", static_cast<unsigned>(sensorId)));
}

}  // namespace vundro
