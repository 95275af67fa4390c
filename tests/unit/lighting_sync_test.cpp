// The shared lighting choice: its translation into each device's effect (SyncLED) and the
// lighting panel of the main window over a view of plain arrays.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "apply_fixture.h"
#include "base/ini_file.h"
#include "mainwnd/lighting_sync.h"
#include "platform/system.h"

namespace vundro {
namespace {

using test::ApplyEngineTest;
using test::FakeLightingView;
using test::RecordingDriver;

// A comma-separated decimal list as the definition file writes it.
std::vector<int> IniList(const IniFile& ini, const char* key) {
  std::vector<int> values;
  std::stringstream text(ini.GetString("OPT", key, "", 256));
  for (std::string item; std::getline(text, item, ',');) values.push_back(std::stoi(item));
  return values;
}

struct SyncTables {
  std::vector<int> mode, speed, light;
};

SyncTables ReadSyncTables(const DeviceDefinition& def) {
  for (const auto& entry : std::filesystem::directory_iterator(def.Folder)) {
    if (entry.path().extension() != ".ini") continue;
    const IniFile ini = IniFile::Load(entry.path().string());
    return {IniList(ini, "SyncMode"), IniList(ini, "SyncSpeed"), IniList(ini, "SyncLight")};
  }
  return {};
}

TEST(SyncLedTest, EveryChoiceLandsOnEachShippedDevicesTables) {
  const std::string programDir = test::ProgramDir();
  RecordingUi ui;
  ScopedUi useUi(ui);
  test::LogCapture log;
  CSupportDevList list;
  ScanDefinitions(programDir, list);
  std::vector<DeviceDefinition*> all;
  for (DeviceDefinition* def : list.Items()) all.push_back(def);
  ASSERT_GE(all.size(), 11u);

  // Seven slots per profile: the shipped models in batches of seven.
  for (size_t first = 0; first < all.size(); first += kDeviceSlots) {
    const std::vector<DeviceDefinition*> shown(all.begin() + static_cast<long>(first),
                                               all.begin() + static_cast<long>(std::min(all.size(), first + 7)));
    std::unique_ptr<Profile> profile = NewProfile();
    SetSyncDefaults(profile.get());
    for (size_t i = 0; i < shown.size(); ++i) {
      DeviceProfile& block = profile->devices[i];
      block.VID = shown[i]->VID;
      block.PID = shown[i]->PID;
      std::copy(std::begin(shown[i]->DevCode), std::end(shown[i]->DevCode), block.DevCode);
    }
    for (int mode = 0; mode < kSyncChoiceCount; ++mode) {
      for (int step = 0; step < kSyncStepCount; ++step) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << " step " << step);
        profile->nSyncChoice = mode;
        SyncEffect& choice = profile->sync[mode];
        choice.nSpeed = step;
        choice.nLight = 2 - step;
        choice.nOption = 40 + mode;
        choice.clrColors[0] = 0x00A1B2C3u + static_cast<uint32_t>(mode * 16 + step);
        log.Clear();
        EXPECT_EQ(SyncLED(shown, profile.get()), static_cast<int>(shown.size()));
        for (size_t i = 0; i < shown.size(); ++i) {
          const SyncTables tables = ReadSyncTables(*shown[i]);
          SCOPED_TRACE(shown[i]->Name);
          ASSERT_EQ(tables.mode.size(), 4u);
          ASSERT_GE(tables.speed.size(), 3u);
          ASSERT_GE(tables.light.size(), 3u);
          const int position = tables.mode[mode];
          const ModeSettings& settings = profile->devices[i].modes[0];
          const LedEffect& effect = settings.effects[position];
          EXPECT_EQ(settings.nCurEffect, position);
          EXPECT_EQ(effect.nSpeed, tables.speed[step]);
          EXPECT_EQ(effect.nLight, tables.light[2 - step]);
          EXPECT_EQ(effect.nOptionB, 40 + mode);
          for (uint32_t colour : effect.clrColors) EXPECT_EQ(colour, choice.clrColors[0]);
          EXPECT_TRUE(log.Contains("SyncLED " + shown[i]->Name + ": nMode=" + std::to_string(position) +
                                   ", nLight=" + std::to_string(tables.light[2 - step]) +
                                   ", nSpeed=" + std::to_string(tables.speed[step])));
        }
        EXPECT_EQ(log.lines().front(), "----------");
      }
    }
  }
}

class SyncLedEdgeTest : public ApplyEngineTest {};

TEST_F(SyncLedEdgeTest, FirstShownDeviceWithoutBlockStopsTheSync) {
  AddDevice("no block", true, 0x10, 1, true);
  AddDevice("with block", true);
  current->sync[0].clrColors[0] = 0x00FF00;
  EXPECT_EQ(SyncLED(definitions, current), 0);
  EXPECT_EQ(current->devices[1].modes[0].effects[0].clrColors[0], 0u);
  EXPECT_TRUE(log.Contains("----------"));
  // Reversed, the device with a block is synced before the sync stops.
  EXPECT_EQ(SyncLED({definitions[1], definitions[0]}, current), 1);
  EXPECT_EQ(current->devices[1].modes[0].effects[0].clrColors[9], 0x00FF00u);
}

TEST_F(SyncLedEdgeTest, ChoicesOutsideTheTablesWriteNothing) {
  AddDevice("dev", true);
  const ModeSettings before = current->devices[0].modes[0];
  current->sync[0].nSpeed = 3;
  EXPECT_EQ(SyncLED(definitions, current), 0);
  current->sync[0].nSpeed = 1;
  current->sync[0].nLight = -1;
  EXPECT_EQ(SyncLED(definitions, current), 0);
  EXPECT_FALSE(log.Contains("----------"));
  // A definition naming an effect position past the records is skipped, not written past them.
  current->sync[0].nLight = 1;
  definitions[0]->pCaps->header.SyncMode[0] = 40;
  EXPECT_EQ(SyncLED(definitions, current), 0);
  EXPECT_EQ(std::memcmp(&before, &current->devices[0].modes[0], sizeof before), 0);
  EXPECT_EQ(SyncLED(definitions, nullptr), 0);
}

class LightingPanelTest : public ApplyEngineTest {
 protected:
  FakeLightingView view;
  LightingPanel panel{view, ProfileStore, catalogue};
};

TEST_F(LightingPanelTest, EachModeShowsItsControlsAndStoredChoice) {
  const struct {
    int mode;
    bool speed, brightness, swatches;
  } table[] = {{0, true, false, false}, {1, true, false, true}, {2, false, true, true}, {3, false, false, false}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.mode);
    SyncEffect& e = current->sync[row.mode];
    e.nSpeed = 2;
    e.nLight = 1;
    e.clrColors[0] = view.colors[5];
    view.checked[kSpeedRow][0] = view.checked[kBrightnessRow][2] = true;  // left from before
    std::fill(std::begin(view.selected), std::end(view.selected), false);
    view.selected[6] = true;
    view.invalidated.clear();
    panel.ShowSyncMode(row.mode);

    for (int box = 0; box < kRowBoxes; ++box) {
      EXPECT_EQ(view.boxDisabled[kSpeedRow][box], !row.speed);
      EXPECT_EQ(view.boxDisabled[kBrightnessRow][box], !row.brightness);
    }
    EXPECT_EQ(view.Checked(kSpeedRow), row.speed ? 2 : -1);
    EXPECT_EQ(view.Checked(kBrightnessRow), row.brightness ? 1 : -1);
    for (int i = 0; i < kSwatchCount; ++i) {
      EXPECT_TRUE(view.visible[i]);
      EXPECT_EQ(view.swatchDisabled[i], !row.swatches);
    }
    // Greyed swatches keep the selection they had.
    EXPECT_EQ(view.Selected(), row.swatches ? 5 : 6);
    ASSERT_FALSE(view.invalidated.empty());
    EXPECT_EQ(view.invalidated.back(), kLightingArea);
  }
  view.fourK = true;
  panel.ShowSyncMode(1);
  EXPECT_EQ(view.invalidated.back(), kLightingArea4K);
  const size_t shownBefore = view.invalidated.size();
  panel.ShowSyncMode(4);
  ProfileStore.SetCurrent(nullptr);
  panel.ShowSyncMode(1);
  EXPECT_EQ(view.invalidated.size(), shownBefore);
}

// A colour none of the swatches has (from vundroctl or the colour chooser) marks no swatch and
// shows in the custom choice; picking a swatch hands the choice back to it.
TEST_F(LightingPanelTest, AColourNoSwatchHasShowsInTheCustomChoice) {
  current->nSyncChoice = 1;
  current->sync[1].clrColors[0] = 0x563412;
  view.selected[4] = true;  // the swatch marked before
  panel.ShowSyncMode(1);
  EXPECT_EQ(view.Selected(), -1);
  EXPECT_EQ(view.customColour, 0x563412u);
  EXPECT_TRUE(view.customSelected);
  EXPECT_FALSE(view.customDisabled);
  panel.ReadSyncUI();  // Apply keeps it
  EXPECT_EQ(current->sync[1].clrColors[0], 0x563412u);

  // A mode without colours greys the custom choice too and the chooser's colour is refused.
  current->sync[0].clrColors[0] = 0x111111;
  panel.ShowSyncMode(0);
  EXPECT_TRUE(view.customDisabled);
  EXPECT_FALSE(view.customSelected);
  panel.OnCustomColour(0x222222);
  EXPECT_EQ(current->sync[0].clrColors[0], 0x111111u);

  // A swatch colour marks its swatch; the custom choice keeps showing the last custom colour.
  current->sync[2].clrColors[0] = view.colors[3];
  panel.ShowSyncMode(2);
  EXPECT_EQ(view.Selected(), 3);
  EXPECT_FALSE(view.customSelected);
  EXPECT_EQ(view.customColour, 0x563412u);
}

TEST_F(LightingPanelTest, TheChosenCustomColourReplacesTheSwatchAndAppliesWithApplyNow) {
  RecordingDriver* device = AddDevice("dev", true);
  view.shown = definitions;
  ui.foundWindow = 0;
  current->nSyncChoice = 2;
  current->sync[2].clrColors[0] = view.colors[1];
  panel.ShowSyncMode(2);
  ASSERT_EQ(view.Selected(), 1);

  panel.OnCustomColour(0xFF123456);  // only the colour bytes count
  EXPECT_EQ(view.Selected(), -1);
  EXPECT_TRUE(view.customSelected);
  EXPECT_EQ(view.customColour, 0x123456u);
  EXPECT_EQ(current->sync[2].clrColors[0], 0x123456u);
  JoinApplyDispatchers();
  EXPECT_EQ(device->applies, 0);  // ApplyNow is off

  gVar.ApplyNow = 1;
  panel.OnCustomColour(0x654321);
  JoinApplyDispatchers();
  EXPECT_EQ(device->applies, 1);
  EXPECT_EQ(current->sync[2].clrColors[0], 0x654321u);

  // A swatch click takes over; the custom choice is no longer the one in use.
  EXPECT_EQ(panel.OnColorSelect(6), 1);
  JoinApplyDispatchers();
  EXPECT_FALSE(view.customSelected);
  EXPECT_EQ(current->sync[2].clrColors[0], view.colors[6]);
}

TEST_F(LightingPanelTest, SelectingASwatchMarksOnlyItAndRepaintsTheBarStrip) {
  view.selected[2] = view.selected[7] = true;
  panel.SelectSwatch(4);
  EXPECT_EQ(view.Selected(), 4);
  EXPECT_EQ(std::count(std::begin(view.selected), std::end(view.selected), true), 1);
  EXPECT_EQ(view.invalidated.back(), (Rect32{296, 430, 610, 460}));
}

TEST_F(LightingPanelTest, ReadSyncUIStoresTheWindowChoiceAndTheModeZeroOption) {
  for (int mode : {0, 2}) {
    current->nSyncChoice = mode;
    view.checked[kBrightnessRow][1] = view.checked[kBrightnessRow][2] = true;
    view.checked[kSpeedRow][0] = true;
    view.selected[3] = true;
    panel.ReadSyncUI();
    const SyncEffect& e = current->sync[mode];
    EXPECT_EQ(e.nLight, 1);
    EXPECT_EQ(e.nSpeed, 0);
    EXPECT_EQ(e.clrColors[0], view.colors[3]);
    EXPECT_EQ(e.nOption, mode == 0 ? 1 : 0);
  }
  // Nothing checked or selected: the stored values stay.
  view = FakeLightingView();
  current->sync[2].nSpeed = 2;
  panel.ReadSyncUI();
  EXPECT_EQ(current->sync[2].nSpeed, 2);
  EXPECT_EQ(current->sync[2].nLight, 1);
  EXPECT_EQ(current->sync[2].clrColors[0], view.colors[3]);
}

TEST_F(LightingPanelTest, ClicksFollowTheModeAndOnlySwatchesApplyWithApplyNow) {
  RecordingDriver* device = AddDevice("dev", true);
  view.shown = definitions;
  ui.foundWindow = 0;
  gVar.ApplyNow = 1;

  // The drop-down changes the mode and shows it; nothing is applied.
  view.dropDownId = 2;
  panel.OnDropDownCommand();
  EXPECT_EQ(current->nSyncChoice, 2);
  EXPECT_TRUE(view.boxDisabled[kSpeedRow][0]);

  // A greyed box changes nothing; an enabled one acts as a radio button and is stored.
  const int lightBefore = current->sync[2].nLight;
  panel.OnCheckBoxCommand(kSpeedRow, 0);
  EXPECT_EQ(view.Checked(kSpeedRow), -1);
  panel.OnCheckBoxCommand(kBrightnessRow, lightBefore == 0 ? 1 : 0);
  EXPECT_EQ(view.Checked(kBrightnessRow), lightBefore == 0 ? 1 : 0);
  EXPECT_EQ(std::count(std::begin(view.checked[kBrightnessRow]), std::end(view.checked[kBrightnessRow]), true), 1);
  EXPECT_EQ(current->sync[2].nLight, lightBefore == 0 ? 1 : 0);
  JoinApplyDispatchers();
  EXPECT_EQ(device->applies, 0);

  // Mode 3 greys the swatches, but a click on one still selects it, stores it and applies.
  view.dropDownId = 3;
  panel.OnDropDownCommand();
  EXPECT_TRUE(view.swatchDisabled[6]);
  EXPECT_EQ(panel.OnColorSelect(6), 1);
  JoinApplyDispatchers();
  EXPECT_EQ(view.Selected(), 6);
  EXPECT_EQ(current->sync[3].clrColors[0], view.colors[6]);
  EXPECT_EQ(device->applies, 1);
  EXPECT_TRUE(Posts().empty());  // no progress dialog with ApplyNow
  EXPECT_EQ(current->devices[0].modes[0].effects[0].clrColors[0], view.colors[6]);

  // Without ApplyNow a swatch click only updates the profile; an index above 7 is ignored.
  gVar.ApplyNow = 0;
  EXPECT_EQ(panel.OnColorSelect(1), 1);
  EXPECT_EQ(panel.OnColorSelect(8), 1);
  JoinApplyDispatchers();
  EXPECT_EQ(view.Selected(), 1);
  EXPECT_EQ(current->sync[3].clrColors[0], view.colors[1]);
  EXPECT_EQ(device->applies, 1);
}

TEST_F(LightingPanelTest, ProfilesAreShownAndReselectedByID) {
  Profile* second = ProfileStore.Append(NewProfile());
  second->dwId = 77;
  SetSyncDefaults(second);
  second->nSyncChoice = 2;
  view.dropDownId = 0;

  second->dwId = 0;
  panel.ShowProfile(second);
  EXPECT_EQ(view.dropDownId, 0);
  panel.ShowProfile(nullptr);
  second->dwId = 77;

  panel.ReselectProfile(12345);
  EXPECT_EQ(ProfileStore.GetCurrent(), current);
  EXPECT_EQ(view.dropDownId, 0);
  panel.ReselectProfile(77);
  EXPECT_EQ(ProfileStore.GetCurrent(), second);
  EXPECT_EQ(view.dropDownId, 2);
  EXPECT_EQ(view.Checked(kBrightnessRow), 2);  // the defaults' brightness choice
}

}  // namespace
}  // namespace vundro
