/*
 * Tracks which supported HID devices are present, gives each a page in one of kRowSlots slots, and
 * lays their icons out in a row. DetectDevices searches every definition at start. OnDeviceChange
 * turns a notification record into an interface path and a VID/PID and passes arrivals and
 * removals on. An arrival is searched for again and again on the clock, through a view timer or by
 * sleeping, until it is found or given up. A removal lays the icons out again and may end the
 * program. Boxes raised along the way are held in boxes_ and shown once the outermost Entry ends.
 */
#include "mainwnd/device_row.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/globals.h"
#include "base/log.h"
#include "base/texts.h"
#include "catalogue/catalogue.h"
#include "catalogue/profile.h"
#include "devices/apply_steps.h"
#include "devices/device_blocks.h"
#include "devices/hid_access.h"
#include "devices/hid_dev.h"
#include "devices/init_hid_dev.h"
#include "mainwnd/apply_flow.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/text.h"

namespace vundro {

namespace {

// An arrival is first tried 500 ms after it is reported, then every second. Counting attempts in
// TryArrival, the tries come at 500, 1500, 2500 and 3500 ms, and the search is given up at 4500
// ms.
constexpr uint32_t kArrivalSettleMs = 500;
constexpr uint32_t kArrivalRetryMs = 1000;
constexpr int kArrivalAttempts = 4;

// Position of needle in haystack ignoring ASCII case, or npos.
size_t FindNoCase(const std::string& haystack, std::string_view needle) {
  return ToLowerAscii(haystack).find(ToLowerAscii(needle));
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Four hex digits at pos, all of them digits.
std::optional<uint16_t> FourHexDigits(const std::string& text, size_t pos) {
  if (pos + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  for (size_t i = pos; i < pos + 4; ++i) {
    const char c = text[i];
    if (!IsHexDigit(c)) return std::nullopt;
    // Example: "00fF" reads 0, 0, 15, 15 and gives 255. The c | 0x20 lowers an upper-case letter,
    // so one subtraction serves both cases.
    value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return static_cast<uint16_t>(value);
}

// Takes the definition's driver away; a running dispatch may still hand it to the worker, so it
// is retired rather than deleted.
void DropDriver(DeviceDefinition* d) {
  RetireDriver(d->pDriver);
  d->pDriver = nullptr;
}

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

std::optional<std::pair<uint16_t, uint16_t>> ParseVidPid(const std::string& fullPath) {
  // The two markers are searched for apart and without regard to case, so "usb#vid_1a2f&pid_00ff#"
  // gives (0x1A2F, 0x00FF). A missing marker, or any of the four characters that is not hex, gives
  // nothing.
  const std::string path = TruncateUtf16Units(fullPath, kDevicePathMaxUnits);
  static constexpr std::string_view kVid = "USB#VID_";
  static constexpr std::string_view kPid = "PID_";
  const size_t vidAt = FindNoCase(path, kVid);
  const size_t pidAt = FindNoCase(path, kPid);
  if (vidAt == std::string::npos || pidAt == std::string::npos) return std::nullopt;
  const auto vid = FourHexDigits(path, vidAt + kVid.size());
  const auto pid = FourHexDigits(path, pidAt + kPid.size());
  if (!vid || !pid) return std::nullopt;
  return std::make_pair(*vid, *pid);
}

int IsDefinedDevice(const CSupportDevList& list, uint16_t vid, uint16_t pid) {
  for (const DeviceDefinition* d : list.Items())
    if (d->VID == vid && d->PID == pid) return 1;
  return 0;
}

std::optional<Rect32> GetIconRect(int position, int uhd, int shown) {
  if (position < 0 || position >= kRowSlots) return std::nullopt;
  if (uhd) {
    // Seven positions end at 1591, left of Exit (1747): nothing to tighten.
    const int left = 45 + 221 * position;
    return Rect32{left, 1120, left + 220, 1120 + 130};
  }
  if (shown >= kRowSlots) {
    // The seventh of 141-pixel steps would lie under Exit (874..973); seven icons of 121
    // pixels in 122-pixel steps end at 863, so Exit stays visible and clickable. The pictures
    // scale down to the narrower icons.
    const int left = 10 + 122 * position;
    return Rect32{left, 540, left + 121, 540 + 100};
  }
  // With fewer than kRowSlots icons shown, the 141-pixel steps fit: position 2 spans 292 to 432.
  const int left = 10 + 141 * position;
  return Rect32{left, 540, left + 140, 540 + 100};
}

std::optional<std::string> DeviceInterfacePath(const uint8_t* record, size_t size) {
  // A size of 0 lets the record's own size field bound the read; otherwise the smaller of the two
  // does. Both are checked to cover the header, so readable minus kDeviceRecordPathOffset cannot
  // wrap. Example: a recordSize 10 bytes past the offset gives at most 5 UTF-16 units, fewer if a
  // NUL comes first.
  if (!record || (size != 0 && size < kDeviceRecordPathOffset)) return std::nullopt;
  const uint32_t recordSize = ReadU32(record);
  if (ReadU32(record + kDeviceRecordTypeOffset) != kDbtDevTypDeviceInterface) return std::nullopt;
  if (recordSize < kDeviceRecordPathOffset) return std::nullopt;
  const size_t readable = size == 0 ? recordSize : std::min<size_t>(size, recordSize);
  const size_t maxUnits = std::min((readable - kDeviceRecordPathOffset) / 2, kDevicePathMaxUnits);
  std::u16string path;
  for (size_t i = 0; i < maxUnits; ++i) {
    char16_t unit;
    std::memcpy(&unit, record + kDeviceRecordPathOffset + 2 * i, 2);
    if (unit == 0) break;
    path.push_back(unit);
  }
  return Utf16ToUtf8(path);
}

DeviceRow::DeviceRow(DeviceRowView& view, CSupportDevList& list, CProList& store)
    : view_(view), list_(list), store_(store) {}

DeviceRow::Entry::~Entry() {
  // Boxes held during nested calls are shown only after the outermost one returns, once the row is
  // no longer being changed.
  if (--row_.depth_ == 0) row_.ShowHeldBoxes();
}

void DeviceRow::ShowHeldBoxes() {
  if (showingBoxes_) return;  // the loop further out shows them
  showingBoxes_ = true;
  while (!boxes_.empty()) {
    // The box is copied and erased before it is shown. Showing it may let events run that queue
    // more boxes; their nested calls stop at the guard, and this loop shows those boxes too.
    const HeldBox box = boxes_.front();
    boxes_.erase(boxes_.begin());
    if (box.info) {
      GetUi().ShowInfoMessage(view_.OwnerWindow(), box.text);
    } else {
      GetUi().ShowMessageBox(box.text, box.caption, box.style);
    }
  }
  showingBoxes_ = false;
}

int DeviceRow::FindUnderLock(DeviceDefinition* d) {
  // Boxes the driver raises during FindDev are collected here and queued only after the lock is
  // let go, so none waits for a click while the apply worker is kept from the device. The caller
  // must have set d->pDriver.
  DeferredApplyMessages driverBoxes;
  int n = 0;
  {
    // A driver kept from an earlier finding may still be written by the apply worker.
    std::lock_guard access(d->pDriver->m_accessLock);
    n = d->pDriver->FindDev(0, 0);
  }
  for (DeferredApplyMessages::Box& box : driverBoxes.Take())
    boxes_.push_back({false, std::move(box.text), std::move(box.caption), box.style});
  return n;
}

int DeviceRow::DetectDevices() {
  const Entry entry(*this);
  const InterfaceListingScope listing;  // one enumeration for every definition's search
  int count = 0;
  for (DeviceDefinition* d : list_.Items()) {
    if (!d->pDriver) InitHidDev(d);
    if (!d->pDriver) continue;
    const int n = FindUnderLock(d);
    // More than one device for one definition ends the program after the message; the remaining
    // definitions are not searched and 0 is returned.
    if (n > 1) {
      GetUi().ShowInfoMessage(view_.OwnerWindow(), Msg(11));
      view_.RunExitCommand();
      return 0;
    }
    // With gVar.Suwnd nonzero, a definition counts as present even when nothing was found.
    if (n == 1 || gVar.Suwnd != 0) {
      d->bPresent = 1;
      // The sensor is read from the first four bytes of the caps, and only when none is set yet.
      if (d->nCurSensor == 0 && d->pCaps) d->nCurSensor = static_cast<int>(ReadU32(d->pCaps->typeData));
      ++count;
    } else {
      d->bPresent = 0;
      // An absent definition gives up its driver; a later search makes a new one through
      // InitHidDev.
      DropDriver(d);
    }
  }
  return count;
}

int DeviceRow::CreatePageForDev(DeviceDefinition* definition) {
  if (!definition) return -1;
  // Takes the lowest free slot. It returns -1 for a null definition or a full row.
  int slot = 0;
  while (slot < kRowSlots && pages_[slot]) ++slot;
  if (slot == kRowSlots) return -1;
  pfnLog("CreatePageForDev: %s", definition->Name.c_str());
  auto page = std::make_unique<DevicePage>();
  if (definition->pDriver) definition->pDriver->AttachWnd(view_.OwnerWindow());
  page->pDefinition = definition;
  pages_[slot] = std::move(page);
  return slot;
}

int DeviceRow::OnDeviceChange(unsigned eventType, const uint8_t* record, size_t size) {
  const Entry entry(*this);
  // Always returns 1. Other events, records without an interface path and ids that no definition
  // has are ignored.
  if (eventType != kDbtDeviceArrival && eventType != kDbtDeviceRemoveComplete) return 1;
  const auto path = DeviceInterfacePath(record, size);
  if (!path) return 1;
  if (eventType == kDbtDeviceArrival) pfnLog("arrive device:  %s", path->c_str());
  const auto ids = ParseVidPid(*path);
  if (!ids || !IsDefinedDevice(list_, ids->first, ids->second)) return 1;
  if (eventType == kDbtDeviceArrival) {
    pfnLog("Device IN");
    OnDeviceIN(ids->first, ids->second, *path);
  } else {
    pfnLog("Device OUT");
    OnDeviceOUT(ids->first, ids->second, *path);
  }
  return 1;
}

void DeviceRow::OnDeviceIN(uint16_t vid, uint16_t pid, const std::string& path) {
  const Entry entry(*this);
  // Beyond kStartupPages present devices, an arrival only queues an information box.
  if (PresentCount() > kStartupPages) {
    boxes_.push_back({true, Msg(4), {}, 0});
    return;
  }
  // Paths are compared in lower case. An empty path never matches, so each such arrival gets its
  // own search.
  const std::string key = ToLowerAscii(path);
  if (!key.empty())
    for (const PendingArrival& a : arrivals_)
      if (a.path == key) return;  // this device is already being looked for
  PendingArrival arrival;
  arrival.vid = vid;
  arrival.pid = pid;
  arrival.path = key;
  // BeginArrival returns false when every definition with these ids is present or cannot get a
  // driver.
  if (!BeginArrival(arrival, nullptr)) return;
  arrivals_.push_back(arrival);
  WaitForArrivals();
}

bool DeviceRow::BeginArrival(PendingArrival& arrival, const DeviceDefinition* after) {
  // A non-null after continues the scan past that definition in list order, so an arrival can move
  // on to another definition with the same VID and PID. A nullptr starts at the front.
  bool past = after == nullptr;
  for (DeviceDefinition* d : list_.Items()) {
    if (!past) {
      past = d == after;
      continue;
    }
    if (d->VID != arrival.vid || d->PID != arrival.pid || d->bPresent == 1) continue;
    pfnLog("OnDeviceIN: Start detect, VID=%04X  PID=%04X  Name=%s", arrival.vid, arrival.pid, d->Name.c_str());
    if (!d->pDriver) InitHidDev(d);
    if (!d->pDriver) {
      pfnLog("OnDeviceIN: InitHidDev Failed");
      continue;
    }
    arrival.definition = d;
    arrival.attempts = 0;
    arrival.dueMs = GetClock().NowMs() + kArrivalSettleMs;
    return true;
  }
  return false;
}

void DeviceRow::ReleaseSearchDriver(DeviceDefinition* d) {
  // The driver stays while the device is present or while another pending arrival still searches
  // with it.
  if (!d || d->bPresent == 1) return;
  for (const PendingArrival& a : arrivals_)
    if (a.definition == d) return;
  DropDriver(d);
}

bool DeviceRow::TryArrival(PendingArrival& arrival) {
  // Returns true when the arrival is finished and stays out of the list, false to keep it until
  // its new dueMs.
  DeviceDefinition* d = arrival.definition;
  // Another search found this model meanwhile: this arrival is another device.
  if (d->bPresent == 1) return !BeginArrival(arrival, d);
  if (arrival.attempts == kArrivalAttempts) {
    ReleaseSearchDriver(d);
    return !BeginArrival(arrival, d);
  }
  if (!d->pDriver) InitHidDev(d);  // given up by a search that ended meanwhile
  if (!d->pDriver) return !BeginArrival(arrival, d);
  const int n = FindUnderLock(d);
  pfnLog("OnDeviceIN: DevNum=%d", n);
  // Several devices for one definition end this search without a page.
  if (n > 1) return true;
  if (n > 0) {
    pfnLog("OnDeviceIN: Find device success");
    d->bPresent = 1;
    {
      ProfileWriteLock lock;  // the worker may be copying the current profile
      EnsureDeviceProfile(d, store_, list_);
    }
    // A page kept from an earlier presence is reused. With no free slot, slot stays -1 and nothing
    // gets selected.
    int slot = FindSlotOf(d);
    if (slot < 0) slot = CreatePageForDev(d);
    // Passing the slot as placeLast puts the new icon at the end of the row and selects it.
    LayoutDeviceIcons(slot, slot);
    if (slot >= 0) view_.DeviceArrived(d);
    return true;
  }
  // After the last attempt too: the search gives up a second later.
  ++arrival.attempts;
  arrival.dueMs = GetClock().NowMs() + kArrivalRetryMs;
  return false;
}

void DeviceRow::OnArrivalTimer() {
  const Entry entry(*this);
  // A window timer may fire a little early; an attempt that close to its time is made now.
  constexpr uint64_t kTimerSlackMs = 16;
  RunDueArrivals(GetClock().NowMs() + kTimerSlackMs);
  WaitForArrivals();
}

void DeviceRow::RunDueArrivals(uint64_t until) {
  std::vector<PendingArrival> due;
  // Due arrivals are taken out before any is tried, because TryArrival may restart one on another
  // definition. The ones kept go back at the end, in arrival order.
  for (auto a = arrivals_.begin(); a != arrivals_.end();) {
    if (a->dueMs > until) {
      ++a;
    } else {
      due.push_back(*a);
      a = arrivals_.erase(a);
    }
  }
  // Out of the list while tried, in arrival order.
  for (PendingArrival& arrival : due)
    if (!TryArrival(arrival)) arrivals_.push_back(arrival);
  // Checked after each round, so a removal that was waiting on the last search can end the
  // program.
  ExitIfNothingArrived();
}

bool DeviceRow::ExitIfNothingArrived() {
  // OnDeviceOUT sets the flag when the last shown device left while searches were running. The
  // flag is cleared once the searches are all done, and the program ends only if no device turned
  // up.
  if (!exitWhenNoArrival_ || !arrivals_.empty()) return false;
  exitWhenNoArrival_ = false;
  if (PresentCount() > 0) return false;
  view_.RunExitCommand();
  return true;
}

void DeviceRow::WaitForArrivals() {
  while (!arrivals_.empty()) {
    uint64_t due = arrivals_.front().dueMs;
    // Example: arrivals due at now+300 and now+900 give a wait of 300.
    for (const PendingArrival& a : arrivals_) due = std::min(due, a.dueMs);
    const uint64_t now = GetClock().NowMs();
    const uint32_t wait = due > now ? static_cast<uint32_t>(due - now) : 0;
    // When a timer is scheduled, OnArrivalTimer carries on. Without one, the row sleeps and tries
    // here, blocking until every arrival has ended.
    if (view_.ScheduleArrivalCheck(wait)) return;
    GetClock().Sleep(wait);
    RunDueArrivals(GetClock().NowMs());
  }
}

void DeviceRow::OnDeviceOUT(uint16_t vid, uint16_t pid, const std::string& path) {
  const Entry entry(*this);
  // Gone again before it was found: its search ends, and its next arrival starts a new one.
  // Searches of other devices of the model go on.
  const std::string key = ToLowerAscii(path);
  bool ended = false;
  for (auto a = arrivals_.begin(); a != arrivals_.end();) {
    // An empty path ends every search of this model; otherwise only the search with the same path
    // ends.
    if (a->vid != vid || a->pid != pid || (!key.empty() && a->path != key)) {
      ++a;
      continue;
    }
    pfnLog("OnDeviceIN: VID=%04X  PID=%04X removed before it was found", vid, pid);
    DeviceDefinition* definition = a->definition;
    a = arrivals_.erase(a);
    ReleaseSearchDriver(definition);
    ended = true;
  }
  if (ended && ExitIfNothingArrived()) return;
  for (DeviceDefinition* d : list_.Items()) {
    if (d->VID != vid || d->PID != pid || d->bPresent == 0) continue;
    // The apply worker may be writing this device; FindDev reopens its handles.
    const int n = d->pDriver ? FindUnderLock(d) : 0;
    // A definition whose driver still finds a device stays present.
    if (n >= 1) continue;
    d->bPresent = 0;
    DevicePage* selected = GetSelectedPage();
    if (!selected) {
      LayoutDeviceIcons(-1, -1);
    } else if (selected->pDefinition == d) {
      int next = -1;
      // The first slot with a present device is selected next. d is already marked absent, so it
      // is skipped.
      for (int slot = 0; slot < kRowSlots && next < 0; ++slot)
        if (pages_[slot] && pages_[slot]->pDefinition && pages_[slot]->pDefinition->bPresent) next = slot;
      if (next < 0) {
        if (!arrivals_.empty()) {
          // A device that arrived may be found yet: the program ends only when none is.
          exitWhenNoArrival_ = true;
          LayoutDeviceIcons(-1, -1);
          return;
        }
        view_.RunExitCommand();
        return;
      }
      LayoutDeviceIcons(next, -1);
    } else {
      LayoutDeviceIcons(FindSlotOf(selected->pDefinition), -1);
    }
    // Only the first definition of the model that lost its device is handled.
    return;
  }
}

void DeviceRow::PlaceDeviceIcon(int slot, const Rect32& rect) {
  const DevicePage* page = GetPage(slot);
  if (!page || !page->pDefinition) return;
  const DeviceDefinition& d = *page->pDefinition;
  // When the view cannot place the icon, an error box naming the image path is queued and the
  // layout goes on.
  const std::string image = d.Folder + kPathSep + "icon.png";
  if (!view_.PlaceIcon(slot, rect, image, d.Name))
    boxes_.push_back({false, Format("File not find: %s", image.c_str()), "Error", kMbOk});
}

void DeviceRow::LayoutDeviceIcons(int select, int placeLast) {
  const Entry entry(*this);
  const auto shows = [this](int slot) {
    const DevicePage* page = pages_[slot].get();
    return page && page->pDefinition && page->pDefinition->bPresent;
  };
  int shown = 0;
  // The count of shown icons decides whether GetIconRect uses the narrow spacing.
  for (int slot = 0; slot < kRowSlots; ++slot) shown += shows(slot) ? 1 : 0;
  int position = 0;
  bool last = false;
  for (int slot = 0; slot < kRowSlots; ++slot) {
    if (shows(slot)) {
      // Example: with slots 0, 2 and 3 shown and placeLast 0, slot 2 gets position 0, slot 3
      // position 1 and slot 0 position 2.
      if (slot == placeLast) {
        last = true;
      } else if (const auto rect = GetIconRect(position++, gb4K, shown)) {
        PlaceDeviceIcon(slot, *rect);
      }
    } else {
      view_.HideIcon(slot);
    }
  }
  if (last) {
    if (const auto rect = GetIconRect(position, gb4K, shown)) PlaceDeviceIcon(placeLast, *rect);
  }
  // A select of -1 only lays the row out, because SelectDeviceIcon ignores it.
  SelectDeviceIcon(select);
}

void DeviceRow::SelectDeviceIcon(int slot) {
  if (slot < 0 || slot >= kRowSlots) return;
  // Only icons that differ from the wanted state are changed.
  for (int other = 0; other < kRowSlots; ++other)
    if (other != slot && pages_[other] && view_.IsIconSelected(other)) view_.SetIconSelected(other, false);
  if (!view_.IsIconSelected(slot)) view_.SetIconSelected(slot, true);
}

void DeviceRow::OnIconClicked(int slot) {
  const DevicePage* page = GetPage(slot);
  // The icon of an absent device cannot be selected.
  if (page && page->pDefinition && page->pDefinition->bPresent) SelectDeviceIcon(slot);
}

DevicePage* DeviceRow::GetSelectedPage() {
  for (int slot = 0; slot < kRowSlots; ++slot)
    if (view_.IsIconSelected(slot)) return pages_[slot].get();
  return nullptr;
}

DevicePage* DeviceRow::GetPage(int slot) const { return slot >= 0 && slot < kRowSlots ? pages_[slot].get() : nullptr; }

int DeviceRow::FindSlotOf(const DeviceDefinition* definition) const {
  for (int slot = 0; slot < kRowSlots; ++slot)
    if (pages_[slot] && pages_[slot]->pDefinition == definition) return slot;
  return -1;
}

std::vector<DeviceDefinition*> DeviceRow::ShownDefinitions() const {
  std::vector<DeviceDefinition*> shown;
  // Every page with a definition counts, present or not, in slot order.
  for (const auto& page : pages_)
    if (page && page->pDefinition) shown.push_back(page->pDefinition);
  return shown;
}

int DeviceRow::PresentCount() const {
  int count = 0;
  for (const DeviceDefinition* d : list_.Items())
    if (d->bPresent) ++count;
  return count;
}

void DeviceRow::FreePages() {
  // Ends every pending search and drops the held boxes without showing them.
  arrivals_.clear();
  boxes_.clear();  // nothing is left to tell about
  exitWhenNoArrival_ = false;
  for (auto& page : pages_) page.reset();
}

}  // namespace vundro
