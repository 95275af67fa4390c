/*
 * Keeps the window's lighting controls and the current profile's per-mode sync choice in step.
 * ShowSyncMode reads a mode's stored effect into the view: it enables the rows and swatches that
 * ControlsForMode allows, checks the stored steps, and marks the matching swatch or else the
 * custom choice. Each user action updates the view first; ReadSyncUI then copies the view back
 * into the profile under ProfileWriteLock. A swatch or custom colour also starts writing to the
 * shown devices when gVar.ApplyNow is set. customColour_, customSelected_ and coloursOffered_
 * carry the custom choice between these calls.
 */
#include "mainwnd/lighting_panel.h"

#include "mainwnd/apply_flow.h"

namespace vundro {

// Fields are speed, brightness, swatches: mode 0 uses speed only, 1 speed and colours, 2
// brightness and colours; mode 3 and unknown modes use none.
ModeControls ControlsForMode(int mode) {
  switch (mode) {
    case 0: return {true, false, false};
    case 1: return {true, false, true};
    case 2: return {false, true, true};
    default: return {false, false, false};
  }
}

// Only boxes that are checked are set, so only they get repainted.
void LightingPanel::ClearRow(int row) {
  for (int box = 0; box < kRowBoxes; ++box)
    if (view_.IsBoxChecked(row, box)) view_.SetBoxChecked(row, box, false);
}

// A stored step outside 0 to 2 leaves the row with nothing checked.
void LightingPanel::CheckBox(int row, int box) {
  if (box < 0 || box >= kRowBoxes) return;
  if (!view_.IsBoxChecked(row, box)) view_.SetBoxChecked(row, box, true);
}

void LightingPanel::ShowSyncMode(int mode) {
  Profile* profile = store_.GetCurrent();
  if (!profile || mode < 0 || mode >= kSyncChoiceCount) return;
  const SyncEffect& effect = profile->sync[mode];
  const ModeControls controls = ControlsForMode(mode);
  for (int row : {kSpeedRow, kBrightnessRow}) {
    const bool enabled = row == kSpeedRow ? controls.speed : controls.brightness;
    // The row is cleared before it is disabled, so a disabled row never shows a check.
    ClearRow(row);
    for (int box = 0; box < kRowBoxes; ++box) view_.SetBoxDisabled(row, box, !enabled);
  }
  for (int i = 0; i < kSwatchCount; ++i) {
    view_.ShowSwatch(i);
    view_.SetSwatchDisabled(i, !controls.swatches);
  }
  if (controls.brightness) CheckBox(kBrightnessRow, effect.nLight);
  if (controls.speed) CheckBox(kSpeedRow, effect.nSpeed);
  // A colour no swatch has (set by vundroctl, or chosen in the colour chooser) marks no swatch:
  // the custom choice shows it.
  int match = -1;
  // Disabled swatches never match, so in modes without colours match stays -1.
  for (int i = 0; i < kSwatchCount && match < 0; ++i)
    if (!view_.IsSwatchDisabled(i) && view_.SwatchColor(i) == effect.clrColors[0]) match = i;
  coloursOffered_ = controls.swatches;
  customSelected_ = controls.swatches && match < 0;
  if (customSelected_) customColour_ = effect.clrColors[0] & 0xFFFFFF;
  // In a mode without colours the swatch selection is left as it was.
  if (match >= 0 || controls.swatches) SelectSwatch(match);
  ShowCustom();
  view_.InvalidateRect(view_.Is4K() ? kLightingArea4K : kLightingArea);
}

void LightingPanel::ShowProfile(Profile* profile) {
  // A profile with ID 0 is not shown.
  if (!profile || profile->dwId == 0) return;
  view_.SelectDropDownId(profile->nSyncChoice);
  ShowSyncMode(profile->nSyncChoice);
}

void LightingPanel::ReselectProfile(uint32_t id) {
  Profile* profile = store_.FindById(id);
  if (!profile) return;
  {
    // Only SetCurrent holds the lock; ShowProfile runs after it is released.
    ProfileWriteLock lock;
    store_.SetCurrent(profile);
  }
  ShowProfile(profile);
}

void LightingPanel::ReadSyncUI() {
  Profile* profile = store_.GetCurrent();
  if (!profile) return;
  const int choice = profile->nSyncChoice;
  if (choice < 0 || choice >= kSyncChoiceCount) return;
  // Returns -1 for a row with nothing checked; the stored step is then kept.
  auto firstChecked = [&](int row) {
    for (int box = 0; box < kRowBoxes; ++box)
      if (view_.IsBoxChecked(row, box)) return box;
    return -1;
  };
  const int light = firstChecked(kBrightnessRow);
  const int speed = firstChecked(kSpeedRow);
  int swatch = -1;
  for (int i = 0; i < kSwatchCount && swatch < 0; ++i)
    if (view_.IsSwatchSelected(i)) swatch = i;

  ProfileWriteLock lock;
  SyncEffect& effect = profile->sync[choice];
  if (light >= 0) effect.nLight = light;
  if (speed >= 0) effect.nSpeed = speed;
  // A selected swatch wins over the custom choice; with neither, the stored colour stays.
  if (swatch >= 0) {
    effect.clrColors[0] = view_.SwatchColor(swatch);
  } else if (customSelected_) {
    effect.clrColors[0] = customColour_;
  }
  // nOption is 1 only for mode 0.
  effect.nOption = choice == 0 ? 1 : 0;
}

void LightingPanel::SelectSwatch(int index) {
  for (int i = 0; i < kSwatchCount; ++i) view_.SetSwatchSelected(i, false);
  if (index >= 0 && index < kSwatchCount) view_.SetSwatchSelected(index, true);
  const Rect32 first = view_.SwatchRect(0);
  const Rect32 last = view_.SwatchRect(kSwatchCount - 1);
  // Repaints a 30-pixel strip under the swatches, from 4 left of the first to the last's right;
  // e.g. first {100,…,bottom 200}, last right 300 gives {96,200,300,230}.
  view_.InvalidateRect({first.left - 4, first.bottom, last.right, first.bottom + 30});
}

void LightingPanel::OnDropDownCommand() {
  Profile* profile = store_.GetCurrent();
  if (!profile) return;
  const int id = view_.DropDownCurrentId();
  if (id < 0 || id >= kSyncChoiceCount) return;
  {
    ProfileWriteLock lock;
    profile->nSyncChoice = id;
  }
  ShowSyncMode(id);
}

void LightingPanel::OnCheckBoxCommand(int row, int box) {
  // Clicking makes the box the only checked one in its row, so the row acts as radio buttons;
  // clicking a checked box keeps it checked.
  if ((row != kSpeedRow && row != kBrightnessRow) || box < 0 || box >= kRowBoxes) return;
  if (view_.IsBoxDisabled(row, box)) return;
  ClearRow(row);
  CheckBox(row, box);
  ReadSyncUI();
}

int LightingPanel::OnColorSelect(intptr_t swatch) {
  // kCustomSwatchIndex (8) lands here too and changes nothing.
  if (swatch < 0 || swatch >= kSwatchCount) return 1;
  SelectSwatch(static_cast<int>(swatch));
  if (customSelected_) {
    customSelected_ = false;
    ShowCustom();
  }
  ReadSyncUI();
  // Runs after ReadSyncUI, so the dispatch sees the new colour in the profile.
  if (gVar.ApplyNow) StartApplyDispatch(view_.ShownDevices(), catalogue_);
  return 1;
}

void LightingPanel::OnCustomColour(uint32_t colour) {
  // Ignored while the mode offers no colours.
  if (!coloursOffered_) return;
  SelectSwatch(-1);
  customColour_ = colour & 0xFFFFFF;
  customSelected_ = true;
  ShowCustom();
  ReadSyncUI();
  if (gVar.ApplyNow) StartApplyDispatch(view_.ShownDevices(), catalogue_);
}

}  // namespace vundro
