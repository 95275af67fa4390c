/*
 * Tests InitHidDev, which makes the driver object for a device definition from its DevFlag and
 * DevType, and ChooseDriverClass, which names the class it would choose. ClassOf maps a made
 * driver back to a DriverClass, so the two can be compared row by row. The other tests check what
 * a new driver holds, that a definition keeps its first driver, and how each class deals with
 * owner windows, handles and StopDev. They run on an emulated HID system and a virtual clock that
 * records pauses.
 */
#include "devices/init_hid_dev.h"

#include <gtest/gtest.h>

#include <memory>

#include "catalogue/definition.h"
#include "devices/fan/dev_fan.h"
#include "devices/headset/dev_headset.h"
#include "devices/jx/dev_jx.h"
#include "devices/ms2/dev_ms2.h"
#include "devices/sonix/dev_sonix_kb.h"
#include "devices/wismicro/dev_wismicro_kb.h"
#include "emulated_hid_system.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace vundro {
namespace {

// A null driver gives kNone, since every dynamic_cast of null yields null.
DriverClass ClassOf(CHidDev* driver) {
  if (dynamic_cast<CDevJXMS_8948*>(driver)) return DriverClass::kJXMS_8948;
  if (dynamic_cast<CDevJXKB_816*>(driver)) return DriverClass::kJXKB_816;
  if (dynamic_cast<CDevWismicroKB*>(driver)) return DriverClass::kWismicroKB;
  if (dynamic_cast<CDevSonixKB*>(driver)) return DriverClass::kSonixKB;
  if (dynamic_cast<CDevFan*>(driver)) return DriverClass::kFan;
  if (dynamic_cast<CDevMS2*>(driver)) return DriverClass::kMS2;
  if (dynamic_cast<CDevHeadset*>(driver)) return DriverClass::kHeadset;
  return DriverClass::kNone;
}

TEST(InitHidDevTest, SelectionTable) {
  struct Case {
    int devFlag;
    uint16_t devType;
    DriverClass expected;
  };
  // Bits 16-31 are read as one family number. In 0x0E0003 the JX bits win over family 14, while
  // 0x01110000 is family 0x111, not 17, and finds nothing.
  const Case cases[] = {
      // JX family: any of bits 0-11, whatever the family bits say.
      {0x002, kDevTypeMouse, DriverClass::kJXMS_8948},
      {0x005, kDevTypeMouse, DriverClass::kJXMS_8948},
      {0x800, kDevTypeKeyboard, DriverClass::kJXKB_816},
      {0x0E0003, kDevTypeKeyboard, DriverClass::kJXKB_816},
      {0x002, kDevTypeFan, DriverClass::kNone},
      {0x003, kDevTypeHeadset, DriverClass::kNone},
      // Wismicro families 0 to 9 and Sonix 10 to 13: keyboards only.
      {0x000000, kDevTypeKeyboard, DriverClass::kWismicroKB},
      {0x090000, kDevTypeKeyboard, DriverClass::kWismicroKB},
      {0x0A0000, kDevTypeKeyboard, DriverClass::kSonixKB},
      {0x0D0000, kDevTypeKeyboard, DriverClass::kSonixKB},
      {0x000000, kDevTypeMouse, DriverClass::kNone},
      {0x050000, kDevTypeFan, DriverClass::kNone},
      {0x0B0000, kDevTypeMouse, DriverClass::kNone},
      // Fans 14 and 15; another type falls through to the last rows and finds nothing.
      {0x0E0000, kDevTypeFan, DriverClass::kFan},
      {0x0F0000, kDevTypeFan, DriverClass::kFan},
      {0x0E0000, kDevTypeKeyboard, DriverClass::kNone},
      {0x0F0000, kDevTypeMouse, DriverClass::kNone},
      {0x0E0000, kDevTypeHeadset, DriverClass::kNone},
      // Bits 16-31 as a whole: 17 MS2 mouse, 18 to 20 headset.
      {0x110000, kDevTypeMouse, DriverClass::kMS2},
      {0x110000, kDevTypeKeyboard, DriverClass::kNone},
      {0x01110000, kDevTypeMouse, DriverClass::kNone},
      {0x120000, kDevTypeHeadset, DriverClass::kHeadset},
      {0x140000, kDevTypeHeadset, DriverClass::kHeadset},
      {0x150000, kDevTypeHeadset, DriverClass::kNone},
      {0x120000, kDevTypeMouse, DriverClass::kNone},
      {0x100000, kDevTypeFan, DriverClass::kNone},
      {static_cast<int>(0xFFFF0000u), kDevTypeMouse, DriverClass::kNone},
  };
  for (const Case& c : cases) {
    DeviceDefinition def;
    def.DevFlag = c.devFlag;
    def.DevType = c.devType;
    // ChooseDriverClass and InitHidDev must agree. InitHidDev stores the driver it makes in
    // def.pDriver, and for kNone both are null.
    EXPECT_EQ(ChooseDriverClass(def), c.expected) << std::hex << c.devFlag << " type " << c.devType;
    std::unique_ptr<CHidDev> driver(InitHidDev(&def));
    EXPECT_EQ(def.pDriver, driver.get());
    EXPECT_EQ(ClassOf(driver.get()), c.expected) << DriverClassName(c.expected);
    if (driver) {
      // A new driver has no device handle yet.
      EXPECT_EQ(driver->GetDevHandle(), 0u);
    }
  }
}

TEST(InitHidDevTest, NewDriversStartEmptyAndKeepTheirDefinition) {
  DeviceDefinition mouse;
  mouse.DevFlag = 2;
  // DevFlag 2 with the definition's default DevType gives the JX mouse class.
  auto* jx = dynamic_cast<CDevJXMS_8948*>(InitHidDev(&mouse));
  ASSERT_NE(jx, nullptr);
  std::unique_ptr<CHidDev> owner(jx);
  EXPECT_EQ(jx->m_pDefinition, &mouse);
  // The command delay starts at 30, both in the driver and in its USB part.
  EXPECT_EQ(jx->m_nCmdDelay, 30);
  EXPECT_EQ(jx->m_usb.m_nCmdDelay, 30);
  EXPECT_EQ(jx->m_usb.m_hCmd, 0u);
  EXPECT_EQ(jx->m_hOwner, 0u);
  // A definition that has a driver keeps it.
  EXPECT_EQ(InitHidDev(&mouse), jx);

  DeviceDefinition kb;
  kb.DevType = kDevTypeKeyboard;
  // The name is longer than the 30-character field, so m_szName keeps 29 characters and a
  // terminator.
  kb.Name = "Wide Keyboard Name That Is Long";
  std::unique_ptr<CHidDev> wis(InitHidDev(&kb));
  auto* w = dynamic_cast<CDevWismicroKB*>(wis.get());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(FixedToUtf8(w->m_szName, 30), kb.Name.substr(0, 29));
  // A null definition makes no driver.
  EXPECT_EQ(InitHidDev(nullptr), nullptr);
}

// The slot behaviours that belong to every class: owners, handles and stopping.
TEST(InitHidDevTest, OwnersHandlesAndStopping) {
  emu::EmulatedHidSystem hid;
  ScopedHidSystem useHid(hid);
  VirtualClock clock;
  ScopedClock useClock(clock);
  auto device = std::make_shared<emu::EmulatedDevice>(1, 2, "d");
  // One interface with a default spec, opened several times below as plain handles.
  device->AddInterface({});
  hid.Add(device);
  const std::string path = emu::EmulatedHidSystem::InterfacePath(*device, 0);

  DeviceDefinition def;
  CDevMS2 ms2(&def);
  CDevFan fan(&def);
  CDevHeadset headset(&def);
  // MS2, the fan and the headset keep their first owner window, yet a later AttachWnd still
  // returns 1.
  for (CHidDev* keepsFirst : std::initializer_list<CHidDev*>{&ms2, &fan, &headset}) {
    EXPECT_EQ(keepsFirst->AttachWnd(0x10), 1);
    EXPECT_EQ(keepsFirst->AttachWnd(0x20), 1);
    EXPECT_EQ(keepsFirst->m_hOwner, 0x10u);
  }
  // With m_nDevCount at 1 the headset reports handle 1, though no handle was opened.
  headset.m_nDevCount = 1;
  EXPECT_EQ(headset.GetDevHandle(), 1u);

  CDevSonixKB sonix(&def);
  sonix.AttachWnd(0x10);
  sonix.AttachWnd(0x20);
  // Sonix takes the latest owner window instead.
  EXPECT_EQ(sonix.m_hOwner, 0x20u);
  sonix.m_hCmd = hid.Open(path, 0, 0);
  // Sonix's device handle is its command handle; CloseDev closes it and zeroes the field.
  EXPECT_EQ(sonix.GetDevHandle(), sonix.m_hCmd);
  sonix.CloseDev();
  EXPECT_EQ(sonix.m_hCmd, 0u);
  // Its events were never made: stopping waits for nothing.
  EXPECT_EQ(sonix.StopDev(), 1);
  EXPECT_EQ(sonix.m_nStop, 1);
  EXPECT_TRUE(clock.Pauses().empty());

  {
    // Scoped, so the JX driver is destroyed before the count that follows the block.
    CDevJXMS_8948 jx(&def);
    jx.m_usb.m_hCmd = hid.Open(path, 0, 0);
    jx.m_usb.m_hData = hid.Open(path, 0, 0);
    jx.m_usb.m_hNotify = hid.Open(path, kHidAccessReadWrite, 0);
    EXPECT_EQ(jx.GetDevHandle(), jx.m_usb.m_hCmd);
    // Gives StopDev stop and read events to deal with; it pauses 120 ms and zeroes both fields.
    jx.m_hStopEvent = hid.MakeEvent();
    jx.m_hReadEvent = hid.MakeEvent();
    EXPECT_EQ(jx.StopDev(), 1);
    EXPECT_EQ(clock.Pauses(), std::vector<uint32_t>{120});
    EXPECT_EQ(jx.m_hStopEvent, 0u);
    EXPECT_EQ(jx.m_hReadEvent, 0u);
    // The fan, which outlives the block, owns this handle. Four handles are open, and three of
    // them are the JX driver's.
    fan.m_hDevice = hid.Open(path, kHidAccessReadWrite, 0);
    EXPECT_EQ(hid.OpenHandleCount(), 4);
  }
  // The JX driver closed its three handles when it went; the fan closes its own.
  EXPECT_EQ(hid.OpenHandleCount(), 1);
  fan.CloseDev();
  EXPECT_EQ(hid.OpenHandleCount(), 0);

  // The JX keyboard makes its events on every AttachWnd without leaving the old ones behind.
  clock.ClearPauses();
  CDevJXKB_816 kb(&def);
  kb.AttachWnd(0x10);
  const HidEvent firstStop = kb.m_hStopEvent;
  kb.AttachWnd(0x20);
  EXPECT_NE(kb.m_hStopEvent, firstStop);
  // Two events stay open after the second AttachWnd, so the first call's events were released when
  // the new ones were made.
  EXPECT_EQ(hid.OpenEventCount(), 2);
  // The reader's parameters point at the new stop event, the driver's notify handle field and the
  // latest owner.
  EXPECT_EQ(kb.m_param.stopEvent, kb.m_hStopEvent);
  EXPECT_EQ(kb.m_param.phNotify, &kb.m_usb.m_hNotify);
  EXPECT_EQ(kb.m_param.owner, 0x20u);
  EXPECT_EQ(kb.GetDevHandle(), 0u);
  kb.StopDev();
  // The keyboard's stop pauses 400 ms and leaves no event open.
  EXPECT_EQ(clock.Pauses(), std::vector<uint32_t>{400});
  EXPECT_EQ(hid.OpenEventCount(), 0);
}

}  // namespace
}  // namespace vundro
