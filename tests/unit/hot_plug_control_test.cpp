/*
 * Tests the emulation's hot-plug control: parsing of timed plug and unplug events, reading them
 * and the control file name from an emulation file, and HotPlugControl. HotPlugControl applies
 * scheduled events, control-file commands and fault commands to an emulated HID system. The
 * fixture attaches Mouse as Device1 and Keyboard as Device2, and records each announced arrival
 * and removal under a mutex, since the control's thread may announce them. Tests drive the control
 * with Poll at a time in milliseconds, or with Run and a command; one test runs its thread on a
 * virtual clock.
 */
#include "hot_plug_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "emulation_file.h"
#include "emulation_mode.h"
#include "log_capture.h"
#include "platform/clock.h"
#include "test_support.h"

namespace vundro::emu {
namespace {

TEST(HotPlugEventTest, ParsesTimeActionAndDevice) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t atMs;
    bool plug;
    const char* device;
  };
  // Time, action and device are split by commas, with blanks around fields and a trailing carriage
  // return dropped, and the action's case ignored. The third case shows a space accepted where the
  // second comma would be. A missing device, an unknown action, a negative or non-numeric time, or
  // a missing time all fail.
  const Case cases[] = {
      {"500, unplug, Device2", true, 500, false, "Device2"}, {"0,PLUG,JX Mouse Pro\r", true, 0, true, "JX Mouse Pro"},
      {" 1500 , plug Device1", true, 1500, true, "Device1"}, {"500, unplug", false, 0, false, ""},
      {"500, eject, Device2", false, 0, false, ""},          {"-5, plug, Device2", false, 0, false, ""},
      {"soon, plug, Device2", false, 0, false, ""},          {"plug Device2", false, 0, false, ""},
  };
  for (const Case& c : cases) {
    HotPlugEvent event;
    ASSERT_EQ(ParseHotPlugEvent(c.text, &event), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(event.atMs, c.atMs) << c.text;
    EXPECT_EQ(event.plug, c.plug) << c.text;
    EXPECT_EQ(event.device, c.device) << c.text;
  }
}

TEST(HotPlugEventTest, EmulationFileGivesEventsAndControlFile) {
  test::TempDir dir;
  // Event1 and Event2 parse, and Event3 has a non-numeric time. The two events keep file order,
  // 900 before 100, not time order.
  const std::string file = dir.Write("demo/emu.ini",
                                     "[Events]\n; a comment line\nEvent1=900, plug, "
                                     "Device2\nEvent2=100,unplug,Device1\nEvent3=later, plug, Device1\n");
  const EmulationConfig config = ReadEmulationFile(file, "");
  // With no ControlFile key, the control file is emu-control.txt in the emulation file's folder.
  EXPECT_EQ(config.controlFile, dir.Dir() + "demo" + kPathSep + "emu-control.txt");
  ASSERT_EQ(config.events.size(), 2u);
  EXPECT_EQ(config.events[0].atMs, 900u);
  EXPECT_EQ(config.events[1].device, "Device1");
  EXPECT_EQ(
      config.problems,
      std::vector<std::string>{"emu.ini [Events]: Event3=later, plug, Device1 is not \"<ms>, plug|unplug, <device>\""});

  // A relative ControlFile in [Emulation] is resolved against the emulation file's folder, with
  // kPathSep as separator.
  const std::string other = dir.Write("demo/other.ini", "[Emulation]\nControlFile=ctl/commands.txt\n");
  EXPECT_EQ(ReadEmulationFile(other, "").controlFile,
            dir.Dir() + "demo" + kPathSep + "ctl" + kPathSep + "commands.txt");
}

TEST(HotPlugEventTest, EventsNamingNoDeviceOfTheFileAreProblems) {
  test::TempDir dir;
  // No devices: the emulated system of this test program is shared with other tests.
  const std::string file = dir.Write("emu.ini", "[Events]\nEvent1=30, plug, Device7\n");
  // StartEmulation returns its problems, and an event naming a device the file does not define is
  // one of them.
  EXPECT_EQ(StartEmulation(file, ""), std::vector<std::string>{"emu.ini [Events]: no device \"Device7\""});
  // A program's run keeps no report trace, which would grow with every apply of a long run.
  EXPECT_FALSE(ActiveEmulation()->Tracing());
  // Undoes the global HID system and state file that StartEmulation set up, so later tests in this
  // program start without them.
  SetHidSystem(nullptr);
  ActiveEmulation()->SetStateFile("");
}

class HotPlugControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"Mouse", "Keyboard"}) {
      // Mouse gets PID 0x2E and Keyboard 0x10; both share the VID and a 6-byte feature interface.
      auto device = std::make_shared<EmulatedDevice>(0x258A, name[0] == 'M' ? 0x2E : 0x10, name);
      device->AddInterface(MakeInterface(0xFF00, 1, 8, 0, 6, name));
      // Slot names come from the position, so Device1 is the mouse and Device2 the keyboard.
      devices.push_back({std::string("Device") + std::to_string(devices.size() + 1), hid.Add(device)});
    }
    // The callback may run on the control's thread, so seen is only touched under the mutex.
    hid.SetDeviceEventCallback([this](const DeviceEvent& e) {
      std::lock_guard lock(mutex);
      seen.push_back((e.arrival ? "arrival " : "removal ") + e.usbPath);
    });
  }
  // Returns a copy, so the caller reads it without holding the lock.
  std::vector<std::string> Seen() {
    std::lock_guard lock(mutex);
    return seen;
  }
  std::string Arrival(int i) { return "arrival " + EmulatedHidSystem::UsbPath(*devices[i].device); }
  std::string Removal(int i) { return "removal " + EmulatedHidSystem::UsbPath(*devices[i].device); }

  test::TempDir dir;
  EmulatedHidSystem hid;
  std::vector<AttachedDevice> devices;
  std::mutex mutex;
  std::vector<std::string> seen;
};

TEST_F(HotPlugControlTest, ScheduledEventsRunOnceWhenDueInTimeOrder) {
  // Events are given out of time order. device1 matches a slot name ignoring case, and Keyboard
  // matches the device's own name.
  HotPlugControl control(hid, devices, {{700, true, "device1"}, {200, false, "Device1"}, {200, false, "Keyboard"}}, "");
  // At 199 ms no event is due.
  control.Poll(199);
  EXPECT_TRUE(Seen().empty());
  control.Poll(200);
  // Both 200 ms events run at 200, in the order given: mouse, then keyboard.
  EXPECT_EQ(Seen(), (std::vector<std::string>{Removal(0), Removal(1)}));
  control.Poll(5000);
  // The 700 ms plug runs once at 5000; the poll at 6000 finds nothing left to run.
  control.Poll(6000);
  EXPECT_EQ(Seen(), (std::vector<std::string>{Removal(0), Removal(1), Arrival(0)}));
  EXPECT_TRUE(hid.IsPlugged(devices[0].device));
  EXPECT_FALSE(hid.IsPlugged(devices[1].device));
}

TEST_F(HotPlugControlTest, ControlFileCommandsRunAndTheFileIsTaken) {
  const std::string file = dir.Path("control.txt");
  HotPlugControl control(hid, devices, {}, file);
  test::LogCapture log;
  dir.Write("control.txt",
            "unplug Keyboard\r\n; a comment\n\nunplug Device1\nplug Device9\nbounce Mouse\nplug mouse\n");
  control.Poll(0);
  // After reading, neither the file nor a .taken file remains, so each command runs only once.
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(FileExists(file + ".taken"));
  // The keyboard and then the mouse are removed, and the mouse is plugged back; failed lines
  // announce nothing.
  EXPECT_EQ(Seen(), (std::vector<std::string>{Removal(1), Removal(0), Arrival(0)}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "Emulation: unplug Keyboard",
                             "Emulation: unplug Mouse",
                             "Emulation: no device \"Device9\" to plug",
                             "Emulation: unknown command \"bounce Mouse\" (plug <device> or unplug <device>)",
                             "Emulation: plug Mouse",
                         }));
  // Nothing new: nothing happens.
  control.Poll(150);
  EXPECT_EQ(Seen().size(), 3u);
  // Plugging a device that is plugged in announces nothing.
  dir.Write("control.txt", "plug Device1\n");
  control.Poll(300);
  EXPECT_EQ(Seen().size(), 3u);
}

// "fault" makes one later report call of a device go wrong in the way named.
TEST_F(HotPlugControlTest, FaultCommandMakesTheKthReportFromNowGoWrong) {
  HotPlugControl control(hid, devices, {}, "");
  test::LogCapture log;
  // Opens the mouse interface read-write on the system directly, so reports can be set and read
  // without a search.
  const HidHandle mouse = hid.Open(EmulatedHidSystem::InterfacePath(*devices[0].device, 0), kHidAccessReadWrite, 0);
  uint8_t report[6] = {5, 1, 2, 3, 4, 5};
  // Stores a 6-byte report with ID 5, which GetFeature later returns unchanged.
  ASSERT_TRUE(hid.SetFeature(mouse, report, sizeof report));
  // Rejected forms: report 0, a missing kind, a non-numeric report, an unknown kind, and reports
  // above 2147483647 or below zero.
  for (const char* bad : {"fault Mouse, 0, junk", "fault Mouse, 2", "fault Mouse, two, junk", "fault Mouse, 1, noise",
                          "fault Mouse, 2147483648, junk", "fault Mouse, -1, junk"})
    EXPECT_FALSE(control.Run(bad)) << bad;
  // A well-formed command naming no device fails, and the log says so.
  EXPECT_FALSE(control.Run("fault Device9, 1, error"));
  EXPECT_EQ(log.lines()[0], "Emulation: unknown command \"fault Mouse, 0, junk\" (fault <device>, <report>, <kind>)");
  EXPECT_EQ(log.lines().back(), "Emulation: no device \"Device9\" to fault");

  struct Case {
    const char* kind;
    bool set;        // the second call sets a report, else reads one
    bool ok;         // the call succeeds
    uint32_t error;  // else the error it sets
  };
  // Kind names ignore case and accept _ as well as -. A read under no answer fails with 121, and a
  // set under error, wrong-length or junk fails with 31. On a read, wrong_length and junk succeed
  // with altered data.
  for (const Case& c :
       {Case{"no answer", false, false, 121}, Case{"Error", true, false, 31}, Case{"wrong-length", true, false, 31},
        Case{"junk", true, false, 31}, Case{"wrong_length", false, true, 0}, Case{"junk", false, true, 0}}) {
    SCOPED_TRACE(std::string(c.kind) + (c.set ? " set" : " get"));
    // Report 2 from now: the GetFeature just below is report 1, and the call after it is report 2.
    ASSERT_TRUE(control.Run(std::string("fault Device1, 2, ") + c.kind));
    uint8_t answer[6] = {5};
    ASSERT_TRUE(hid.GetFeature(mouse, answer, sizeof answer));  // the first call is untouched
    EXPECT_EQ(std::vector<uint8_t>(answer, answer + 6), std::vector<uint8_t>(report, report + 6));
    // Zeroes all but the report ID, so a short or junk answer stands out against the stored
    // report.
    std::fill(answer + 1, answer + 6, 0);
    const bool ok = c.set ? hid.SetFeature(mouse, report, sizeof report) : hid.GetFeature(mouse, answer, sizeof answer);
    EXPECT_EQ(ok, c.ok);
    if (!ok) {
      EXPECT_EQ(hid.LastError(), c.error);
    } else if (std::string(c.kind) == "junk") {
      EXPECT_EQ(answer[0], 5);  // the report ID stays
      EXPECT_NE(std::vector<uint8_t>(answer + 1, answer + 6), std::vector<uint8_t>(report + 1, report + 6));
    } else {
      // Cut after half its length.
      EXPECT_EQ(std::vector<uint8_t>(answer, answer + 6), (std::vector<uint8_t>{5, 1, 2, 0, 0, 0}));
    }
    // Once only.
    EXPECT_TRUE(hid.GetFeature(mouse, answer, sizeof answer));
    // The read after the faulted one returns the stored report again.
    EXPECT_EQ(std::vector<uint8_t>(answer, answer + 6), std::vector<uint8_t>(report, report + 6));
  }
  // The furthest report a command can name, counted from a device that has had reports.
  ASSERT_TRUE(control.Run("fault Device1, 2147483647, error"));
  // The log names the device by its own name, though the command used the slot name.
  EXPECT_EQ(log.lines().back(), "Emulation: fault Mouse at report 2147483647 from now: error");
  // A fault that far ahead is not reached here, so the next set still succeeds.
  EXPECT_TRUE(hid.SetFeature(mouse, report, sizeof report));
  hid.Close(mouse);
}

TEST_F(HotPlugControlTest, ThreadPollsOnTheClockUntilStopped) {
  VirtualClock clock;
  // The control's thread then waits on the virtual clock, so time only moves through Advance.
  ScopedClock useClock(clock);
  HotPlugControl control(hid, devices, {{1000, false, "Device2"}}, dir.Path("control.txt"));
  control.Start();
  // Waits until the thread has parked on the clock once, after its first poll.
  ASSERT_TRUE(clock.AwaitParked(1));
  dir.Write("control.txt", "unplug Device1\n");
  // One poll period later the thread reads the control file written in the meantime.
  clock.Advance(HotPlugControl::kPollMs);
  ASSERT_TRUE(clock.AwaitParked(2));
  EXPECT_EQ(Seen(), std::vector<std::string>{Removal(0)});
  // The clock is now kPollMs plus 1000, which is past the 1000 ms event for Device2.
  clock.Advance(1000);
  ASSERT_TRUE(clock.AwaitParked(3));
  EXPECT_EQ(Seen(), (std::vector<std::string>{Removal(0), Removal(1)}));
  // Stop ends the thread, and Started then reports false.
  control.Stop();
  EXPECT_FALSE(control.Started());
}

}  // namespace
}  // namespace vundro::emu
