#pragma once
// The device row of the main window: which supported models are attached, the seven device
// slots with their pages, and following USB arrivals and removals. The deciding logic lives
// here; the window shows it through DeviceRowView.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/config.h"
#include "platform/ui.h"

namespace vundro {

struct DeviceDefinition;
class CSupportDevList;
class CProList;

constexpr int kRowSlots = 7;
// Device slots that start-up fills at most; the seventh is kept for an arrival.
constexpr int kStartupPages = 6;

// Ties a device slot to the definition it shows; made on first finding, kept until exit.
struct DevicePage {
  DeviceDefinition* pDefinition = nullptr;
};

// WM_DEVICECHANGE event types and the record's layout (a device-interface broadcast record).
constexpr unsigned kDbtDeviceArrival = 0x8000;
constexpr unsigned kDbtDeviceRemoveComplete = 0x8004;
constexpr uint32_t kDbtDevTypDeviceInterface = 5;
constexpr size_t kDeviceRecordTypeOffset = 4;
constexpr size_t kDeviceRecordPathOffset = 28;
// Paths are taken up to this many UTF-16 units.
constexpr size_t kDevicePathMaxUnits = 259;

// What the row needs from the window that shows it.
class DeviceRowView {
 public:
  virtual ~DeviceRowView() = default;
  // Moves the slot's icon to the rectangle, gives it the picture file (over the window's own
  // background), the name, repaints and shows it. False when the picture did not load; the
  // icon is shown all the same.
  virtual bool PlaceIcon(int slot, const Rect32& rect, const std::string& imagePath, const std::string& name) = 0;
  virtual void HideIcon(int slot) = 0;
  virtual bool IsIconSelected(int slot) = 0;
  // Sets or clears the selected state and repaints the icon.
  virtual void SetIconSelected(int slot, bool selected) = 0;
  // The main window's exit command: save, stop the drivers, free the pages, close.
  virtual void RunExitCommand() = 0;
  // The window that owns the drivers' messages and the information messages.
  virtual WindowHandle OwnerWindow() = 0;
  // A device that was plugged in has been found and shown with its page.
  virtual void DeviceArrived(DeviceDefinition* definition) {}
  // Asks for DeviceRow::OnArrivalTimer in ms (replacing an earlier request) and returns true; a
  // view without a timer returns false, and the row then waits for its arrivals itself.
  virtual bool ScheduleArrivalCheck(uint32_t ms) { return false; }
};

// The path's VID and PID after "USB#VID_" and "PID_" (any case, first occurrence of each),
// exactly four hex digits each. Nothing for any other path.
std::optional<std::pair<uint16_t, uint16_t>> ParseVidPid(const std::string& path);

// 1 when some definition of the list has this VID and PID.
int IsDefinedDevice(const CSupportDevList& list, uint16_t vid, uint16_t pid);

// The rectangle of a position in the row (normal or 4K layout); nothing above position 6.
// shown is the number of icons in the row: seven in the normal layout take the tight row,
// which ends left of the Exit button instead of running under it.
std::optional<Rect32> GetIconRect(int position, int uhd, int shown = 0);

// The device path of a device-interface record, or nothing for another record type or a record
// too short to hold one. size is what the caller can read; the record's own size limits it too.
std::optional<std::string> DeviceInterfacePath(const uint8_t* record, size_t size);

class DeviceRow {
 public:
  DeviceRow(DeviceRowView& view, CSupportDevList& list, CProList& store);
  DeviceRow(const DeviceRow&) = delete;
  DeviceRow& operator=(const DeviceRow&) = delete;

  // Start-up detection: gives every definition a driver that looks for its hardware. Returns
  // the number of present devices; 0 after two of one model (tc_msg11 and the exit command).
  int DetectDevices();
  // The first free slot gets a page for the definition; -1 without definition or free slot.
  int CreatePageForDev(DeviceDefinition* definition);
  // WM_DEVICECHANGE. size: the bytes readable at record (0: trust the record's own size).
  int OnDeviceChange(unsigned eventType, const uint8_t* record, size_t size);
  // Arrival of a defined model: after a settling pause the model's definitions are looked for,
  // with retries. The pauses run on the view's timer when it has one, so the window keeps
  // answering. Every arrival gets a search of its own; path (the device's interface path, when
  // known) tells a repeated announcement of one device, which joins its search.
  void OnDeviceIN(uint16_t vid, uint16_t pid, const std::string& path = {});
  // The view's timer: the next attempt of every arrival that is due.
  void OnArrivalTimer();
  // Removal of a defined model: ends the search of that device (by path; without a path, every
  // search of the model) and handles at most one present definition.
  void OnDeviceOUT(uint16_t vid, uint16_t pid, const std::string& path = {});
  // True while an arrival is still being looked for.
  bool ArrivalsPending() const { return !arrivals_.empty(); }

  void PlaceDeviceIcon(int slot, const Rect32& rect);
  // Places the icons of present definitions in slot order, placeLast after the others, and
  // selects select (-1: neither).
  void LayoutDeviceIcons(int select, int placeLast);
  void SelectDeviceIcon(int slot);
  // A click on a slot's icon: selects it when it shows a present device.
  void OnIconClicked(int slot);
  DevicePage* GetSelectedPage();

  DevicePage* GetPage(int slot) const;
  // The slot whose page shows the definition, or -1.
  int FindSlotOf(const DeviceDefinition* definition) const;
  // The definitions of the slots that have a page, in slot order.
  std::vector<DeviceDefinition*> ShownDefinitions() const;
  // Number of definitions with bPresent set.
  int PresentCount() const;
  // The exit command frees the pages.
  void FreePages();

 private:
  DeviceRowView& view_;
  CSupportDevList& list_;
  CProList& store_;
  std::array<std::unique_ptr<DevicePage>, kRowSlots> pages_;

  // An arrival whose device is being looked for: the definition tried now and its attempts.
  struct PendingArrival {
    uint16_t vid = 0, pid = 0;
    std::string path;  // lower case; empty when not known
    DeviceDefinition* definition = nullptr;
    int attempts = 0;
    uint64_t dueMs = 0;
  };
  std::vector<PendingArrival> arrivals_;
  // The last shown device went while arrivals were looked for: the program ends when they are
  // all over and none was found.
  bool exitWhenNoArrival_ = false;
  // Runs the exit command when that time has come; true when it ran.
  bool ExitIfNothingArrived();

  // Starts on the first definition of the model after `after` (null: from the start) that gets
  // a driver; false when none is left.
  bool BeginArrival(PendingArrival& arrival, const DeviceDefinition* after);
  // One attempt to find the arrival's device; true when its search has ended.
  bool TryArrival(PendingArrival& arrival);
  // Makes the attempts due by until.
  void RunDueArrivals(uint64_t until);
  // Gives up a search's driver unless the device is present or another search uses it.
  void ReleaseSearchDriver(DeviceDefinition* definition);
  // FindDev under the driver's access lock; the boxes it raises are kept for ShowHeldBoxes.
  int FindUnderLock(DeviceDefinition* definition);

  // Boxes are shown only when the outermost call into the row returns: a box's message loop
  // hands arrivals, removals, timers and the exit command to the window, and none of them may
  // find the row half-way through a change or a driver lock held.
  struct HeldBox {
    bool info = false;  // the skinned information message, else a message box
    std::string text, caption;
    unsigned style = 0;
  };
  std::vector<HeldBox> boxes_;
  int depth_ = 0;
  bool showingBoxes_ = false;
  class Entry {
   public:
    explicit Entry(DeviceRow& row) : row_(row) { ++row_.depth_; }
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    DeviceRow& row_;
  };
  void ShowHeldBoxes();
  // Asks the view for the timer of the next due arrival, or waits for it here when the view
  // has no timer.
  void WaitForArrivals();
};

}  // namespace vundro
