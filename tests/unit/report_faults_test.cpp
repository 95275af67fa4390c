// A device of each family that goes wrong at one report of an apply (no answer, an error, an
// answer of the wrong length, junk), for every report the apply sends it: the dispatch ends and
// closes the dialog, the failure is shown and logged, the other device is still written in full,
// and the next apply without the fault writes the device in full again.
#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "apply_fixture.h"
#include "catalogue/sensors.h"
#include "devices/device_blocks.h"
#include "devices/init_hid_dev.h"
#include "emulated_hid_system.h"
#include "emulation_file.h"
#include "mainwnd/apply_flow.h"

namespace vundro {
namespace {

using emu::ReportFault;
using emu::TraceKind;

struct Family {
  const char* name;
  const char* definition;  // below the program folder
  const char* extra;       // more keys of the device's section
  const char* witness;     // another device written by the same apply
};

constexpr const char* kMs2Witness = "Dev/ms/QRNM2206/QRNM2206.ini";
const Family kFamilies[] = {
    {"JxWiredMouse", "Dev/ms/VM200/VM200.ini", "", kMs2Witness},
    {"JxWiredMouseVariant4", "Dev/ms/VM400/VM400.ini", "", kMs2Witness},
    {"Jx24gMouse", "Dev/ms/VW500/VW500.ini", "", kMs2Witness},
    {"Jx24gMouseOnCable", "Dev/ms/VW500/VW500.ini", "DevNo=258A,002E,21,47\n", kMs2Witness},
    {"JxKeyboard", "Dev/kb/VK80/VK80.ini", "", kMs2Witness},
    {"Ms2Mouse", "Dev/ms/QRNM2207/QRNM2207.ini", "", "Dev/kb/VK61/VK61.ini"},
    {"SonixKeyboard", "Dev/kb/VK61/VK61.ini", "", kMs2Witness},
    {"WismicroKeyboard", "Dev/kb/VK100/VK100.ini", "", kMs2Witness},
    {"Fan", "Dev/fan/VF120/VF120.ini", "", kMs2Witness},
    {"Headset", "Dev/headset/VH70/VH70.ini", "", kMs2Witness},
};

constexpr ReportFault kFaults[] = {ReportFault::kNoAnswer, ReportFault::kError, ReportFault::kWrongLength,
                                   ReportFault::kJunk};

// What a device shows, without the counters that every apply moves on; read under the
// system's lock, since the fan's keep-alive thread writes meanwhile.
std::string Shown(emu::EmulatedHidSystem& hid, const emu::EmulatedDevice& device) {
  static const std::regex counters("\\d+ (settings blocks written|online checks|keep-alive reports|writes)");
  std::istringstream lines(hid.StateText());
  for (std::string line; std::getline(lines, line);)
    if (line.find(" " + device.name() + " [VID_") != std::string::npos)
      return std::regex_replace(line, counters, "n $1");
  return "";
}

// The reports an apply sent, in order; a keep-alive sent meanwhile is left out.
std::vector<std::vector<uint8_t>> Sent(const emu::EmulatedDevice& device, bool* allTaken = nullptr) {
  std::vector<std::vector<uint8_t>> sent;
  if (allTaken) *allTaken = true;
  for (const emu::TraceEntry& e : device.Trace()) {
    if (e.kind == TraceKind::kRead) continue;
    if (allTaken && !e.ok) *allTaken = false;
    if (e.kind == TraceKind::kGetFeature) continue;
    if (device.IsBackgroundReport(e.data.data(), e.data.size())) continue;
    sent.push_back(e.data);
  }
  return sent;
}

class ReportFaultTest : public test::ApplyEngineTest, public ::testing::WithParamInterface<Family> {
 protected:
  void SetUp() override {
    ApplyEngineTest::SetUp();
    BuildSensorTables();
    const Family& family = GetParam();
    const std::string file =
        dir.Write("faults.ini", std::string("[Device1]\nDefinition=") + family.definition + "\n" + family.extra +
                                    "[Device2]\nDefinition=" + family.witness + "\n");
    ASSERT_EQ(emu::LoadEmulationFile(hid, file, test::ProgramDir()), std::vector<std::string>{});
    device = hid.Devices()[0];
    witness = hid.Devices()[1];
    ScanDefinitions(test::ProgramDir(), catalogue);
    for (DeviceDefinition* d : catalogue.Items()) {
      if (d->Name != device->name() && d->Name != witness->name()) continue;
      ASSERT_NE(InitHidDev(d), nullptr) << d->Name;
      if (d->pDriver->FindDev() != 1) continue;  // the 2.4 GHz definition of the other link
      d->bPresent = 1;
      EnsureDeviceProfile(d, ProfileStore);
      definitions.push_back(d);
    }
    ASSERT_EQ(definitions.size(), 2u);
  }
  void TearDown() override {
    JoinApplyDispatchers();
    for (DeviceDefinition* d : definitions) d->pDriver->StopDev();
    ApplyEngineTest::TearDown();
  }

  // Choice 1: green at the highest brightness; choice 2: red, slow.
  void Choose(int choice) {
    ProfileWriteLock lock;
    current->nSyncChoice = choice;
    current->sync[1].clrColors[0] = 0x00FF00;
    current->sync[1].nLight = 2;
    current->sync[2].clrColors[0] = 0x0000FF;
    current->sync[2].nSpeed = 0;
  }
  void Apply(int choice) {
    Choose(choice);
    device->ClearTrace();
    witness->ClearTrace();
    ui.Clear();
    log.Clear();
    Dispatch();
  }
  int ForegroundReports() { return device->ForegroundReportCount(); }

  test::TempDir dir;
  emu::EmulatedHidSystem hid;
  ScopedHidSystem useHid{hid};
  std::shared_ptr<emu::EmulatedDevice> device, witness;
};

TEST_P(ReportFaultTest, EveryReportOfAnApplyCanFail) {
  // Clean applies of both choices: what each sends and leaves shown.
  Apply(1);
  const int before = ForegroundReports();
  Apply(2);
  const int reports = ForegroundReports() - before;
  const std::string shownAfterFaulted = Shown(hid, *device);
  const auto witnessSent = Sent(*witness);
  Apply(1);
  const std::string shownAfterGood = Shown(hid, *device);
  ASSERT_TRUE(ui.Boxes().empty()) << log.lines().back();
  if (GetParam().name != std::string("JxKeyboard")) {
    ASSERT_GT(reports, 0);
  }

  int runs = 0, reported = 0;
  for (ReportFault fault : kFaults) {
    for (int k = 1; k <= std::max(reports, 1); ++k) {
      SCOPED_TRACE(testing::Message() << emu::ReportFaultName(fault) << " at report " << k << " of " << reports);
      device->FaultAtReport(k, fault);
      Apply(2);
      device->FaultAtReport(0, ReportFault::kNone);
      // The dispatch ended and closed the dialog.
      const std::vector<int> progress = Progress();
      ASSERT_GE(progress.size(), 2u);
      EXPECT_EQ(progress[progress.size() - 2], 100);
      EXPECT_EQ(progress.back(), -1);
      EXPECT_FALSE(IsApplyDispatchRunning());
      // The other device got everything.
      bool witnessTaken = false;
      EXPECT_EQ(Sent(*witness, &witnessTaken), witnessSent);
      EXPECT_TRUE(witnessTaken);
      // Either the driver got over the fault and the device shows the whole choice, or the
      // failure is shown once and logged by the driver: never a failure passed off as success.
      const std::vector<std::string> failures = TakeApplyFailures();
      EXPECT_TRUE(ui.Boxes().empty());
      EXPECT_LE(failures.size(), 1u);
      if (failures.empty()) {
        EXPECT_EQ(Shown(hid, *device), shownAfterFaulted) << "a failed apply reported as success";
      } else {
        ++reported;
        EXPECT_EQ(failures[0], device->name());
        const auto lines = log.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
          return l.find("err") != std::string::npos || l.find("fail") != std::string::npos ||
                 l.find("Fail") != std::string::npos;
        })) << "no failure logged";
      }
      // Without the fault the next apply writes the device in full.
      Apply(1);
      bool taken = false;
      Sent(*device, &taken);
      EXPECT_TRUE(taken);
      EXPECT_EQ(Shown(hid, *device), shownAfterGood);
      EXPECT_TRUE(ui.Boxes().empty());
      ++runs;
      if (HasFatalFailure()) return;
    }
  }
  std::printf("[ %s: %d faults injected over %d reports, %d reported as failed, %d got over ]\n", GetParam().name, runs,
              reports, reported, runs - reported);
  RecordProperty("faults", runs);
}

INSTANTIATE_TEST_SUITE_P(Families, ReportFaultTest, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vundro
