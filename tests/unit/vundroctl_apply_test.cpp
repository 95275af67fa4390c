// vundroctl apply and devices without the program: the options, the choice they leave in the
// profile, and what the emulated devices hold afterwards.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/config.h"
#include "base/globals.h"
#include "base/texts.h"
#include "catalogue/catalogue.h"
#include "catalogue/profile.h"
#include "catalogue/profile_store.h"
#include "cli/local_apply.h"
#include "emulation_file.h"
#include "log_capture.h"
#include "mainwnd/lighting_request.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "test_support.h"

namespace vundro::test {
namespace {

TEST(LightingRequestTest, OptionsAreCheckedBeforeAnythingChanges) {
  // Mode names are matched against tc_led, so slot 1 gets "Breathing" for this test and is cleared
  // at its end; the cases show the match ignores case ("breathing") but takes no prefix
  // ("Breath").
  tc_led[1] = "Breathing";
  // The rejected cases fix the ranges: mode 0 to 3, brightness at most 2, colour exactly six hex
  // digits with an optional '#', speed with no leading zero, every option with a value, and no
  // unknown option or bare word.
  const struct {
    std::vector<std::string> args;
    bool ok;
  } cases[] = {
      {{"--mode", "1", "--colour", "00ff00", "--brightness", "2"}, true},
      {{"--mode=breathing", "--speed=0"}, true},
      {{"--color", "#FF8000", "--emulate", "demo.ini"}, true},
      {{}, true},
      {{"--mode", "4"}, false},
      {{"--mode", "-1"}, false},
      {{"--mode", "Breath"}, false},
      {{"--colour", "00ff0"}, false},
      {{"--colour", "00ff00ff"}, false},
      {{"--colour", "00fg00"}, false},
      {{"--brightness", "3"}, false},
      {{"--speed", "01"}, false},
      {{"--speed"}, false},
      {{"--volume", "2"}, false},
      {{"apply"}, false},
  };
  // Each case parses into a fresh request; a refused case must also leave a message in error, and
  // joined puts the arguments into any failure output.
  for (const auto& c : cases) {
    LightingRequest request;
    std::string error;
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(cli::ParseApplyArguments(c.args, &request, &error), c.ok) << joined << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << joined;
    }
  }
  LightingRequest request;
  std::string error;
  // RRGGBB is stored with its bytes reversed: FF8000 gives red FF in the low byte, green 80 in the
  // middle and blue 00 on top, 0x0080FF.
  ASSERT_TRUE(cli::ParseApplyArguments({"--mode=Breathing", "--colour", "FF8000"}, &request, &error));
  EXPECT_EQ(request.mode, 1);
  EXPECT_EQ(request.colour, 0x0080FFu) << "RRGGBB becomes red in the low byte";
  // An option that is not given stays unset, so it is not the same as a zero value.
  EXPECT_FALSE(request.brightness);
  // Cleared so later tests find no mode name in slot 1.
  tc_led[1].clear();
}

// ApplyLightingRequest makes the requested mode the profile's choice and writes only the given
// fields into that mode's sync record.
TEST(LightingRequestTest, TheChoiceTakesOnlyTheValuesGiven) {
  auto profile = NewProfile();
  SetSyncDefaults(profile.get());
  // A copy of mode 2's record, taken before the apply, so the test can check that the fields left
  // out are unchanged.
  const SyncEffect before = profile->sync[2];
  LightingRequest request;
  request.mode = 2;
  request.colour = 0x00FF00;
  ASSERT_TRUE(ApplyLightingRequest(profile.get(), request));
  EXPECT_EQ(profile->nSyncChoice, 2);
  EXPECT_EQ(profile->sync[2].clrColors[0], 0x00FF00u);
  EXPECT_EQ(profile->sync[2].nLight, before.nLight);
  EXPECT_EQ(profile->sync[2].nSpeed, before.nSpeed);

  // Reset so that this second request carries only a mode and a speed.
  request = {};
  request.mode = 0;
  request.speed = 2;
  ASSERT_TRUE(ApplyLightingRequest(profile.get(), request));
  EXPECT_EQ(profile->sync[0].nSpeed, 2);
  EXPECT_EQ(profile->sync[0].nOption, 1) << "mode 0 stores option 1, as the window does";
  EXPECT_EQ(profile->sync[2].clrColors[0], 0x00FF00u) << "another mode's record stays";
  // Without a profile nothing is written and the call reports false.
  EXPECT_FALSE(ApplyLightingRequest(nullptr, request));
}

// The text form sent to the running program must round-trip: a brightness of 0 comes back as set
// to 0, and an absent speed stays absent.
TEST(LightingRequestTest, TheRunningProgramTakesOnlyWellFormedRequests) {
  LightingRequest request;
  request.mode = 3;
  request.colour = 0x123456;
  request.brightness = 0;
  LightingRequest back;
  ASSERT_TRUE(DecodeLightingRequest(EncodeLightingRequest(request), &back));
  EXPECT_EQ(back.mode, 3);
  EXPECT_EQ(back.colour, 0x123456u);
  EXPECT_EQ(back.brightness, 0);
  EXPECT_FALSE(back.speed);
  // Each text is refused whole: a mode out of range or given as the name "Off", a colour that is
  // not hex, a speed out of range, an unknown key, and a key with no '='.
  for (const char* bad : {"mode=9\n", "mode=Off\n", "colour=zz0000\n", "speed=7\n", "volume=1\n", "mode\n"}) {
    LightingRequest untouched;
    EXPECT_FALSE(DecodeLightingRequest(bad, &untouched)) << bad;
  }
  // The apply report round-trips too, with the written count and each failure text in order.
  ApplyReport report;
  report.written = 4;
  report.failures = {"Vundro Echo VH70: update settings failed"};
  const ApplyReport decoded = DecodeApplyReport(EncodeApplyReport(report));
  EXPECT_EQ(decoded.written, 4);
  EXPECT_EQ(decoded.failures, report.failures);
}

// What the log keeps of a text another program sent: short, and nothing that breaks a line.
// vundroctl lights and profile through the program: the answer comes after the writes, with
// each device's outcome, and exits as apply does.
TEST(LightingRequestTest, TheProgramsAnswerCarriesEveryDevicesOutcome) {
  // The fields are ok, the headline, and the report of written devices and failures; the
  // headline's newline comes back as a space.
  ProgramAnswer sent{true, "lights out: 2 devices\ndark", {2, {"Vundro Breeze VF120: not written"}}};
  const ProgramAnswer back = DecodeProgramAnswer(EncodeProgramAnswer(sent));
  EXPECT_TRUE(back.ok);
  EXPECT_EQ(back.headline, "lights out: 2 devices dark");
  EXPECT_EQ(back.report.written, 2);
  EXPECT_EQ(back.report.failures, sent.report.failures);
  // The exit code is 1 when any device failed and 0 when none did, even if ok is true.
  EXPECT_EQ(PrintProgramAnswer("lights", back), 1) << "a device that failed fails the command";
  sent.report.failures.clear();
  EXPECT_EQ(PrintProgramAnswer("lights", DecodeProgramAnswer(EncodeProgramAnswer(sent))), 0);

  // The answers without writes: a rename, a refusal.
  const ProgramAnswer renamed = DecodeProgramAnswer("ok\nprofile 2 is named Evening");
  // An answer with no report is "ok" or "error", a newline, then the headline, and its failures
  // are empty.
  EXPECT_TRUE(renamed.ok);
  EXPECT_EQ(renamed.headline, "profile 2 is named Evening");
  EXPECT_TRUE(renamed.report.failures.empty());
  const ProgramAnswer refused = DecodeProgramAnswer("error\nthe profile is gone");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(PrintProgramAnswer("profile", refused), 1);
  // Only the exact word "ok" on the first line counts as success.
  EXPECT_FALSE(DecodeProgramAnswer("okay\nwhat").ok);
}

// A newline, NUL, backslash or 0xFF byte becomes \xHH, and the backslash is escaped too, so an
// excerpt cannot imitate an escape.
TEST(LightingRequestTest, TheLogKeepsAShortExcerptOfAReceivedText) {
  EXPECT_EQ(LogExcerpt("mode=1\n"), "mode=1\\x0A");
  EXPECT_EQ(LogExcerpt(std::string("a\0b\\\xFF", 5)), "a\\x00b\\x5C\\xFF");
  // Past 64 characters the excerpt is cut and gives the full length; the second argument sets the
  // limit, here 3.
  const std::string flood(64 * 1024, 'x');
  EXPECT_EQ(LogExcerpt(flood), std::string(64, 'x') + "... (65536 bytes)");
  EXPECT_EQ(LogExcerpt(flood, 3), "xxx... (65536 bytes)");
}

// SetUp loads the emulation text into the emulated HID system and opens a profile store in
// appData, so a test that changes emulation must unplug and load again itself.
class LocalApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string file = folder.Write("emulation.ini", emulation);
    for (const std::string& problem : emu::LoadEmulationFile(hid, file, ProgramDir())) ADD_FAILURE() << problem;
    OpenProfileStore(store, appData.Dir(), "Profile");
  }
  // Frees the profiles the store holds, so nothing carries over into the next test.
  void TearDown() override { store.RemoveAll(); }
  // Returns a text even for an unknown device, so the failure output shows what was looked for.
  std::string State(const std::string& name) {
    const auto device = hid.Find(name);
    return device ? device->DescribeState() : "no device " + name;
  }

  // Device3 has FailAfter=0, so that fan fails from its first report; the apply test expects
  // exactly that failure.
  std::string emulation =
      "[Device1]\nDefinition=Dev/kb/VK100/VK100.ini\n"
      "[Device2]\nDefinition=Dev/ms/QRNM2207/QRNM2207.ini\n"
      "[Device3]\nDefinition=Dev/fan/VF120/VF120.ini\nFailAfter=0\n"
      "[Device4]\nDefinition=Dev/kb/VK80/VK80.ini\n";
  // Members are built in declaration order and torn down in reverse, so each Scoped object starts
  // after what it points at and ends before it.
  VirtualClock clock;
  ScopedClock scopedClock{clock};
  emu::EmulatedHidSystem hid;
  ScopedHidSystem scopedHid{hid};
  RecordingUi ui;
  ScopedUi scopedUi{ui};
  LogCapture log;
  TempDir folder, appData;
  CProList store;
  CSupportDevList list;
};

// Detect must find the four emulated devices before the apply; afterwards the report, each
// device's emulated state and the saved profiles are checked.
TEST_F(LocalApplyTest, EveryDeviceGetsTheChoiceAndTheProfilesAreSaved) {
  cli::AttachedDevices devices(list);
  std::string problem;
  ASSERT_TRUE(devices.Detect(ProgramDir(), &problem)) << problem;
  ASSERT_EQ(devices.Present().size(), 4u);
  LightingRequest request;
  request.mode = 2;
  request.colour = 0x00FF00;
  request.brightness = 1;
  const ApplyReport report = cli::ApplyLocally(request, devices.Present(), store, appData.Dir());

  // Of the four, one fails and one takes no lighting, so two are written.
  EXPECT_EQ(report.written, 2) << "the JX keyboard takes no lighting and is no failure";
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0], "Vundro Breeze VF120: update settings failed");
  EXPECT_NE(State("Vundro Strike VK100").find("colour #00FF00"), std::string::npos) << State("Vundro Strike VK100");
  EXPECT_NE(State("QRNM2207").find("=C0:#00FF00"), std::string::npos) << State("QRNM2207");

  // A second list reads the store back from disk; the brightness of 1 is saved as nLight 1 in mode
  // 2's record.
  CProList saved;
  const Profile* current = OpenProfileStore(saved, appData.Dir(), "Profile");
  ASSERT_TRUE(current);
  EXPECT_EQ(current->nSyncChoice, 2);
  EXPECT_EQ(current->sync[2].clrColors[0], 0x00FF00u);
  EXPECT_EQ(current->sync[2].nLight, 1);
  saved.RemoveAll();
}

// A model swap: every block of every profile holds a model that is gone, and four new ones are
// plugged in. Each gets a block of its own, none takes another's: all four are written.
TEST_F(LocalApplyTest, AfterAModelSwapEveryNewDeviceGetsABlockOfItsOwn) {
  // Set after SetUp, so the SetUp devices are unplugged and this text is loaded by hand.
  emulation =
      "[Device1]\nDefinition=Dev/ms/VM300/VM300.ini\n"
      "[Device2]\nDefinition=Dev/ms/QRNM2206/QRNM2206.ini\n"
      "[Device3]\nDefinition=Dev/kb/VK100/VK100.ini\n"
      "[Device4]\nDefinition=Dev/fan/VF120/VF120.ini\n";
  for (const auto& device : hid.Devices()) hid.Unplug(device);
  for (const std::string& problem : emu::LoadEmulationFile(hid, folder.Write("swap.ini", emulation), ProgramDir()))
    ADD_FAILURE() << problem;
  // Every slot of every profile is given VID 0x1000 and PID 0x2000+i, which no plugged device has,
  // with use counts of 5 and more.
  for (Profile* p : store)
    for (int i = 0; i < kDeviceSlots; ++i) {
      p->devices[i].VID = 0x1000;
      p->devices[i].PID = static_cast<uint16_t>(0x2000 + i);
      p->devices[i].nUseCount = 5 + i;
    }
  cli::AttachedDevices devices(list);
  std::string problem;
  ASSERT_TRUE(devices.Detect(ProgramDir(), &problem)) << problem;
  ASSERT_EQ(devices.Present().size(), 5u) << "the four and the JX keyboard, which is always found";
  LightingRequest request;
  request.mode = 1;
  request.colour = 0x3366CC;
  const ApplyReport report = cli::ApplyLocally(request, devices.Present(), store, appData.Dir());
  EXPECT_TRUE(report.failures.empty()) << report.failures.front();
  EXPECT_EQ(report.written, 4);
}

// Every family's handles are overlapped: on a synchronous one Windows would wait for as long as a
// device that stopped answering does, whatever time-out the program sets.
TEST_F(LocalApplyTest, EveryFamilyOpensItsHandlesOverlapped) {
  // Drops the SetUp devices, so only the six below are present, one of each family.
  for (const auto& device : hid.Devices()) hid.Unplug(device);
  const std::string everyFamily =
      "[Device1]\nDefinition=Dev/ms/VW500/VW500.ini\n"
      "[Device2]\nDefinition=Dev/ms/QRNM2207/QRNM2207.ini\n"
      "[Device3]\nDefinition=Dev/kb/VK61/VK61.ini\n"
      "[Device4]\nDefinition=Dev/kb/VK100/VK100.ini\n"
      "[Device5]\nDefinition=Dev/fan/VF120/VF120.ini\n"
      "[Device6]\nDefinition=Dev/headset/VH70/VH70.ini\n";
  for (const std::string& problem : emu::LoadEmulationFile(hid, folder.Write("all.ini", everyFamily), ProgramDir()))
    ADD_FAILURE() << problem;
  cli::AttachedDevices devices(list);
  std::string problem;
  ASSERT_TRUE(devices.Detect(ProgramDir(), &problem)) << problem;
  LightingRequest request;
  request.mode = 1;
  request.colour = 0x3366CC;
  // The Sonix driver writes only while the program's own store has a current profile, as vundroctl's has.
  OpenProfileStore(ProfileStore, appData.Dir(), "Profile");
  // The apply uses the fixture's store, while the global ProfileStore opened just before only
  // gives that driver a current profile; it is emptied right after.
  const ApplyReport report = cli::ApplyLocally(request, devices.Present(), store, appData.Dir());
  ProfileStore.RemoveAll();
  EXPECT_TRUE(report.failures.empty()) << report.failures.front();
  EXPECT_EQ(report.written, 6) << "and the JX keyboard, which is always found and takes no lighting";
  // There are more opens than devices, and none of them is synchronous.
  EXPECT_GT(hid.OpenCount(), 6);
  EXPECT_EQ(hid.SynchronousOpenCount(), 0);
}

// SetUp already has this keyboard, so a second one of the same model makes Detect fail, and the
// problem names the model.
TEST_F(LocalApplyTest, TwoOfOneModelAreRefusedBeforeAnythingIsWritten) {
  const std::string file = folder.Write("second.ini", "[Device1]\nDefinition=Dev/kb/VK100/VK100.ini\n");
  emu::LoadEmulationFile(hid, file, ProgramDir());
  cli::AttachedDevices devices(list);
  std::string problem;
  EXPECT_FALSE(devices.Detect(ProgramDir(), &problem));
  EXPECT_NE(problem.find("Vundro Strike VK100"), std::string::npos) << problem;
}

// Each line gives the name, the family, VID:PID in upper-case hex, and whether the device takes
// lighting, separated by tabs.
TEST_F(LocalApplyTest, TheListingNamesFamilyIdentityAndLighting) {
  cli::AttachedDevices devices(list);
  std::string problem;
  ASSERT_TRUE(devices.Detect(ProgramDir(), &problem));
  std::vector<std::string> lines;
  for (const DeviceDefinition* d : devices.Present()) lines.push_back(DescribeDevice(*d));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Vundro Strike VK100\tWismicro keyboard\t3A2D:4001\tlighting yes"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Vundro Strike VK80\tJX keyboard\t258A:0049\tlighting no"),
            lines.end());
}

// A fresh account: not even the parents of the data folder are there yet.
TEST(VundroctlSettingsTest, TheDataFolderIsMadeWithItsParents) {
  // cfg.ini in the program folder names the data folder; localAppData points under "missing", a
  // folder that does not exist.
  TempDir program, home;
  program.Write("cfg.ini", "[OPT]\nappdir=VundroData\n");
  const std::string localAppData = home.Path("missing") + kPathSep + ".local" + kPathSep + "share";
  // Only the local data folder is overridden, and the override is undone right after loading so
  // later tests see the real folders.
  OverrideUserFolders("", localAppData);
  RecordingUi ui;
  ScopedUi scopedUi(ui);
  cli::LoadProgramSettings(program.Dir());
  OverrideUserFolders("", "");
  // The data folder is localAppData, the appdir name and a trailing separator, and it is created
  // with every missing parent.
  EXPECT_EQ(gszAppDataDir, localAppData + kPathSep + "VundroData" + kPathSep);
  EXPECT_TRUE(FileExists(gszAppDataDir));
  // Saving there proves the folder is a usable place for the profiles.
  CProList store;
  OpenProfileStore(store, gszAppDataDir, "Profile");
  EXPECT_TRUE(SaveProfiles(store, gszAppDataDir)) << "the profiles can be saved there";
  store.RemoveAll();
}

}  // namespace
}  // namespace vundro::test
