#pragma once
// The lighting part of the main window: the mode drop-down, the speed and brightness rows of
// check boxes that act as radio buttons, and the eight colour swatches. The logic lives here;
// the window implements LightingView over its controls.
#include <cstdint>
#include <vector>

#include "base/config.h"
#include "catalogue/catalogue.h"
#include "catalogue/profile.h"

namespace vundro {

struct DeviceDefinition;

enum LightingRow : int { kSpeedRow = 0, kBrightnessRow = 1 };
inline constexpr int kRowBoxes = 3;
inline constexpr int kSwatchCount = 8;
// The custom colour choice beside the swatches reports its clicks with this index.
inline constexpr int kCustomSwatchIndex = kSwatchCount;

class LightingView {
 public:
  virtual ~LightingView() = default;
  // Check boxes: row kSpeedRow or kBrightnessRow, box 0 to 2. Setters repaint the box.
  virtual bool IsBoxChecked(int row, int box) = 0;
  virtual void SetBoxChecked(int row, int box, bool checked) = 0;
  virtual bool IsBoxDisabled(int row, int box) = 0;
  virtual void SetBoxDisabled(int row, int box, bool disabled) = 0;
  // Swatches 0 to 7. SetSwatchSelected repaints the swatch.
  virtual uint32_t SwatchColor(int swatch) = 0;
  virtual bool IsSwatchSelected(int swatch) = 0;
  virtual void SetSwatchSelected(int swatch, bool selected) = 0;
  virtual bool IsSwatchDisabled(int swatch) = 0;
  virtual void SetSwatchDisabled(int swatch, bool disabled) = 0;
  virtual void ShowSwatch(int swatch) = 0;
  // The custom colour choice: the colour it shows, whether it is the one in use (no swatch is
  // then) and whether the mode offers colours at all. Repaints it.
  virtual void ShowCustomColour(uint32_t colour, bool selected, bool disabled) = 0;
  // The swatch's rectangle in main window coordinates.
  virtual Rect32 SwatchRect(int swatch) = 0;
  // The mode drop-down (item IDs 0 to 3).
  virtual void SelectDropDownId(int id) = 0;
  virtual int DropDownCurrentId() = 0;
  // Invalidates a rectangle of the main window.
  virtual void InvalidateRect(const Rect32& rect) = 0;
  virtual bool Is4K() = 0;
  // The definitions of the device slots that have a page, in slot order (for ApplyNow).
  virtual std::vector<DeviceDefinition*> ShownDevices() = 0;
};

// Which controls a mode uses.
struct ModeControls {
  bool speed;
  bool brightness;
  bool swatches;
};
ModeControls ControlsForMode(int mode);

inline constexpr Rect32 kLightingArea{298, 131, 784, 480};
inline constexpr Rect32 kLightingArea4K{653, 424, 1340, 932};

class LightingPanel {
 public:
  // catalogue: whose present devices an ApplyNow swatch click writes.
  explicit LightingPanel(LightingView& view, CProList& store = ProfileStore,
                         const CSupportDevList& catalogue = gSupportDevList)
      : view_(view), store_(store), catalogue_(catalogue) {}

  // Shows the stored choice of a mode.
  void ShowSyncMode(int mode);
  void ShowProfile(Profile* profile);
  // Makes the first profile with the ID current and shows it; no such profile changes nothing.
  void ReselectProfile(uint32_t id);
  // Stores the window's brightness, speed and colour into the current mode's choice.
  void ReadSyncUI();
  void SelectSwatch(int index);

  // The drop-down sent its command after the user picked an item.
  void OnDropDownCommand();
  // A box of a row was clicked.
  void OnCheckBoxCommand(int row, int box);
  // WM_COLORBTN_SELECT: lParam is the swatch index. Returns 1.
  int OnColorSelect(intptr_t swatch);
  // The colour chooser gave a colour: it becomes the choice in place of any swatch.
  void OnCustomColour(uint32_t colour);
  // What the custom choice shows, and whether it is the colour in use.
  uint32_t CustomColour() const { return customColour_; }
  bool CustomSelected() const { return customSelected_; }
  // False while the mode offers no colour: the chooser is not opened then.
  bool ColoursOffered() const { return coloursOffered_; }

 private:
  // Unchecks the row's boxes (repainting those that were checked).
  void ClearRow(int row);
  void CheckBox(int row, int box);

  void ShowCustom() { view_.ShowCustomColour(customColour_, customSelected_, !coloursOffered_); }

  LightingView& view_;
  CProList& store_;
  const CSupportDevList& catalogue_;
  // The last colour that no swatch has (white until one is shown or chosen).
  uint32_t customColour_ = 0xFFFFFF;
  bool customSelected_ = false;
  bool coloursOffered_ = false;
};

}  // namespace vundro
