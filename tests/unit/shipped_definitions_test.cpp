// The device models shipped in the program folder: read without a message, one per driver
// family, and with sync tables that put the four shared lighting modes on the right effects.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "base/config.h"
#include "catalogue/catalogue.h"
#include "catalogue/sensors.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "test_support.h"

namespace vundro {
namespace {

// The driver family a definition gets, as driver creation decides it.
std::string FamilyOf(const DeviceDefinition& d) {
  const int family = d.Family();
  const int high = (d.DevFlag >> 16) & 0xFFFF;
  if (d.IsJxFamily()) {
    if (d.DevType == kDevTypeMouse)
      return d.JxVariant() == 5 ? "jx-2.4GHz" : "jx-wired-v" + std::to_string(d.JxVariant());
    return d.DevType == kDevTypeKeyboard ? "jx-keyboard" : "none";
  }
  if (family <= 9 && d.DevType == kDevTypeKeyboard) return "wismicro";
  if (family >= 10 && family <= 13 && d.DevType == kDevTypeKeyboard) return "sonix";
  if ((family == 14 || family == 15) && d.DevType == kDevTypeFan) return "fan";
  if (high == 17 && d.DevType == kDevTypeMouse) return "ms2";
  if (high >= 18 && high <= 20 && d.DevType == kDevTypeHeadset) return "headset";
  return "none";
}

// Effect table, level counts and sync tables of a definition with lighting effects.
struct Lighting {
  const LedEffectDef* effects;
  int effectNum, speedNum, lightNum;
};
Lighting LightingOf(const DeviceDefinition& d) {
  const DeviceCaps& c = *d.pCaps;
  switch (d.DevType) {
    case kDevTypeMouse: return {c.mouse.effects, c.mouse.EffectNum, c.mouse.SpeedNum, c.mouse.LightNum};
    case kDevTypeKeyboard: return {c.keyboard.effects, c.keyboard.EffectNum, c.keyboard.SpeedNum, c.keyboard.LightNum};
    case kDevTypeFan: return {c.fan.effects, c.fan.EffectNum, c.fan.SpeedNum, c.fan.LightNum};
    default: return {nullptr, 0, 0, 0};
  }
}

enum SharedMode { kSpectrum, kBreathing, kStatic, kOff };

class ShippedDefinitionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildSensorTables();
    gVar.OnlyShow.clear();
    ScopedUi scoped(ui);
    ScanDefinitions(test::ProgramDir(), list);
  }
  RecordingUi ui;
  CSupportDevList list;
};

TEST_F(ShippedDefinitionsTest, AreReadWithoutAMessage) {
  EXPECT_TRUE(ui.Calls().empty()) << (ui.Calls().empty() ? "" : ui.Calls()[0].text);
  std::set<std::pair<int, int>> identities;
  std::set<std::string> names;
  for (const DeviceDefinition* d : list.Items()) {
    EXPECT_TRUE(identities.insert({d->VID, d->PID}).second) << d->Name;
    EXPECT_TRUE(names.insert(d->Name).second) << d->Name;
    EXPECT_TRUE(FileExists(d->Folder + kPathSep + "icon.png")) << d->Name;
  }
}

TEST_F(ShippedDefinitionsTest, CoverEveryDriverFamily) {
  std::map<std::string, int> families;
  std::set<std::string> ms2Names;
  for (const DeviceDefinition* d : list.Items()) {
    ++families[FamilyOf(*d)];
    if (FamilyOf(*d) == "ms2") ms2Names.insert(d->Name + "/" + d->USBString);
  }
  for (const char* f : {"jx-wired-v2", "jx-wired-v3", "jx-wired-v4", "jx-2.4GHz", "ms2", "jx-keyboard", "sonix",
                        "wismicro", "fan", "headset"})
    EXPECT_GE(families[f], 1) << f;
  EXPECT_EQ(families["none"], 0);
  EXPECT_EQ(ms2Names, (std::set<std::string>{"QRNM2206/QRNM2206", "QRNM2207/QRNM2207"}));
}

TEST_F(ShippedDefinitionsTest, MiceHaveSensorsAndDpiLevels) {
  for (const DeviceDefinition* d : list.Items()) {
    if (d->DevType != kDevTypeMouse) continue;
    const SensorCfg* s = FindSensorCfg(d, d->nCurSensor);
    ASSERT_NE(s, nullptr) << d->Name;
    EXPECT_GT(s->dpiTable.count, 0) << d->Name;
    ASSERT_GT(s->DM, 0) << d->Name;
    for (int k = 0; k < s->DM; ++k) EXPECT_GT(s->DPI[k], 0) << d->Name << " level " << k;
    EXPECT_GE(d->pCaps->mouse.MDNUM, 1) << d->Name;
  }
}

TEST_F(ShippedDefinitionsTest, SharedModesLandOnTheRightEffects) {
  for (const DeviceDefinition* d : list.Items()) {
    const DeviceCapsHeader& h = d->pCaps->header;
    const std::string family = FamilyOf(*d);
    const Lighting l = LightingOf(*d);
    if (!l.effects) continue;  // the headset takes the shared choice itself
    for (int j = 0; j < 3; ++j) {
      EXPECT_LT(h.SyncSpeed[j], l.speedNum) << d->Name;
      EXPECT_LT(h.SyncLight[j], l.lightNum) << d->Name;
    }
    int code[4];
    for (int m = 0; m < 4; ++m) {
      ASSERT_LT(h.SyncMode[m], l.effectNum) << d->Name << " mode " << m;
      ASSERT_EQ(l.effects[h.SyncMode[m]].present, 1) << d->Name << " mode " << m;
      code[m] = l.effects[h.SyncMode[m]].effectCode;
    }
    // Breathing and static colour show the chosen colour: their effects use at least one colour.
    if (family != "ms2") {
      EXPECT_GE(l.effects[h.SyncMode[kBreathing]].colorCount, 1) << d->Name;
      EXPECT_GE(l.effects[h.SyncMode[kStatic]].colorCount, 1) << d->Name;
    }
    if (family == "jx-wired-v2" || family == "jx-wired-v3" || family == "jx-2.4GHz") {
      // The JX lighting encoder: effect 1 cycles the spectrum, 2 is one static colour, 3 breathes
      // in its colours, 0 is off.
      EXPECT_EQ(code[kSpectrum], 1) << d->Name;
      EXPECT_EQ(code[kBreathing], 3) << d->Name;
      EXPECT_EQ(code[kStatic], 2) << d->Name;
      EXPECT_EQ(code[kOff], 0) << d->Name;
    } else if (family == "ms2") {
      // The MS2 driver works from the position: 1 to 4 are the mouse's own effects, 5 sets every
      // zone to the colour, 6 makes them breathe in it, 7 turns them dark.
      EXPECT_EQ(h.SyncMode[kSpectrum], 1) << d->Name;
      EXPECT_EQ(h.SyncMode[kBreathing], 6) << d->Name;
      EXPECT_EQ(h.SyncMode[kStatic], 5) << d->Name;
      EXPECT_EQ(h.SyncMode[kOff], 7) << d->Name;
    } else if (family == "fan") {
      EXPECT_EQ(code[kOff], 9) << d->Name;  // the fan turns its lights off for effect 9
    } else if (family == "wismicro") {
      EXPECT_EQ(code[kSpectrum], 1) << d->Name;  // effect 1 is the full-colour effect
    }
  }
}

TEST_F(ShippedDefinitionsTest, JxKeyboardHasKeysAndAnFnLayer) {
  int keyboards = 0;
  for (const DeviceDefinition* d : list.Items()) {
    if (d->DevType != kDevTypeKeyboard) continue;
    ++keyboards;
    const KeyboardCaps& kb = d->pCaps->keyboard;
    EXPECT_GE(kb.keyCount, 60) << d->Name;
    if (!d->IsJxFamily()) continue;
    int fnKeys = 0;
    for (const KeyAssign& k : kb.keys) fnKeys += k.fnSlot >= 0 ? 1 : 0;
    EXPECT_GE(fnKeys, 10) << d->Name;
  }
  EXPECT_GE(keyboards, 3);
}

}  // namespace
}  // namespace vundro
