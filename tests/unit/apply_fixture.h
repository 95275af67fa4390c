#pragma once
// The apply engine under test: a catalogue of definitions with recording drivers, a current
// profile holding their blocks, the virtual clock and a recording Ui that finds a progress
// dialog; and a lighting view that keeps the control states in plain arrays.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/messages.h"
#include "catalogue/catalogue.h"
#include "catalogue/profile.h"
#include "log_capture.h"
#include "mainwnd/apply_flow.h"
#include "mainwnd/lighting_panel.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "test_support.h"

namespace vundro::test {

inline constexpr WindowHandle kOwnerWindow = 0x99;

inline constexpr WindowHandle kProgressWindow = 0x4242;

class RecordingDriver : public CHidDev {
 public:
  RecordingDriver(HidHandle handle, int result) : handle_(handle), result_(result) {}
  ~RecordingDriver() override {
    if (destroyed) *destroyed = true;
  }
  int FindDev(int, int) override { return findResult; }
  HidHandle GetDevHandle() override { return handle_; }
  int ApplySetting(Profile* profile, WindowHandle progress, unsigned message, uint32_t flags) override {
    lastFlags = flags;
    lastProgress = progress;
    lastMessage = message;
    hadProfile = profile != nullptr;
    if (onApply) onApply(profile);
    ++applies;
    return result_;
  }
  void LoadDefault(DeviceProfile* block) override {
    ++defaultsLoaded;
    if (block) block->modes[0].nCurEffect = 7;
  }

  std::atomic<int> applies{0};
  std::atomic<int> defaultsLoaded{0};
  std::atomic<uint32_t> lastFlags{0};
  std::atomic<WindowHandle> lastProgress{1};
  std::atomic<unsigned> lastMessage{0};
  std::atomic<bool> hadProfile{false};
  std::function<void(Profile*)> onApply;  // runs on the worker thread
  std::atomic<int> findResult{1};
  std::atomic<bool>* destroyed = nullptr;  // set when the driver is deleted

 private:
  HidHandle handle_;
  int result_;
};

class ApplyEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui.foundWindow = kProgressWindow;
    current = ProfileStore.Append(NewProfile());
    current->dwMagic = kProfileMagic;
    current->dwId = 0x123456;
    SetSyncDefaults(current);
    ProfileStore.SetCurrent(current);
    StartApplyThread(kOwnerWindow);
  }
  void TearDown() override {
    // A test that stopped early must not leave the worker waiting for good.
    try {
      release_.set_value();
    } catch (const std::future_error&) {
    }
    EndApplyThread();
    TakeApplyFailures();
    catalogue.RemoveAll();
    ProfileStore.RemoveAll();
    gVar.GoWithNoDev = 0;
    gVar.ApplyNow = 0;
  }

  // A definition with a recording driver and a block in the current profile (unless noBlock).
  RecordingDriver* AddDevice(const std::string& name, bool present, HidHandle handle = 0x10, int result = 1,
                             bool noBlock = false) {
    const int n = catalogue.GetCount();
    DeviceDefinition def;
    def.VID = 0x3A00;
    def.PID = static_cast<uint16_t>(0x100 + n);
    def.Name = name;
    def.bPresent = present ? 1 : 0;
    def.pCaps = AllocDeviceCaps();
    auto* driver = new RecordingDriver(handle, result);
    def.pDriver = driver;
    DeviceDefinition* record = NewDefinitionRecord(def);
    catalogue.Add(record);
    definitions.push_back(record);
    if (!noBlock) {
      DeviceProfile& block = current->devices[n];
      block.VID = def.VID;
      block.PID = def.PID;
    }
    return driver;
  }
  std::vector<RecordingUi::Call> Posts() {
    std::vector<RecordingUi::Call> posts;
    for (const auto& call : ui.Calls())
      if (call.kind == "post") posts.push_back(call);
    return posts;
  }
  // The percentages posted, with -1 for WM_CLOSE; all to the progress window but the failure
  // news to the owner.
  std::vector<int> Progress() {
    std::vector<int> values;
    for (const auto& post : Posts()) {
      if (post.window == kOwnerWindow && post.message == WM_APPLY_FAILED) continue;
      EXPECT_EQ(post.window, kProgressWindow);
      values.push_back(post.message == kWmClose ? -1 : static_cast<int>(post.wParam));
    }
    return values;
  }
  // Starts a dispatch whose write of the device waits in the worker until FinishHeldDispatch:
  // an apply that is still running.
  void StartHeldDispatch(RecordingDriver* device) {
    entered_ = {};
    release_ = {};
    std::shared_future<void> go = release_.get_future().share();
    device->onApply = [this, go](Profile*) {
      entered_.set_value();
      go.wait();
    };
    ASSERT_TRUE(StartApplyDispatch(definitions, catalogue));
    entered_.get_future().wait();
  }
  void FinishHeldDispatch(RecordingDriver* device) {
    release_.set_value();
    JoinApplyDispatchers();
    device->onApply = nullptr;
  }
  void Dispatch(uint32_t flags = APPLY_LED) {
    ASSERT_TRUE(StartApplyDispatch(definitions, catalogue, flags));
    JoinApplyDispatchers();
  }

  VirtualClock clock;
  ScopedClock useClock{clock};
  RecordingUi ui;
  ScopedUi useUi{ui};
  LogCapture log;
  CSupportDevList catalogue;
  std::vector<DeviceDefinition*> definitions;
  Profile* current = nullptr;

 private:
  std::promise<void> entered_, release_;
};

// Control states in arrays; swatch i is 40 pixels right of swatch i - 1.
class FakeLightingView : public LightingView {
 public:
  FakeLightingView() {
    const uint32_t defaults[kSwatchCount] = {0x0000FF, 0x0080FF, 0x00FFFF, 0x00FF00,
                                             0xFFFF00, 0xFF0000, 0xFF00FF, 0xFFFFFF};
    std::copy(std::begin(defaults), std::end(defaults), colors);
  }
  bool IsBoxChecked(int row, int box) override { return checked[row][box]; }
  void SetBoxChecked(int row, int box, bool value) override {
    checked[row][box] = value;
    ++boxRepaints;
  }
  bool IsBoxDisabled(int row, int box) override { return boxDisabled[row][box]; }
  void SetBoxDisabled(int row, int box, bool value) override { boxDisabled[row][box] = value; }
  uint32_t SwatchColor(int swatch) override { return colors[swatch]; }
  bool IsSwatchSelected(int swatch) override { return selected[swatch]; }
  void SetSwatchSelected(int swatch, bool value) override { selected[swatch] = value; }
  bool IsSwatchDisabled(int swatch) override { return swatchDisabled[swatch]; }
  void SetSwatchDisabled(int swatch, bool value) override { swatchDisabled[swatch] = value; }
  void ShowSwatch(int swatch) override { visible[swatch] = true; }
  void ShowCustomColour(uint32_t colour, bool inUse, bool greyed) override {
    customColour = colour;
    customSelected = inUse;
    customDisabled = greyed;
  }
  Rect32 SwatchRect(int swatch) override { return {300 + 40 * swatch, 400, 330 + 40 * swatch, 430}; }
  void SelectDropDownId(int id) override { dropDownId = id; }
  int DropDownCurrentId() override { return dropDownId; }
  void InvalidateRect(const Rect32& rect) override { invalidated.push_back(rect); }
  bool Is4K() override { return fourK; }
  std::vector<DeviceDefinition*> ShownDevices() override { return shown; }

  // The checked box of a row, or -1.
  int Checked(int row) const {
    for (int box = 0; box < kRowBoxes; ++box)
      if (checked[row][box]) return box;
    return -1;
  }
  int Selected() const {
    for (int i = 0; i < kSwatchCount; ++i)
      if (selected[i]) return i;
    return -1;
  }

  bool checked[2][kRowBoxes] = {};
  bool boxDisabled[2][kRowBoxes] = {};
  uint32_t colors[kSwatchCount];
  bool selected[kSwatchCount] = {};
  bool swatchDisabled[kSwatchCount] = {};
  bool visible[kSwatchCount] = {};
  uint32_t customColour = 0;
  bool customSelected = false;
  bool customDisabled = true;
  int dropDownId = 0;
  int boxRepaints = 0;
  bool fourK = false;
  std::vector<Rect32> invalidated;
  std::vector<DeviceDefinition*> shown;
};

}  // namespace vundro::test
