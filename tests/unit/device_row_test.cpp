// The device row against the shipped definitions and the emulated HID system: detection,
// arrival with its retries, removal and the icon layout, driven by real device-change records.
#include "mainwnd/device_row.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <optional>

#include "base/config.h"
#include "base/globals.h"
#include "base/texts.h"
#include "catalogue/catalogue.h"
#include "catalogue/profile.h"
#include "catalogue/sensors.h"
#include "devices/apply_steps.h"
#include "devices/device_blocks.h"
#include "devices/hid_dev.h"
#include "devices/init_hid_dev.h"
#include "emulated_hid_system.h"
#include "emulation_file.h"
#include "log_capture.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "test_support.h"

namespace vundro {
namespace {

// The window side of the row: what each icon shows.
class FakeView : public DeviceRowView {
 public:
  struct Icon {
    bool visible = false;
    bool selected = false;
    Rect32 rect;
    std::string name;
  };
  bool PlaceIcon(int slot, const Rect32& rect, const std::string& imagePath, const std::string& name) override {
    icons[slot].visible = true;
    icons[slot].rect = rect;
    icons[slot].name = name;
    return FileExists(imagePath);
  }
  void HideIcon(int slot) override { icons[slot].visible = false; }
  bool IsIconSelected(int slot) override { return icons[slot].selected; }
  void SetIconSelected(int slot, bool selected) override { icons[slot].selected = selected; }
  void RunExitCommand() override { ++exits; }
  WindowHandle OwnerWindow() override { return 0x4242; }
  bool ScheduleArrivalCheck(uint32_t ms) override {
    if (!hasTimer) return false;
    timer = ms;
    return true;
  }

  // Position in the row of a visible icon, from its rectangle.
  int Position(int slot) const { return icons[slot].visible ? (icons[slot].rect.left - 10) / 141 : -1; }
  int SelectedSlot() const {
    for (int s = 0; s < kRowSlots; ++s)
      if (icons[s].selected) return s;
    return -1;
  }

  Icon icons[kRowSlots];
  int exits = 0;
  bool hasTimer = false;          // a window with a timer: the row does not wait itself
  std::optional<uint32_t> timer;  // the pending timer request
};

// A WM_DEVICECHANGE device-interface record for a path.
std::vector<uint8_t> InterfaceRecord(const std::string& path, uint32_t type = kDbtDevTypDeviceInterface) {
  const std::u16string wide = Utf8ToUtf16(path);
  std::vector<uint8_t> record(kDeviceRecordPathOffset + 2 * (wide.size() + 1), 0);
  const uint32_t size = static_cast<uint32_t>(record.size());
  std::memcpy(record.data(), &size, 4);
  std::memcpy(record.data() + kDeviceRecordTypeOffset, &type, 4);
  std::memcpy(record.data() + kDeviceRecordPathOffset, wide.data(), 2 * wide.size());
  return record;
}

// Hands the row an arrival or removal record of a USB device with that path.
void Announce(DeviceRow& row, bool arrival, const std::string& path) {
  const auto record = InterfaceRecord(path);
  row.OnDeviceChange(arrival ? kDbtDeviceArrival : kDbtDeviceRemoveComplete, record.data(), record.size());
}

std::string UsbPath(const DeviceDefinition& d, int instance) {
  return Format("\\\\?\\USB#VID_%04X&PID_%04X#%d#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", d.VID, d.PID, instance);
}

// The emulated system, counting how often the present interfaces are listed.
class CountingHidSystem : public emu::EmulatedHidSystem {
 public:
  std::unique_ptr<HidInterfaceSet> OpenInterfaceSet() override {
    ++listings;
    return emu::EmulatedHidSystem::OpenInterfaceSet();
  }
  int listings = 0;
};

class DeviceRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildSensorTables();
    gVar.OnlyShow.clear();
    gVar.Suwnd = 0;
    gb4K = 0;
    programDir_ = test::ProgramDir();
    // The wired JX keyboard's driver answers "found" without looking, so it stays out of the
    // catalogue here: the models the tests attach, and the fan.
    const std::pair<DefinitionReader, const char*> models[] = {
        {ReadMouseIni, "ms/QRNM2207/QRNM2207.ini"},
        {ReadKeyboardIni, "kb/VK61/VK61.ini"},
        {ReadKeyboardIni, "kb/VK100/VK100.ini"},
        {ReadFanIni, "fan/VF120/VF120.ini"},
    };
    for (const auto& [reader, file] : models) reader(ProgramFile(std::string("Dev/") + file), list);
    ASSERT_EQ(list.GetCount(), 4);
    tc_msg[3] = "too many";
    tc_msg[10] = "two of one model";
    auto profile = NewProfile();
    SetSyncDefaults(profile.get());
    store.SetCurrent(store.Append(std::move(profile)));
    hid.SetDeviceEventCallback([this](const emu::DeviceEvent& e) { events.push_back(e); });
  }
  void TearDown() override {
    gVar.Suwnd = 0;
    tc_msg[3].clear();
    tc_msg[10].clear();
  }

  std::string ProgramFile(std::string relative) const {
    for (char& c : relative)
      if (c == '/') c = kPathSep;
    return programDir_ + relative;
  }
  // Attaches shipped models by definition file (below Dev), plugged in.
  void Attach(const std::vector<std::string>& definitions) {
    std::string text;
    for (size_t i = 0; i < definitions.size(); ++i)
      text += Format("[Device%zu]\nDefinition=Dev/%s\n", i + 1, definitions[i].c_str());
    ASSERT_TRUE(emu::LoadEmulationFile(hid, dir_.Write("emu.ini", text), programDir_).empty());
    events.clear();
  }
  DeviceDefinition* Definition(const std::string& name) {
    for (DeviceDefinition* d : list.Items())
      if (d->Name == name) return d;
    return nullptr;
  }
  // Start-up as the main window runs it: detect, pages for the present ones, slot 0 selected.
  int StartUp() {
    const int found = row.DetectDevices();
    for (DeviceDefinition* d : list.Items()) {
      if (!d->bPresent) continue;
      EnsureDeviceProfile(d, store);
      row.CreatePageForDev(d);
    }
    row.LayoutDeviceIcons(0, -1);
    return found;
  }
  // Hands the emulator's pending arrival and removal announcements to the row.
  void DeliverEvents() {
    while (!events.empty()) {
      const emu::DeviceEvent e = events.front();
      events.pop_front();
      const auto record = InterfaceRecord(e.usbPath);
      EXPECT_EQ(
          row.OnDeviceChange(e.arrival ? kDbtDeviceArrival : kDbtDeviceRemoveComplete, record.data(), record.size()),
          1);
    }
  }
  int SlotOf(const std::string& name) { return row.FindSlotOf(Definition(name)); }
  // Fires the pending arrival timer after its time has passed, as the window does.
  void FireArrivalTimer() {
    ASSERT_TRUE(view.timer.has_value());
    const uint32_t ms = *view.timer;
    view.timer.reset();
    clock.Advance(ms);
    row.OnArrivalTimer();
  }

  std::string programDir_;
  test::TempDir dir_;
  VirtualClock clock;
  ScopedClock useClock{clock};
  CountingHidSystem hid;
  ScopedHidSystem useHid{hid};
  RecordingUi ui;
  ScopedUi useUi{ui};
  test::LogCapture log;
  CSupportDevList list;
  CProList store;
  FakeView view;
  DeviceRow row{view, list, store};
  std::deque<emu::DeviceEvent> events;
};

TEST(ParseVidPidTest, Table) {
  using Ids = std::optional<std::pair<uint16_t, uint16_t>>;
  struct Case {
    const char* path;
    Ids expected;
  };
  const Case cases[] = {
      {"\\\\?\\USB#VID_3A2D&PID_2207#EMU0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", Ids{{0x3A2D, 0x2207}}},
      {"\\\\?\\usb#vid_258a&pid_002f#6&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", Ids{{0x258A, 0x002F}}},
      {"\\\\?\\USB#VID_3A2D&PID_2207", Ids{{0x3A2D, 0x2207}}},
      {"\\\\?\\HID#VID_3A2D&PID_2207#1", std::nullopt},  // not a USB device path
      {"\\\\?\\USB#VID_3A2D&XID_2207#1", std::nullopt},  // no PID_
      {"\\\\?\\USB#VID_3A2&PID_2207#1", std::nullopt},   // three digits
      {"\\\\?\\USB#VID_3A2D&PID_22#", std::nullopt},     // two digits, then the end
      {"\\\\?\\USB#VID_3A2D&PID_22", std::nullopt},
      {"\\\\?\\USB#VID_0x3A&PID_2207#1", std::nullopt},  // not hexadecimal digits
      {"\\\\?\\USB#VID_-001&PID_2207#1", std::nullopt},
      {"\\\\?\\USB#VID_ 3A2&PID_2207#1", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseVidPid(c.path), c.expected) << c.path;
}

TEST(DeviceRecordTest, OnlyDeviceInterfaceRecordsWithRoomForAPath) {
  const std::string path = "\\\\?\\USB#VID_3A2D&PID_2207#x";
  EXPECT_EQ(DeviceInterfacePath(InterfaceRecord(path).data(), 0), path);
  EXPECT_FALSE(DeviceInterfacePath(InterfaceRecord(path, 2).data(), 0));  // a volume record
  const auto record = InterfaceRecord(path);
  EXPECT_FALSE(DeviceInterfacePath(record.data(), 20));
  // A path without terminator ends where the readable bytes end.
  EXPECT_EQ(DeviceInterfacePath(record.data(), kDeviceRecordPathOffset + 8), "\\\\?\\");
}

TEST(IconRectTest, NormalAnd4KPositions) {
  EXPECT_EQ(GetIconRect(0, 0), (Rect32{10, 540, 150, 640}));
  EXPECT_EQ(GetIconRect(6, 0), (Rect32{856, 540, 996, 640}));
  EXPECT_EQ(GetIconRect(2, 1), (Rect32{487, 1120, 707, 1250}));
  EXPECT_FALSE(GetIconRect(7, 0));
  EXPECT_FALSE(GetIconRect(-1, 1));
  // Up to six icons keep their places; seven tighten the normal row.
  EXPECT_EQ(GetIconRect(5, 0, 6), (Rect32{715, 540, 855, 640}));
  EXPECT_EQ(GetIconRect(0, 0, 7), (Rect32{10, 540, 131, 640}));
  EXPECT_EQ(GetIconRect(6, 1, 7), (Rect32{1371, 1120, 1591, 1250}));
}

// The Exit button of each layout (the main window's), which no icon of a full row may cover.
TEST(IconRectTest, NoIconOfAnyRowCoversExit) {
  const Rect32 exits[] = {{874, 603, 973, 629}, {1747, 1205, 1945, 1259}};
  for (int uhd : {0, 1})
    for (int shown = 1; shown <= kRowSlots; ++shown)
      for (int k = 0; k < shown; ++k) {
        const auto r = GetIconRect(k, uhd, shown);
        ASSERT_TRUE(r);
        const Rect32& e = exits[uhd];
        const bool overlaps = r->left < e.right && e.left < r->right && r->top < e.bottom && e.top < r->bottom;
        EXPECT_FALSE(overlaps) << "layout " << uhd << ", " << shown << " icons, position " << k;
        if (k > 0) {
          EXPECT_GT(r->left, GetIconRect(k - 1, uhd, shown)->right - 1) << "icons overlap";
        }
      }
}

TEST_F(DeviceRowTest, StartUpShowsTheAttachedDevicesAndDropsTheOtherDrivers) {
  Attach({"ms/QRNM2207/QRNM2207.ini", "kb/VK61/VK61.ini", "kb/VK100/VK100.ini"});
  EXPECT_EQ(StartUp(), 3);
  int present = 0;
  for (DeviceDefinition* d : list.Items()) {
    EXPECT_EQ(d->pDriver != nullptr, d->bPresent == 1) << d->Name;
    present += d->bPresent;
  }
  EXPECT_EQ(present, 3);
  EXPECT_EQ(Definition("QRNM2207")->nCurSensor, Definition("QRNM2207")->pCaps->mouse.Sensor);
  // Three icons at positions 0 to 2 in slot order, the first selected, named after the devices.
  EXPECT_EQ(row.ShownDefinitions().size(), 3u);
  for (int slot = 0; slot < 3; ++slot) {
    EXPECT_EQ(view.Position(slot), slot);
    EXPECT_EQ(view.icons[slot].name, row.GetPage(slot)->pDefinition->Name);
  }
  EXPECT_FALSE(view.icons[3].visible);
  EXPECT_EQ(view.SelectedSlot(), 0);
  EXPECT_EQ(row.GetSelectedPage(), row.GetPage(0));
  EXPECT_TRUE(log.Contains("CreatePageForDev: QRNM2207"));
  EXPECT_TRUE(ui.Calls().empty());
  // Every present device has its block in the profile.
  for (DeviceDefinition* d : row.ShownDefinitions()) EXPECT_NE(FindDeviceProfile(d, store.GetCurrent()), nullptr);
}

// Start-up lists the present interfaces once for all the definitions' searches; a search
// afterwards (an arrival) lists them anew.
TEST_F(DeviceRowTest, StartUpListsThePresentInterfacesOnce) {
  list.RemoveAll();
  ScanDefinitions(programDir_, list);
  ASSERT_GT(list.GetCount(), 8);
  Attach({"ms/QRNM2207/QRNM2207.ini", "kb/VK61/VK61.ini", "fan/VF120/VF120.ini"});
  hid.listings = 0;
  EXPECT_EQ(StartUp(), 4);  // and the wired JX keyboard, whose driver does not look
  EXPECT_EQ(hid.listings, 1);
  EXPECT_EQ(Definition("Vundro Strike VK61")->bPresent, 1);
  EXPECT_EQ(Definition("Vundro Strike VK100")->bPresent, 0);

  auto keyboard = hid.Find("Vundro Strike VK61");
  hid.Unplug(keyboard);
  hid.Plug(keyboard);
  DeliverEvents();
  EXPECT_GT(hid.listings, 1);
  EXPECT_EQ(Definition("Vundro Strike VK61")->bPresent, 1);
}

TEST_F(DeviceRowTest, SuwndShowsEveryDefinitionThatHasADriver) {
  gVar.Suwnd = 1;
  list.RemoveAll();
  ScanDefinitions(programDir_, list);
  int withDriver = 0;
  for (DeviceDefinition* d : list.Items()) {
    DeviceDefinition probe;
    probe.DevFlag = d->DevFlag;
    probe.DevType = d->DevType;
    withDriver += ChooseDriverClass(probe) != DriverClass::kNone;
  }
  EXPECT_EQ(row.DetectDevices(), withDriver);
  EXPECT_GT(withDriver, 6);
  for (DeviceDefinition* d : list.Items()) EXPECT_EQ(d->bPresent, d->pDriver ? 1 : 0) << d->Name;
}

TEST_F(DeviceRowTest, TwoOfOneModelAtStartEndsTheProgram) {
  Attach({"kb/VK61/VK61.ini", "ms/QRNM2207/QRNM2207.ini", "ms/QRNM2207/QRNM2207.ini"});
  EXPECT_EQ(row.DetectDevices(), 0);
  EXPECT_EQ(view.exits, 1);
  const auto calls = ui.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, "info");
  EXPECT_EQ(calls[0].text, "two of one model");
}

TEST_F(DeviceRowTest, UnplugAndReplugTheSelectedDevice) {
  Attach({"ms/QRNM2207/QRNM2207.ini", "kb/VK61/VK61.ini", "kb/VK100/VK100.ini"});
  ASSERT_EQ(StartUp(), 3);
  const int mouse = SlotOf("QRNM2207");
  ASSERT_EQ(mouse, 0);
  auto device = hid.Find("QRNM2207");

  hid.Unplug(device);
  DeliverEvents();
  EXPECT_TRUE(log.Contains("Device OUT"));
  EXPECT_EQ(Definition("QRNM2207")->bPresent, 0);
  EXPECT_NE(Definition("QRNM2207")->pDriver, nullptr);  // kept for the return
  EXPECT_FALSE(view.icons[mouse].visible);
  EXPECT_EQ(view.Position(1), 0);  // the gap is closed
  EXPECT_EQ(view.Position(2), 1);
  EXPECT_EQ(view.SelectedSlot(), 1);  // the first present slot

  clock.ClearPauses();
  hid.Plug(device);
  DeliverEvents();
  EXPECT_TRUE(log.Contains("Device IN"));
  EXPECT_TRUE(log.Contains("OnDeviceIN: Find device success"));
  EXPECT_EQ(SlotOf("QRNM2207"), mouse);  // same slot
  EXPECT_EQ(view.Position(mouse), 2);    // placed last
  EXPECT_EQ(view.SelectedSlot(), mouse);
  const auto pauses = clock.Pauses();
  ASSERT_FALSE(pauses.empty());
  EXPECT_EQ(pauses.front(), 500u);  // found at the first attempt: no retry pause
  EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 1000u), 0);
}

TEST_F(DeviceRowTest, UnplugOthersKeepsTheSelectionAndTheLastOneEndsTheProgram) {
  Attach({"ms/QRNM2207/QRNM2207.ini", "kb/VK61/VK61.ini", "kb/VK100/VK100.ini"});
  ASSERT_EQ(StartUp(), 3);
  row.SelectDeviceIcon(2);

  hid.Unplug(hid.Find("Vundro Strike VK61"));
  DeliverEvents();
  EXPECT_EQ(view.SelectedSlot(), 2);
  EXPECT_EQ(view.Position(2), 1);
  EXPECT_EQ(view.exits, 0);

  hid.Unplug(hid.Find("Vundro Strike VK100"));
  DeliverEvents();
  EXPECT_EQ(view.SelectedSlot(), 0);
  EXPECT_EQ(view.exits, 0);

  hid.Unplug(hid.Find("QRNM2207"));
  DeliverEvents();
  EXPECT_EQ(view.exits, 1);
}

// A click selects the icon's device, which Restore then addresses; the Part's layout rules go
// on: a removal of another device keeps that selection, an arrival selects the arriving one.
TEST_F(DeviceRowTest, AClickSelectsThatDevice) {
  Attach({"ms/QRNM2207/QRNM2207.ini", "kb/VK61/VK61.ini", "kb/VK100/VK100.ini"});
  ASSERT_EQ(StartUp(), 3);
  row.OnIconClicked(2);
  EXPECT_EQ(view.SelectedSlot(), 2);
  ASSERT_NE(row.GetSelectedPage(), nullptr);
  EXPECT_EQ(row.GetSelectedPage()->pDefinition, Definition("Vundro Strike VK100"));
  // Slots without a page, or whose device is gone, take no click.
  row.OnIconClicked(5);
  row.OnIconClicked(-1);
  EXPECT_EQ(view.SelectedSlot(), 2);

  auto mouse = hid.Find("QRNM2207");
  hid.Unplug(mouse);
  DeliverEvents();
  EXPECT_EQ(view.SelectedSlot(), 2);
  row.OnIconClicked(0);
  EXPECT_EQ(view.SelectedSlot(), 2);

  hid.Plug(mouse);
  DeliverEvents();
  EXPECT_EQ(view.SelectedSlot(), 0);
}

// Seven present devices tighten the row; when one goes the others take their usual places.
TEST_F(DeviceRowTest, SevenIconsTakeTheTightRow) {
  list.RemoveAll();
  ScanDefinitions(programDir_, list);
  int n = 0;
  for (DeviceDefinition* d : list.Items()) {
    if (n++ == kRowSlots) break;
    d->bPresent = 1;
    row.CreatePageForDev(d);
  }
  row.LayoutDeviceIcons(0, -1);
  for (int slot = 0; slot < kRowSlots; ++slot) {
    ASSERT_TRUE(view.icons[slot].visible) << slot;
    EXPECT_EQ(view.icons[slot].rect, *GetIconRect(slot, 0, kRowSlots)) << slot;
  }
  row.GetPage(3)->pDefinition->bPresent = 0;
  row.LayoutDeviceIcons(0, -1);
  EXPECT_FALSE(view.icons[3].visible);
  EXPECT_EQ(view.icons[6].rect, *GetIconRect(5, 0));
}

// A driver whose FindDev answers from a script and that tells when it is deleted.
class ScriptedDriver : public CHidDev {
 public:
  ScriptedDriver(std::deque<int> answers, bool* deleted) : answers_(std::move(answers)), deleted_(deleted) {}
  ~ScriptedDriver() override { *deleted_ = true; }
  int FindDev(int, int) override {
    if (answers_.empty()) return 0;
    const int n = answers_.front();
    answers_.pop_front();
    return n;
  }

 private:
  std::deque<int> answers_;
  bool* deleted_;
};

TEST_F(DeviceRowTest, ArrivalRetriesWithPausesAndGivesUpAfterFourAttempts) {
  struct Case {
    std::deque<int> answers;
    std::vector<uint32_t> pauses;
    int present;
    bool deleted;
  };
  const Case cases[] = {
      {{0, 0, 1}, {500, 1000, 1000}, 1, false},
      {{-1, 0, 0, 0}, {500, 1000, 1000, 1000, 1000}, 0, true},
      {{0, 2}, {500, 1000}, 0, false},  // two of the model: ignored silently
  };
  for (const Case& c : cases) {
    DeviceDefinition* fan = Definition("Vundro Breeze VF120");
    ASSERT_NE(fan, nullptr);
    bool deleted = false;
    delete fan->pDriver;
    fan->pDriver = new ScriptedDriver(c.answers, &deleted);
    fan->bPresent = 0;
    clock.ClearPauses();
    row.OnDeviceIN(fan->VID, fan->PID);
    EXPECT_EQ(clock.Pauses(), c.pauses);
    EXPECT_EQ(fan->bPresent, c.present);
    EXPECT_EQ(deleted, c.deleted);
    if (deleted) {
      EXPECT_EQ(fan->pDriver, nullptr);
    }
    if (c.present) {
      EXPECT_EQ(view.SelectedSlot(), SlotOf("Vundro Breeze VF120"));
      EXPECT_NE(FindDeviceProfile(fan, store.GetCurrent()), nullptr);
    }
  }
  EXPECT_TRUE(ui.Calls().empty());
}

// In the window the arrival's pauses run on its timer, so a plug storm never blocks it: a device
// gone again before its attempt ends its search, and one that stays is found as before.
TEST_F(DeviceRowTest, ArrivalsWaitOnTheTimerAndEndWhenTheDeviceGoesAgain) {
  Attach({"ms/QRNM2207/QRNM2207.ini", "kb/VK61/VK61.ini", "kb/VK100/VK100.ini"});
  ASSERT_EQ(StartUp(), 3);
  view.hasTimer = true;
  auto keyboard = hid.Find("Vundro Strike VK61");
  auto mouse = hid.Find("QRNM2207");
  hid.Unplug(keyboard);
  hid.Unplug(mouse);
  DeliverEvents();
  log.Clear();
  clock.ClearPauses();

  // A storm: the keyboard comes and goes twice, the mouse comes back, all before any timer.
  hid.Plug(keyboard);
  hid.Unplug(keyboard);
  hid.Plug(keyboard);
  hid.Plug(mouse);
  hid.Unplug(keyboard);
  DeliverEvents();
  EXPECT_TRUE(clock.Pauses().empty());  // nothing waited on the window's thread
  EXPECT_EQ(view.timer, std::optional<uint32_t>(500));
  EXPECT_EQ(log.Count("removed before it was found"), 2);
  EXPECT_EQ(Definition("Vundro Strike VK61")->pDriver, nullptr);  // its search ended

  FireArrivalTimer();
  EXPECT_EQ(Definition("QRNM2207")->bPresent, 1);
  EXPECT_EQ(Definition("Vundro Strike VK61")->bPresent, 0);
  EXPECT_EQ(log.Count("OnDeviceIN: DevNum="), 1);  // only the mouse was looked for
  EXPECT_FALSE(view.timer.has_value());
  EXPECT_TRUE(view.icons[SlotOf("QRNM2207")].visible);
  EXPECT_FALSE(view.icons[SlotOf("Vundro Strike VK61")].visible);

  // A device that is not found at once is retried a second later, still on the timer.
  DeviceDefinition* fan = Definition("Vundro Breeze VF120");
  bool deleted = false;
  delete fan->pDriver;
  fan->pDriver = new ScriptedDriver({0, 1}, &deleted);
  fan->bPresent = 0;
  const std::string fanPath = UsbPath(*fan, 1);
  row.OnDeviceIN(fan->VID, fan->PID, fanPath);
  row.OnDeviceIN(fan->VID, fan->PID, fanPath);  // the same device announced again joins its search
  EXPECT_EQ(view.timer, std::optional<uint32_t>(500));
  FireArrivalTimer();
  EXPECT_EQ(fan->bPresent, 0);
  EXPECT_EQ(view.timer, std::optional<uint32_t>(1000));
  FireArrivalTimer();
  EXPECT_EQ(fan->bPresent, 1);
  EXPECT_FALSE(deleted);
  EXPECT_TRUE(clock.Pauses().empty());
  EXPECT_TRUE(ui.Calls().empty());
  delete fan->pDriver;  // while the flag it sets still exists
  fan->pDriver = nullptr;
}

// The last shown device going ends the program, but not while a device that arrived may still
// be found: that one takes over, and only when none is found does the program end.
TEST_F(DeviceRowTest, TheLastDeviceGoingWaitsForArrivalsBeforeTheProgramEnds) {
  Attach({"ms/QRNM2207/QRNM2207.ini", "kb/VK61/VK61.ini"});
  ASSERT_EQ(StartUp(), 2);
  view.hasTimer = true;
  auto mouse = hid.Find("QRNM2207");
  auto keyboard = hid.Find("Vundro Strike VK61");
  hid.Unplug(keyboard);
  DeliverEvents();

  // The keyboard arrives, the mouse (the one shown) goes: the keyboard is found and shown.
  hid.Plug(keyboard);
  hid.Unplug(mouse);
  DeliverEvents();
  EXPECT_EQ(view.exits, 0);
  EXPECT_FALSE(view.icons[SlotOf("QRNM2207")].visible);
  FireArrivalTimer();
  EXPECT_EQ(view.exits, 0);
  EXPECT_EQ(view.SelectedSlot(), SlotOf("Vundro Strike VK61"));

  // The mouse arrives, the keyboard goes, and the mouse goes too before it was found: the end.
  hid.Plug(mouse);
  hid.Unplug(keyboard);
  DeliverEvents();
  EXPECT_EQ(view.exits, 0);
  hid.Unplug(mouse);
  DeliverEvents();
  EXPECT_EQ(view.exits, 1);
}

TEST_F(DeviceRowTest, UnknownOrForeignRecordsOnlyLog) {
  const auto unknown = InterfaceRecord("\\\\?\\USB#VID_1234&PID_5678#1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
  EXPECT_EQ(row.OnDeviceChange(kDbtDeviceArrival, unknown.data(), unknown.size()), 1);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "arrive device:  \\\\?\\USB#VID_1234&PID_5678#1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"}));
  log.Clear();
  const auto volume = InterfaceRecord("\\\\?\\USB#VID_3A2D&PID_2207#1", 2);
  EXPECT_EQ(row.OnDeviceChange(kDbtDeviceArrival, volume.data(), volume.size()), 1);
  const auto known = InterfaceRecord("\\\\?\\USB#VID_3A2D&PID_2207#1");
  EXPECT_EQ(row.OnDeviceChange(0x0007, known.data(), known.size()), 1);  // another event type
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(clock.Pauses().empty());
}

TEST_F(DeviceRowTest, ASeventhPresentDeviceIsNotTakenAndMissingIconsAreReported) {
  list.RemoveAll();
  ScanDefinitions(programDir_, list);
  int n = 0;
  for (DeviceDefinition* d : list.Items())
    if (n++ < 7) d->bPresent = 1;
  DeviceDefinition* last = list.GetTail();
  last->bPresent = 0;
  row.OnDeviceIN(last->VID, last->PID);
  auto calls = ui.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, "info");
  EXPECT_EQ(calls[0].text, "too many");

  ui.Clear();
  DeviceDefinition* first = *list.Items().begin();
  first->Folder = dir_.path().string();
  const int slot = row.CreatePageForDev(first);
  row.LayoutDeviceIcons(slot, -1);
  EXPECT_TRUE(view.icons[slot].visible);  // shown all the same
  EXPECT_EQ(ui.Boxes(),
            (std::vector<std::string>{Format("File not find: %s%cicon.png", dir_.path().string().c_str(), kPathSep)}));
}

// A driver whose search raises a box (as a mouse with an unexpected sensor does) and still uses
// the driver after it, as a real one closes its handles.
class BoxDriver : public CHidDev {
 public:
  explicit BoxDriver(std::deque<int> answers) : answers_(std::move(answers)) {}
  int FindDev(int, int) override {
    ShowApplyMessage("Sensor unmatch", "Warning", kMbOk);
    ++finds;
    if (answers_.empty()) return -1;
    const int n = answers_.front();
    answers_.pop_front();
    return n;
  }
  int finds = 0;

 private:
  std::deque<int> answers_;
};

// The boxes of a search come when the row has let go of the driver: the box's message loop hands
// the window's device events, timers and Exit to the row, which must neither wait on a lock its
// own thread holds nor find a deleted driver under it afterwards.
TEST_F(DeviceRowTest, BoxesOfASearchWaitUntilTheDriverIsLetGo) {
  Attach({"fan/VF120/VF120.ini"});
  view.hasTimer = true;
  DeviceDefinition* fan = Definition("Vundro Breeze VF120");
  ASSERT_NE(fan, nullptr);
  delete fan->pDriver;
  auto* driver = new BoxDriver({-1, 1});
  fan->pDriver = driver;
  fan->bPresent = 0;
  const std::string path = UsbPath(*fan, 7);

  // While the first box is up the device is pulled and plugged in again, and its new search
  // (with a driver of its own: the first one went with the search) comes due.
  int boxes = 0;
  bool lockFree = true;
  ui.whileBoxShows = [&](const std::string&) {
    if (++boxes != 1) return;
    lockFree = driver->m_accessLock.try_lock();
    if (!lockFree) return;  // re-entering now would wait for ever
    driver->m_accessLock.unlock();
    Announce(row, false, path);
    Announce(row, true, path);
    FireArrivalTimer();
  };
  Announce(row, true, path);
  FireArrivalTimer();
  EXPECT_TRUE(lockFree);
  EXPECT_EQ(fan->bPresent, 1);  // the replugged device was found
  EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Sensor unmatch"}));

  // Exit while a box is up deletes the drivers; nothing touches them after the box.
  ui.Clear();
  fan->bPresent = 0;
  driver = new BoxDriver({-1});
  delete fan->pDriver;
  fan->pDriver = driver;
  ui.whileBoxShows = [&](const std::string&) {
    row.FreePages();
    delete fan->pDriver;
    fan->pDriver = nullptr;
  };
  Announce(row, true, UsbPath(*fan, 8));
  FireArrivalTimer();
  EXPECT_EQ(ui.Boxes().size(), 1u);
  EXPECT_FALSE(row.ArrivalsPending());
}

// Every arrival is looked for: two models that share VID and PID plugged a moment apart are both
// found, and a removal ends only the search of the device that went.
TEST_F(DeviceRowTest, EveryArrivalIsLookedForAndARemovalEndsOnlyItsOwnSearch) {
  view.hasTimer = true;
  // The keyboard's definition comes first in the list: it is tried first.
  DeviceDefinition* first = Definition("Vundro Strike VK100");
  DeviceDefinition* second = Definition("Vundro Breeze VF120");
  ASSERT_TRUE(first && second);
  first->VID = second->VID;
  first->PID = second->PID;
  bool firstDeleted = false, secondDeleted = false;
  for (DeviceDefinition* d : {first, second}) {
    delete d->pDriver;
    d->bPresent = 0;
  }
  first->pDriver = new ScriptedDriver({1}, &firstDeleted);
  second->pDriver = new ScriptedDriver({1}, &secondDeleted);

  Announce(row, true, UsbPath(*first, 1));
  clock.Advance(100);
  Announce(row, true, UsbPath(*first, 2));
  FireArrivalTimer();  // the first search finds the first model
  EXPECT_EQ(first->bPresent, 1);
  FireArrivalTimer();  // the second moves on to the other model
  FireArrivalTimer();
  EXPECT_EQ(second->bPresent, 1);
  EXPECT_FALSE(row.ArrivalsPending());

  // A new device plugged in and an old one of the same VID and PID pulled out meanwhile: the
  // new one's search goes on.
  first->bPresent = second->bPresent = 0;
  delete first->pDriver;
  firstDeleted = false;
  first->pDriver = new ScriptedDriver({0, 1}, &firstDeleted);
  Announce(row, true, UsbPath(*first, 3));
  Announce(row, false, UsbPath(*first, 4));
  EXPECT_TRUE(row.ArrivalsPending());
  FireArrivalTimer();
  FireArrivalTimer();
  EXPECT_EQ(first->bPresent, 1);
  EXPECT_FALSE(firstDeleted);
  EXPECT_EQ(log.Count("removed before it was found"), 0);
  // Gone while the flags they set still exist.
  for (DeviceDefinition* d : {first, second}) {
    delete d->pDriver;
    d->pDriver = nullptr;
  }
}

}  // namespace
}  // namespace vundro
