/*
 * Tests drive EmulatedHidSystem with one EmulatedDevice that has two interfaces. They check plug
 * and unplug events, interface paths, how long handles live, report length and access checks,
 * tracing, injected faults, input reads with a stop event, and the state file. SetUp builds a
 * fresh device for each test and records every device event through the callback, so a test calls
 * Add, Plug or Unplug and then checks the events vector. Handles come from OpenInterface, and each
 * test closes what it opens so that OpenHandleCount can be checked.
 */
#include <gtest/gtest.h>

#include <thread>

#include "emulated_hid_system.h"
#include "test_support.h"

namespace vundro::emu {
namespace {

// Builds an interface on usage page 0xFF00, usage 1, with the given input, output and feature
// report lengths in bytes; the tests below show a report of any other length being refused.
InterfaceSpec Spec(int in, int out, int feature) {
  InterfaceSpec s;
  s.usagePage = 0xFF00;
  s.usage = 1;
  s.inputLength = in;
  s.outputLength = out;
  s.featureLength = feature;
  return s;
}

class EmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every path and state line checked below is built from this VID 0x258A, PID 0x002E and name.
    device = std::make_shared<EmulatedDevice>(0x258A, 0x002E, "JX Mouse");
    // Interface 0 takes 8-byte input and 6-byte feature reports; interface 1 takes 65-byte output
    // reports.
    device->AddInterface(Spec(8, 0, 6));
    device->AddInterface(Spec(0, 65, 0));
    // The callback is set before any Add, so the events vector sees every arrival and removal of
    // the test.
    hid.SetDeviceEventCallback([this](const DeviceEvent& e) { events.push_back(e); });
  }
  // Returns 0 when the open fails; the default access is read and write, and the last argument is
  // always 0 here.
  HidHandle OpenInterface(int index, uint32_t access = kHidAccessReadWrite) {
    return hid.Open(EmulatedHidSystem::InterfacePath(*device, index), access, 0);
  }

  EmulatedHidSystem hid;
  std::shared_ptr<EmulatedDevice> device;
  std::vector<DeviceEvent> events;
};

TEST_F(EmulatorTest, PlugAndUnplugAnnounceTheUsbPathAndEndOpenHandles) {
  // Adding with false leaves the device unplugged: no event is sent, and an open fails with
  // kErrorFileNotFound.
  hid.Add(device, false);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(OpenInterface(0), 0u);
  EXPECT_EQ(hid.LastError(), kErrorFileNotFound);

  // Plugging sends one arrival event; its USB path carries VID and PID in upper case, while the
  // HID interface path uses lower case and an mi_ index.
  hid.Plug(device);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].arrival);
  EXPECT_EQ(events[0].usbPath, "\\\\?\\USB#VID_258A&PID_002E#EMU0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
  EXPECT_EQ(EmulatedHidSystem::InterfacePath(*device, 1),
            "\\\\?\\hid#vid_258a&pid_002e&mi_01#7&2c1a0101&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}");
  const HidHandle handle = OpenInterface(0);
  ASSERT_NE(handle, 0u);
  // This set is taken while both interfaces are present; it is checked after the device has left
  // and come back.
  const std::unique_ptr<HidInterfaceSet> before = hid.OpenInterfaceSet();

  // Unplug then Plug add a removal event and a second arrival, giving three events, and the
  // removal carries the same USB path.
  hid.Unplug(device);
  hid.Plug(device);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_FALSE(events[1].arrival);
  EXPECT_EQ(events[1].usbPath, events[0].usbPath);
  // A handle of the device before it left stays dead; a new open works.
  uint8_t report[6] = {5};
  // The old handle fails with kErrorDeviceNotConnected even though the device is plugged again.
  EXPECT_FALSE(hid.SetFeature(handle, report, 6));
  EXPECT_EQ(hid.LastError(), kErrorDeviceNotConnected);
  const HidHandle again = OpenInterface(0);
  EXPECT_TRUE(hid.SetFeature(again, report, 6));

  // A set taken earlier still lists what was there then.
  std::string path;
  // The earlier set holds indexes 0 and 1 for the two interfaces, so index 2 gives kNoMore.
  EXPECT_EQ(before->GetInterfacePath(1, &path), HidEnumResult::kOk);
  EXPECT_EQ(before->GetInterfacePath(2, &path), HidEnumResult::kNoMore);
  hid.Close(handle);
  hid.Close(again);
  // Closing the dead handle still releases it, so the count reaches 0.
  EXPECT_EQ(hid.OpenHandleCount(), 0);
}

TEST_F(EmulatorTest, ReportsAreCheckedTracedAndAnswered) {
  hid.Add(device);
  // Opened with access 0: feature reports still go through, while Write on the output interface
  // opened the same way is refused.
  const HidHandle feature = OpenInterface(0, 0);
  const HidHandle output = OpenInterface(1, 0);
  uint8_t set[6] = {5, 1, 2, 3, 4, 5};
  EXPECT_TRUE(hid.SetFeature(feature, set, 6));
  uint8_t get[6] = {5};
  // GetFeature returns the six bytes that SetFeature stored.
  EXPECT_TRUE(hid.GetFeature(feature, get, 6));
  EXPECT_EQ(std::vector<uint8_t>(get, get + 6), std::vector<uint8_t>(set, set + 6));

  // A report of another length never reaches the device; writing needs write access.
  uint8_t longer[8] = {5};
  // An 8-byte report on a 6-byte feature interface fails with kErrorInvalidParameter.
  EXPECT_FALSE(hid.SetFeature(feature, longer, 8));
  EXPECT_EQ(hid.LastError(), kErrorInvalidParameter);
  uint8_t out[65] = {0, 0xA5};
  EXPECT_FALSE(hid.Write(output, out, 65));
  EXPECT_EQ(hid.LastError(), kErrorAccessDenied);
  const HidHandle writable = OpenInterface(1);
  EXPECT_TRUE(hid.Write(writable, out, 65));

  // Only the three reports that passed the checks are traced; the wrong-length and access-denied
  // ones are absent.
  const std::vector<TraceEntry> trace = device->Trace();
  ASSERT_EQ(trace.size(), 3u);
  EXPECT_EQ(trace[0].kind, TraceKind::kSetFeature);
  EXPECT_EQ(trace[1].kind, TraceKind::kGetFeature);
  EXPECT_EQ(trace[2].kind, TraceKind::kWrite);
  EXPECT_EQ(trace[2].interfaceIndex, 1);
  EXPECT_EQ(trace[2].data[1], 0xA5);
  // ReportCount counts the same three reports as the trace.
  EXPECT_EQ(device->ReportCount(), 3);

  // Without tracing (a program's run) reports are answered and counted, and none is kept.
  hid.SetTracing(false);
  // Two more reports are answered: the count goes from 3 to 5 while the trace stays at 3.
  EXPECT_TRUE(hid.SetFeature(feature, set, 6));
  EXPECT_TRUE(hid.Write(writable, out, 65));
  EXPECT_EQ(device->Trace().size(), 3u);
  EXPECT_EQ(device->ReportCount(), 5);
}

TEST_F(EmulatorTest, InjectedFaults) {
  uint8_t report[6] = {5};
  {
    auto d = std::make_shared<EmulatedDevice>(1, 1, "fails");
    d->AddInterface(Spec(0, 0, 6));
    // The first two reports succeed and the third fails with kErrorGenFailure; the failed report
    // is still traced, with ok false.
    d->faults.failAfterReports = 2;
    hid.Add(d);
    const HidHandle h = hid.Open(EmulatedHidSystem::InterfacePath(*d, 0), 0, 0);
    EXPECT_TRUE(hid.SetFeature(h, report, 6));
    EXPECT_TRUE(hid.GetFeature(h, report, 6));
    EXPECT_FALSE(hid.SetFeature(h, report, 6));
    EXPECT_EQ(hid.LastError(), kErrorGenFailure);
    EXPECT_FALSE(d->Trace().back().ok);
  }
  {
    auto d = std::make_shared<EmulatedDevice>(1, 2, "silent");
    d->AddInterface(Spec(8, 0, 6));
    // Sets still succeed, but a get gets no answer and fails with kErrorSemTimeout.
    d->faults.noAnswer = true;
    hid.Add(d);
    const HidHandle h = hid.Open(EmulatedHidSystem::InterfacePath(*d, 0), kHidAccessReadWrite, 0);
    EXPECT_TRUE(hid.SetFeature(h, report, 6));
    EXPECT_FALSE(hid.GetFeature(h, report, 6));
    EXPECT_EQ(hid.LastError(), kErrorSemTimeout);
  }
  {
    auto d = std::make_shared<EmulatedDevice>(1, 3, "leaves");
    d->AddInterface(Spec(0, 0, 6));
    // The first report succeeds; the second finds the device removed, which sends one removal
    // event and leaves it unplugged.
    d->faults.unplugAfterReports = 1;
    hid.Add(d);
    // The events are cleared so that only this device's removal is counted.
    events.clear();
    const HidHandle h = hid.Open(EmulatedHidSystem::InterfacePath(*d, 0), 0, 0);
    EXPECT_TRUE(hid.SetFeature(h, report, 6));
    EXPECT_FALSE(hid.SetFeature(h, report, 6));
    EXPECT_EQ(hid.LastError(), kErrorDeviceNotConnected);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].arrival);
    EXPECT_FALSE(hid.IsPlugged(d));
  }
}

TEST_F(EmulatorTest, InputReportsStopAndUnplugEndReads) {
  hid.Add(device);
  const HidHandle h = OpenInterface(0);
  uint8_t buffer[10] = {};
  uint32_t n = 0;
  // Five bytes are queued, and the read pads them with zeros to the input length 8, so buffer[4]
  // is 4 and buffer[5] is 0.
  device->QueueInput(0, {7, 1, 2, 3, 4});
  // A report is already waiting, so the read completes at once; both event arguments are 0.
  EXPECT_EQ(hid.ReadReport(h, buffer, 8, 0, 0, &n), HidReadResult::kCompletedAtOnce);
  EXPECT_EQ(n, 8u);  // a report is always the interface's input length
  EXPECT_EQ(buffer[4], 4);
  EXPECT_EQ(buffer[5], 0);

  const HidEvent stop = hid.MakeEvent();
  HidReadResult result{};
  // Nothing is queued, so the read waits until the stop event is signalled, then returns kStopped
  // with n set to 0.
  std::thread waiting([&] { result = hid.ReadReport(h, buffer, 8, 0, stop, &n); });
  hid.SignalEvent(stop);
  waiting.join();
  EXPECT_EQ(result, HidReadResult::kStopped);
  EXPECT_EQ(n, 0u);

  // The reader may start before or after QueueInput, so either completion result is accepted.
  std::thread reader([&] { result = hid.ReadReport(h, buffer, 8, 0, stop, &n); });
  device->QueueInput(0, {7, 9});
  reader.join();
  EXPECT_TRUE(result == HidReadResult::kCompleted || result == HidReadResult::kCompletedAtOnce);
  EXPECT_EQ(buffer[1], 9);

  // Unplugging ends a pending read with kFailed.
  std::thread unplugged([&] { result = hid.ReadReport(h, buffer, 8, 0, stop, &n); });
  hid.Unplug(device);
  unplugged.join();
  EXPECT_EQ(result, HidReadResult::kFailed);
  hid.CloseEvent(stop);
  hid.Close(h);
}

TEST_F(EmulatorTest, StateFileFollowsEveryChange) {
  test::TempDir dir;
  // The state file is set before Add, so the first line already records the plugged-in device.
  hid.SetStateFile(dir.Path("state.txt"));
  hid.Add(device);
  EXPECT_EQ(dir.Read("state.txt"), "generic device    JX Mouse [VID_258A&PID_002E] plugged in: 0 reports received\n");
  const HidHandle h = OpenInterface(0, 0);
  uint8_t report[6] = {5};
  hid.SetFeature(h, report, 6);
  // After one feature report and the unplug, the file's single line reads unplugged with 1 report.
  hid.Unplug(device);
  EXPECT_EQ(dir.Read("state.txt"), "generic device    JX Mouse [VID_258A&PID_002E] unplugged: 1 reports received\n");
  hid.Close(h);
}

}  // namespace
}  // namespace vundro::emu
