// Each family's dark, written by its real driver to its emulator: the emulator must read the
// bytes as no light, and the same device with its defaults must not.
#include "devices/dark_lighting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "catalogue/sensors.h"
#include "devices/device_blocks.h"
#include "devices/init_hid_dev.h"
#include "emulation_file.h"
#include "jx24g_emulator.h"
#include "mainwnd/dark_writer.h"
#include "mainwnd/lights_out.h"
#include "q714led.h"
#include "shipped_device_fixture.h"

namespace vundro {
namespace {

using Reader = int (*)(const std::string&, CSupportDevList&);

class DarkLightingTest : public test::ShippedDeviceTest {
 protected:
  void SetUp() override { BuildSensorTables(); }
  void TearDown() override {
    ProfileStore.SetCurrent(nullptr);
    SetQ714HidAccess(nullptr);
    list.RemoveAll();
    ShippedDeviceTest::TearDown();
  }

  // The model's definition, its emulator attached and its driver found, and a block with the
  // driver's defaults in a profile with the default shared choices.
  void Attach(Reader reader, const std::string& path) {
    LoadModel(reader, path);
    emu::EmulatedDeviceConfig config;
    config.identity = emu::DeviceIdentity::Of(*def);
    config.identity.nCurSensor = def->nCurSensor;
    std::string problem;
    device = emu::CreateDeviceEmulator(config, &problem);
    ASSERT_TRUE(device) << problem;
    hid.Add(device);
    driver = InitHidDev(def);
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(driver->FindDev(), 1);
    SetSyncDefaults(profile.get());
    driver->LoadDefault(block);
    // The Sonix keyboard takes the choice of the profile it is given only while one is current.
    ProfileStore.SetCurrent(profile.get());
  }
  std::string ApplyAndDescribe(Profile* p) {
    EXPECT_EQ(driver->ApplySetting(p, 0, 1067, APPLY_LED), 1);
    return device->DescribeState();
  }

  std::shared_ptr<emu::EmulatedDevice> device;
  CHidDev* driver = nullptr;
};

bool EndsWithDark(const std::string& state) {
  const std::string dark = ", dark";
  return state.size() > dark.size() && state.compare(state.size() - dark.size(), dark.size(), dark) == 0;
}

// Takes the definition's off effect out of its table, as a definition that lists none.
void DropEffect(DeviceDefinition* def, int32_t code) {
  DeviceCaps& caps = *def->pCaps;
  LedEffectDef* effects = def->DevType == 0   ? caps.mouse.effects
                          : def->DevType == 1 ? caps.keyboard.effects
                                              : caps.fan.effects;
  for (int i = 0; i < kEffectSlots; ++i)
    if (effects[i].present && effects[i].effectCode == code) effects[i] = {};
}

constexpr int32_t kKeep = -1;

struct DarkCase {
  Reader reader;
  const char* path;
  int32_t dropCode;       // an effect code taken out of the table first, or kKeep
  const char* darkShows;  // what the dark state line begins with
};

void PrintTo(const DarkCase& c, std::ostream* out) { *out << c.path << " without code " << c.dropCode; }

class DarkLightingFamilyTest : public DarkLightingTest, public ::testing::WithParamInterface<DarkCase> {};

TEST_P(DarkLightingFamilyTest, ShowsDarkFromTheBytesItReceives) {
  const DarkCase& c = GetParam();
  Attach(c.reader, c.path);
  if (HasFatalFailure()) return;
  if (c.dropCode != kKeep) DropEffect(def, c.dropCode);

  const std::string normal = ApplyAndDescribe(profile.get());
  EXPECT_EQ(normal.find("dark"), std::string::npos) << normal;

  auto copy = std::make_unique<Profile>(*profile);
  ASSERT_TRUE(SetDarkLighting(*def, copy.get()));
  const std::string dark = ApplyAndDescribe(copy.get());
  EXPECT_TRUE(EndsWithDark(dark)) << dark;
  EXPECT_EQ(dark.rfind(c.darkShows, 0), 0u) << dark;

  // The user's lighting again: dark no more.
  const std::string back = ApplyAndDescribe(profile.get());
  EXPECT_EQ(back.find("dark"), std::string::npos) << back;
}

INSTANTIATE_TEST_SUITE_P(
    Families, DarkLightingFamilyTest,
    ::testing::Values(
        DarkCase{ReadMouseIni, "Dev/ms/VM200/VM200.ini", kKeep, "effect 0, mode 1"},
        DarkCase{ReadMouseIni, "Dev/ms/VM200/VM200.ini", 0, "effect 2, colour #000000, brightness 1, mode 1"},
        DarkCase{ReadMouseIni, "Dev/ms/VM300/VM300.ini", kKeep, "effect 0, mode 1"},
        DarkCase{ReadMouseIni, "Dev/ms/VM300/VM300.ini", 0, "effect 2, colour #000000, brightness 1, mode 1"},
        DarkCase{ReadMouseIni, "Dev/ms/VW500/VW500.ini", kKeep, "receiver, mouse online, effect 0, mode 2"},
        DarkCase{ReadMouseIni, "Dev/ms/VW500/VW500.ini", 0,
                 "receiver, mouse online, effect 2, colour #000000, brightness 1, mode 2"},
        DarkCase{ReadMouseIni, "Dev/ms/QRNM2207/QRNM2207.ini", kKeep,
                 "effect 0, zones 0=80:#000000 1=80:#000000 2=80:#000000 3=80:#000000 4=80:#000000 5=80:#000000 "
                 "6=80:#000000 7=80:#000000 8=80:#000000 9=80:#000000 10=80:#000000"},
        DarkCase{ReadMouseIni, "Dev/ms/QRNM2206/QRNM2206.ini", kKeep,
                 "effect 0, zones 0=80:#000000 1=80:#000000 2=80:#000000 3=80:#000000 5=80:#000000 6=80:#000000 "
                 "7=80:#000000 8=80:#000000"},
        DarkCase{ReadKeyboardIni, "Dev/kb/VK61/VK61.ini", kKeep, "lights off (2 writes)"},
        DarkCase{ReadKeyboardIni, "Dev/kb/VK100/VK100.ini", kKeep, "effect 0, colour #000000"},
        DarkCase{ReadKeyboardIni, "Dev/kb/VK100/VK100.ini", 0, "effect 2, colour #000000, speed 1, brightness 1"},
        DarkCase{ReadFanIni, "Dev/fan/VF120/VF120.ini", kKeep, "lighting off"},
        DarkCase{ReadFanIni, "Dev/fan/VF120/VF120.ini", 9, "lighting on, effect 0, colour #000000, brightness 10"},
        DarkCase{ReadHeadsetIni, "Dev/headset/VH70/VH70.ini", kKeep, "mode 0, "}));

TEST_F(DarkLightingTest, DevicesWithoutLightingToPutOutKeepTheProfile) {
  // The JX keyboard is written nothing; the JX mouse of variant 4 gets its block back unchanged.
  const struct {
    Reader reader;
    const char* path;
  } models[] = {{ReadKeyboardIni, "Dev/kb/VK80/VK80.ini"}, {ReadMouseIni, "Dev/ms/VM400/VM400.ini"}};
  for (const auto& m : models) {
    SCOPED_TRACE(m.path);
    CSupportDevList own;
    m.reader(test::ProgramPath(m.path), own);
    ASSERT_EQ(own.GetCount(), 1);
    DeviceDefinition* d = own.GetTail();
    auto user = NewProfile();
    DeviceProfile& slot = user->devices[0];
    slot.VID = d->VID;
    slot.PID = d->PID;
    slot.DevType = d->DevType;
    CHidDev* jx = InitHidDev(d);
    ASSERT_NE(jx, nullptr);
    jx->LoadDefault(&slot);
    auto copy = std::make_unique<Profile>(*user);
    EXPECT_FALSE(SetDarkLighting(*d, copy.get()));
    EXPECT_EQ(std::memcmp(copy.get(), user.get(), sizeof(Profile)), 0);
    own.RemoveAll();
  }
}

// "vundroctl lights on" alone: the JX keyboard has no lighting to put back, which is no failure.
TEST_F(DarkLightingTest, ADeviceWithoutLightingIsNoFailureOfLightsOn) {
  CSupportDevList own;
  ReadKeyboardIni(test::ProgramPath("Dev/kb/VK80/VK80.ini"), own);
  ASSERT_EQ(own.GetCount(), 1);
  DeviceDefinition* keyboard = own.GetTail();
  ASSERT_NE(InitHidDev(keyboard), nullptr);
  auto user = NewProfile();
  for (const DarkWriteOutcome& outcome :
       {WriteLightingSideBySide({keyboard}, *user), WriteDarkSideBySide({keyboard}, *user, 0)}) {
    EXPECT_EQ(outcome.skipped, std::vector<DeviceDefinition*>{keyboard});
    EXPECT_TRUE(outcome.failed.empty() && outcome.written.empty());
  }
  own.RemoveAll();
}

TEST_F(DarkLightingTest, ADeviceWithoutABlockKeepsTheProfile) {
  Attach(ReadMouseIni, "Dev/ms/VM200/VM200.ini");
  if (HasFatalFailure()) return;
  block->VID = block->PID = 0;
  auto copy = std::make_unique<Profile>(*profile);
  EXPECT_FALSE(SetDarkLighting(*def, copy.get()));
  EXPECT_EQ(std::memcmp(copy.get(), profile.get(), sizeof(Profile)), 0);
}

// The lights-out writer: the device written on a thread of its own from a darkened copy, the
// user's profile untouched.
TEST_F(DarkLightingTest, WriterDarkensTheDeviceFromACopy) {
  Attach(ReadMouseIni, "Dev/ms/VM200/VM200.ini");
  if (HasFatalFailure()) return;
  const auto before = std::make_unique<Profile>(*profile);
  const DarkWriteOutcome outcome = WriteDarkSideBySide({def}, *profile, 0);
  EXPECT_EQ(outcome.written, std::vector<DeviceDefinition*>{def});
  EXPECT_TRUE(outcome.failed.empty() && outcome.late.empty() && outcome.skipped.empty());
  EXPECT_TRUE(EndsWithDark(device->DescribeState())) << device->DescribeState();
  EXPECT_EQ(std::memcmp(profile.get(), before.get(), sizeof(Profile)), 0);
}

// Sleep leaves about two seconds: the writer returns at its deadline with the device still
// held, and the late write ends by itself afterwards.
TEST_F(DarkLightingTest, WriterReturnsAtTheDeadlineAndTheLateWriteEndsByItself) {
  Attach(ReadMouseIni, "Dev/ms/VM200/VM200.ini");
  if (HasFatalFailure()) return;
  std::unique_lock held(driver->m_accessLock);  // as a removal check on the window's thread would
  const uint64_t parked = clock.Parked();
  std::thread deadline([&] {
    clock.AwaitParked(parked + 1);
    clock.Advance(LightsOut::kSuspendDeadlineMs);
  });
  const DarkWriteOutcome outcome = WriteDarkSideBySide({def}, *profile, LightsOut::kSuspendDeadlineMs);
  deadline.join();
  EXPECT_EQ(outcome.late, std::vector<DeviceDefinition*>{def});
  EXPECT_TRUE(outcome.written.empty());
  // Exit waits for it only so long: a write stuck in a device must not hold the program.
  const uint64_t parkedAtExit = clock.Parked();
  std::thread exitDeadline([&] {
    clock.AwaitParked(parkedAtExit + 1);
    clock.Advance(LightsOut::kSuspendDeadlineMs);
  });
  EXPECT_FALSE(AwaitDarkWrites(LightsOut::kSuspendDeadlineMs));
  exitDeadline.join();
  held.unlock();
  EXPECT_TRUE(AwaitDarkWrites());
  EXPECT_TRUE(EndsWithDark(device->DescribeState())) << device->DescribeState();
}

// A 2.4 GHz mouse is asleep exactly when the screen goes off: its driver's "offline" box would
// wait for a click under the device's lock, with nobody at the PC. Lights out logs it instead.
TEST_F(DarkLightingTest, AnOfflineMouseRaisesNoBoxFromTheDarkWrite) {
  Attach(ReadMouseIni, "Dev/ms/VW500/VW500.ini");
  if (HasFatalFailure()) return;
  auto mouse = std::dynamic_pointer_cast<emu::Jx24gEmulator>(device);
  ASSERT_TRUE(mouse);
  mouse->SetOffline(true);
  const DarkWriteOutcome outcome = WriteDarkSideBySide({def}, *profile, 0);
  EXPECT_EQ(outcome.failed, std::vector<DeviceDefinition*>{def});
  EXPECT_TRUE(ui.Calls().empty()) << ui.Calls()[0].text;
  EXPECT_TRUE(
      log.Contains("Lights: " + def->Name + " said: The mouse is now offline, please move or power on the mouse."));
}

// A thread that is yet to read the drivers counts from before it starts: an Exit in between
// waits for it instead of freeing the drivers under it.
TEST_F(DarkLightingTest, AHoldCountsAsARunningWriteUntilItEnds) {
  auto hold = std::make_unique<DarkWriteHold>();
  const uint64_t parked = clock.Parked();
  std::thread deadline([&] {
    clock.AwaitParked(parked + 1);
    clock.Advance(100);
  });
  EXPECT_FALSE(AwaitDarkWrites(100));
  deadline.join();
  hold.reset();
  EXPECT_TRUE(AwaitDarkWrites(100));
}

}  // namespace
}  // namespace vundro
