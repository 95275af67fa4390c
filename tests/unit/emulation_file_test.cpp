/*
 * Tests how emulation files are read: each [DeviceN] section either becomes an emulated device on
 * an EmulatedHidSystem or yields a one-line problem, and the tests also cover how the state and
 * control file paths are resolved and confined, how the command line and environment pick the
 * file, and what the shipped demo file attaches. LoadEmulationFile fills a system and returns the
 * problems, while ReadEmulationFile only returns an EmulationConfig. SelectHidSystem installs the
 * emulated system globally and is undone at the end with SetHidSystem(nullptr). The fixture writes
 * three definitions into a fresh temporary folder before each test.
 */
#include "emulation_file.h"

#include <gtest/gtest.h>

#include <sstream>

#include "catalogue/definition.h"
#include "devices/hid_access.h"
#include "emulation_mode.h"
#include "platform/ui.h"
#include "sonix_emulator.h"
#include "test_support.h"

namespace vundro::emu {
namespace {

class EmulationFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fan's DevFlag is the value the Device5 problem below reports, so it reads as a
    // definition but matches no device family.
    dir.Write("Dev/ms/M1/M1.ini",
              "[OPT]\nDevNo=258a,2e,1,2,3,4,5,6\nDevFlag=1114112\nName=Mouse One\nUSBString=M1 USB\n");
    dir.Write("Dev/kb/K1/K1.ini", "[OPT]\nDevNo=0c45,7010\nDevFlag=655360\nName=Sonix One\n");
    dir.Write("Dev/fan/F1/F1.ini", "[OPT]\nDevNo=1a2c,0001\nDevFlag=327680\nName=Odd Fan\n");
  }
  // The emulation file lies in a demo subfolder, so its own relative paths resolve against demo,
  // while Definition paths fall back to the folder passed as the program folder.
  std::string WriteEmulation(const std::string& text) { return dir.Write("demo/emulation.ini", text); }

  test::TempDir dir;
};

TEST_F(EmulationFileTest, DevicesAttachAndEachProblemIsOneLine) {
  // Device1 overrides the definition's interfaces and sets state and faults; Device3 needs no
  // definition; most other sections each carry exactly one kind of error.
  const std::string file = WriteEmulation(
      "[Device1]\nDefinition=Dev\\ms\\M1\\M1.ini\nInterface1=ff18,1,16,0,64\nInterface2=FF00,1,0,0,520\n"
      "Product2=Other\nSensorCode=6\nMode=1\nOffline=1\nFailAfter=3\nUnplugAfter=9\n"
      "[Device2]\nDefinition=Dev/ms/missing.ini\n"
      "[Device3]\nDevNo=1234,5678\nName=Generic\nInterface1=1,6,9,0,65\nProduct=Keyboard X\nPlugged=0\nNoAnswer=1\n"
      "[Device4]\nDefinition=Dev/kb/K1/K1.ini\n"
      "[Device5]\nDefinition=Dev/fan/F1/F1.ini\n"
      "[Device6]\nDevNo=1,2\nInterface1=ff00,1\n"
      "[Device7]\nDefinition=Dev/ms/M1/M1.ini\nInterface1=1,2,3,4,5\nSensorCode=abc\n"
      "[Device8]\nName=Nothing\n"
      "[Device9]\nDefinition=Dev/ms/M1/M1.ini\nInterface1=1,2,3,4,5\nType=printer\n");
  EmulatedHidSystem hid;
  const std::vector<std::string> problems = LoadEmulationFile(hid, file, dir.Dir());
  // Per-section problems come in file order, and the family check that rejects Device5 is reported
  // only after all of them.
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "emulation.ini [Device2]: definition file Dev/ms/missing.ini not found",
                          "emulation.ini [Device6]: Interface1=ff00,1 is not \"usage page,usage,input,output,feature\"",
                          "emulation.ini [Device7]: SensorCode=abc is not a number from 0 to 255",
                          "emulation.ini [Device8]: names neither a Definition nor any Interface",
                          "emulation.ini [Device9]: Type=printer is not mouse, keyboard, fan or headset",
                          "emulation.ini [Device5]: DevFlag 0x50000 with device type 2 belongs to no device family",
                      }));

  // Only Device1, Device3 and Device4 attach, in section order; any section with a problem,
  // including Device5, attaches nothing.
  const auto devices = hid.Devices();
  ASSERT_EQ(devices.size(), 3u);
  const auto& mouse = devices[0];
  EXPECT_EQ(mouse->name(), "Mouse One");
  EXPECT_EQ(mouse->vid(), 0x258A);
  EXPECT_EQ(mouse->pid(), 0x002E);
  ASSERT_EQ(mouse->interfaces().size(), 2u);
  EXPECT_EQ(mouse->interfaces()[0].usagePage, 0xFF18);
  EXPECT_EQ(mouse->interfaces()[0].inputLength, 16);
  EXPECT_EQ(mouse->interfaces()[0].featureLength, 64);
  // Interface1 takes the definition's USBString as its product, while Product2 renames only the
  // second interface.
  EXPECT_EQ(mouse->interfaces()[0].product, "M1 USB");
  EXPECT_EQ(mouse->interfaces()[1].product, "Other");
  EXPECT_EQ(mouse->state.sensorCode, 6);
  EXPECT_EQ(mouse->state.currentMode, 1);
  EXPECT_TRUE(mouse->state.offline);
  EXPECT_EQ(mouse->faults.failAfterReports, 3);
  EXPECT_EQ(mouse->faults.unplugAfterReports, 9);
  EXPECT_TRUE(hid.IsPlugged(mouse));

  const auto& generic = devices[1];
  EXPECT_EQ(generic->name(), "Generic");
  EXPECT_EQ(generic->vid(), 0x1234);
  EXPECT_EQ(generic->interfaces()[0].product, "Keyboard X");
  EXPECT_TRUE(generic->faults.noAnswer);
  // A FailAfter that is not given reads as -1, and Plugged=0 leaves the device attached but
  // unplugged.
  EXPECT_EQ(generic->faults.failAfterReports, -1);
  EXPECT_FALSE(hid.IsPlugged(generic));

  // A device given by its definition gets its family's emulator.
  const auto* keyboard = dynamic_cast<const SonixEmulator*>(devices[2].get());
  // K1 has no USBString, so its interface product falls back to the definition's Name.
  ASSERT_NE(keyboard, nullptr);
  EXPECT_EQ(keyboard->interfaces()[0].product, "Sonix One");
}

TEST_F(EmulationFileTest, IdentityStateFileAndLookupOrder) {
  // A path relative to the program folder, used when the emulation file's folder lacks it.
  const std::string file = WriteEmulation(
      "[Emulation]\nStateFile=out/state.txt\n[Device3]\nDefinition=Dev/ms/M1/M1.ini\nInterface1=ff18,1,16,0,64\n");
  // The definition is not under demo, so it is found below the program folder passed here.
  const EmulationConfig config = ReadEmulationFile(file, dir.Dir());
  EXPECT_TRUE(config.problems.empty());
  ASSERT_EQ(config.devices.size(), 1u);
  const EmulatedDeviceConfig& device = config.devices[0];
  EXPECT_EQ(device.section, "Device3");
  EXPECT_EQ(device.definitionFile, dir.Dir() + "Dev" + kPathSep + "ms" + kPathSep + "M1" + kPathSep + "M1.ini");
  // DevNo=258a,2e,1,2,3,4,5,6 puts bytes 1,2,3,4 little-endian into the code, giving 0x04030201,
  // and leaves 5 and 6 for DevCodeExt[0] and [1].
  EXPECT_EQ(device.identity.DevCodeValue(), 0x04030201u);
  EXPECT_EQ(device.identity.DevCodeExt[1], 6);
  EXPECT_EQ(device.identity.DevFlag, 0x110000);
  EXPECT_EQ(device.identity.DevType, kDevTypeMouse);
  EXPECT_EQ(device.identity.USBString, "M1 USB");
  // StateFile is relative to the emulation file's folder (demo), not to the program folder.
  EXPECT_EQ(config.stateFile, dir.Dir() + "demo" + kPathSep + "out" + kPathSep + "state.txt");

  // Without StateFile the state lies beside the emulation file; a missing file is one problem.
  EXPECT_EQ(ReadEmulationFile(WriteEmulation(""), "").stateFile, dir.Dir() + "demo" + kPathSep + "emulation-state.txt");
  // An unreadable file yields one problem, prefixed with its full path.
  const EmulationConfig missing = ReadEmulationFile(dir.Dir() + "none.ini", "");
  EXPECT_EQ(missing.problems, std::vector<std::string>{dir.Dir() + "none.ini: the emulation file cannot be read"});
}

// The program deletes the control file and overwrites the state file: only files below the
// emulation file's folder are taken; others are refused with the reason and the default used.
TEST_F(EmulationFileTest, StateAndControlFilesStayBelowTheEmulationFilesFolder) {
  const std::string demo = dir.Dir() + "demo" + kPathSep;
  const std::string outside = dir.Dir() + "elsewhere.txt";
  // Each case gives a value and the path it should become; an empty taken means the value is
  // refused.
  const struct {
    std::string given;
    std::string taken;  // empty: refused
  } cases[] = {
      {"state.txt", demo + "state.txt"},
      {"sub/./deeper/../s.txt", demo + "sub" + kPathSep + "s.txt"},
      {demo + "full.txt", demo + "full.txt"},
      {"../elsewhere.txt", ""},
      {"sub/../../elsewhere.txt", ""},
      {outside, ""},
      {"C:\\Windows\\win.ini", ""},
      {"\\\\server\\share\\x.txt", ""},
      {"s.txt:stream", ""},
      {"sub/..", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    // The same value goes to both StateFile and ControlFile, so every case checks both keys.
    const EmulationConfig config =
        ReadEmulationFile(WriteEmulation("[Emulation]\nStateFile=" + c.given + "\nControlFile=" + c.given + "\n"), "");
    if (!c.taken.empty()) {
      EXPECT_EQ(config.stateFile, c.taken);
      EXPECT_EQ(config.controlFile, c.taken);
      EXPECT_TRUE(config.problems.empty());
      continue;
    }
    // A refused value falls back to the defaults beside the emulation file and adds one problem
    // per key; only the StateFile text is checked.
    EXPECT_EQ(config.stateFile, demo + "emulation-state.txt");
    EXPECT_EQ(config.controlFile, demo + "emulation-control.txt");
    ASSERT_EQ(config.problems.size(), 2u);
    EXPECT_EQ(config.problems[0], "emulation.ini: StateFile=" + c.given +
                                      " is not below the folder of the emulation file; " + demo +
                                      "emulation-state.txt is used instead");
  }
}

TEST(EmulationModeTest, CommandLineAndEnvironmentChooseTheFile) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> env;
    std::string file;
    bool problem;
  };
  // --emulate wins over the environment, and an empty environment value selects nothing. An
  // --emulate with a missing or empty value is a problem, and even a set environment is then
  // ignored.
  const Case cases[] = {
      {{}, std::nullopt, "", false},
      {{"--emulate", "a.ini"}, std::nullopt, "a.ini", false},
      {{"-x", "--emulate=b.ini"}, std::string("env.ini"), "b.ini", false},
      {{}, std::string("env.ini"), "env.ini", false},
      {{}, std::string(""), "", false},
      {{"--emulate"}, std::string("env.ini"), "", true},
      {{"--emulate="}, std::nullopt, "", true},
  };
  for (const Case& c : cases) {
    const EmulationChoice choice = ChooseEmulationFile(c.args, c.env);
    EXPECT_EQ(choice.file, c.file);
    EXPECT_EQ(!choice.problem.empty(), c.problem);
  }
}

TEST(EmulationModeTest, SelectingEmulationInstallsTheEmulatedSystem) {
  test::TempDir dir;
  const std::string file = dir.Write("e.ini",
                                     "[Device1]\nDevNo=258a,2e\nName=Mouse\nInterface1=ff00,1,8,0,6\n"
                                     "[Device2]\nDefinition=missing.ini\n");
  RecordingUi ui;
  ScopedUi useUi(ui);
  // The broken Device2 does not stop the selection; its problem is shown in a single Warning box.
  ASSERT_TRUE(SelectHidSystem({"--emulate", file}));
  EmulatedHidSystem* active = ActiveEmulation();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(&GetHidSystem(), active);
  const auto list = ListHidInterfaces();
  ASSERT_FALSE(list.empty());
  // The interface path spells VID and PID as lowercase four-digit hex, so 0x2e appears as 002e.
  EXPECT_NE(list.back().path.find("vid_258a&pid_002e"), std::string::npos);
  // The state file takes the emulation file's name with -state.txt in the same folder, and begins
  // with a line for the generic device.
  EXPECT_EQ(dir.Read("e-state.txt").rfind("generic device    Mouse [VID_258A&PID_002E] plugged in", 0), 0u);
  ASSERT_EQ(ui.Calls().size(), 1u);
  EXPECT_EQ(ui.Calls()[0].caption, "Warning");
  EXPECT_EQ(ui.Calls()[0].text, "Emulation file problems:\ne.ini [Device2]: definition file missing.ini not found");
  // Removes the global system and its state file so the emulation installed here ends with the
  // test.
  SetHidSystem(nullptr);
  active->SetStateFile("");
}

}  // namespace
}  // namespace vundro::emu

namespace vundro::emu {
namespace {

// The demo file of the program folder attaches four devices (the JX keyboard makes five in the
// window), with no problem reported, keeps the rest ready to plug in and plugs the fan in a few
// seconds after the window is up: a sixth device at start would bring the window's warning.
TEST(DemoEmulationFileTest, FourAttachAtStartAndTheFanArrivesLater) {
  const std::string programDir = test::ProgramDir();
  EmulatedHidSystem demo;
  EXPECT_EQ(LoadEmulationFile(demo, programDir + "demo" + kPathSep + "emulation.ini", programDir),
            std::vector<std::string>{});
  const std::vector<std::string> expected = {
      "JX wired mouse    Vundro Glide VM200 [VID_258A&PID_0033] plugged in",
      "JX 2.4 GHz mouse  Vundro Air VW500 [VID_258A&PID_002F] plugged in",
      "MS2 mouse         QRNM2207 [VID_3A2D&PID_2207] plugged in",
      "Sonix keyboard    Vundro Strike VK61 [VID_3A2D&PID_3010] plugged in",
      "fan controller    Vundro Breeze VF120 [VID_3A2D&PID_5014] unplugged",
      "headset           Vundro Echo VH70 [VID_3A2D&PID_6018] unplugged",
      "Wismicro keyboard Vundro Strike VK100 [VID_3A2D&PID_4001] unplugged",
      "MS2 mouse         QRNM2206 [VID_3A2D&PID_2206] unplugged",
  };
  std::istringstream state(demo.StateText());
  std::vector<std::string> lines;
  // Only the part before the first colon is kept, so the per-device details after it do not enter
  // the comparison.
  for (std::string line; std::getline(state, line);) lines.push_back(line.substr(0, line.find(':')));
  EXPECT_EQ(lines, expected);

  const EmulationConfig config = ReadEmulationFile(programDir + "demo" + kPathSep + "emulation.ini", programDir);
  EXPECT_EQ(config.problems, std::vector<std::string>{});
  // The demo schedules exactly one event, plugging in Device5 between 2000 and 5000 ms after
  // start.
  ASSERT_EQ(config.events.size(), 1u);
  EXPECT_TRUE(config.events[0].plug);
  EXPECT_EQ(config.events[0].device, "Device5");
  EXPECT_GE(config.events[0].atMs, 2000u);
  EXPECT_LE(config.events[0].atMs, 5000u);
}

}  // namespace
}  // namespace vundro::emu
