// The main window over a program folder with two device models and emulated devices: controls
// at their rectangles, the device row, keys that do nothing, device-change records through the
// real message, and the exit command.
#include "mainwnd/vundro_dlg.h"

#include <dbt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "base/globals.h"
#include "base/messages.h"
#include "base/texts.h"
#include "catalogue/sensors.h"
#include "emulation_file.h"
#include "platform/clock.h"
#include "platform/hid_system.h"
#include "platform/ui.h"
#include "platform/win32/wide.h"
#include "unit/log_capture.h"
#include "unit/test_support.h"
#include "win32/skin_support.h"

namespace vundro {
namespace {

namespace fs = std::filesystem;

// A box with no width or height counts as empty; test::ColourBox results are checked through this.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Describe(const RECT& r) { return Format("(%ld, %ld, %ld, %ld)", r.left, r.top, r.right, r.bottom); }

// The record Windows sends with WM_DEVICECHANGE for a USB device interface.
std::vector<BYTE> InterfaceRecord(const std::string& path) {
  const std::wstring name = Widen(path);
  // Room for the fixed header up to dbcc_name plus two bytes per UTF-16 unit including the
  // terminator; for a 10-character path that is the offset plus 22 bytes. The vector starts
  // zeroed, so the terminator is already in place.
  std::vector<BYTE> bytes(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + 2 * (name.size() + 1), 0);
  auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes.data());
  // dbcc_size carries the whole record length, name included.
  record->dbcc_size = static_cast<DWORD>(bytes.size());
  record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  // Only the characters are copied; the zero terminator comes from the zeroed buffer.
  std::memcpy(record->dbcc_name, name.c_str(), 2 * name.size());
  return bytes;
}

// Member order matters: the saved paths are read when the fixture is constructed, before SetUp
// overwrites them, and each Scoped* member comes after the object it installs. m_dlg is declared
// last, so it is destroyed first, while the virtual clock, emulated HID and recording Ui are still
// installed.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildSensorTables();
    // A program folder with the skins and two models: the MS2 mouse and the Sonix keyboard.
    const fs::path assets = test::AssetsProgramDir();
    // Only the skins and the two model folders are copied, so the catalogue sees exactly the mouse
    // and the keyboard.
    fs::copy(assets / "skins", m_program.path() / "skins", fs::copy_options::recursive);
    for (const char* model : {"Dev/ms/QRNM2207", "Dev/kb/VK61"}) {
      const fs::path target = m_program.path() / fs::path(model).make_preferred();
      fs::create_directories(target);
      fs::copy(assets / fs::path(model).make_preferred(), target, fs::copy_options::recursive);
    }
    // Both globals get a trailing backslash; TearDown restores the values kept in m_savedExe and
    // m_savedAppData.
    gszExeDir = m_program.path().string() + "\\";
    gszAppDataDir = m_appData.path().string() + "\\";
    gVar.TrayIcon = 2;
    gVar.Suwnd = 0;
    gVar.OnlyShow.clear();
    gVar.pszTitle = "Vundro Main Test";
    tc_apply = "Apply";
    tc_exit = "Exit";
    // NoDeviceOrNoSkinClosesTheWindow expects this text in the Ui call that an empty device list
    // produces.
    tc_msg[1] = "no device";
  }
  void TearDown() override {
    // ExitProgram runs only while the window still exists; the pump then waits until the handle is
    // cleared.
    if (m_dlg.m_hWnd) m_dlg.ExitProgram();
    test::PumpMessages([this] { return m_dlg.m_hWnd == nullptr; });
    // A window that closed without the exit command leaves the catalogue to the process end.
    gSupportDevList.RemoveAll();
    ProfileStore.RemoveAll();
    gszExeDir = m_savedExe;
    gszAppDataDir = m_savedAppData;
    tc_msg[1].clear();
  }

  void Attach(const std::string& definitions) {
    // Any non-empty result from the loader fails the test here, before the dialog is created.
    ASSERT_TRUE(emu::LoadEmulationFile(m_hid, m_program.Write("emu.ini", definitions), gszExeDir).empty());
  }
  HWND IconOf(const std::string& name) {
    // FindSlotOf gives a negative slot for a device that is not in the row; nullptr then lets the
    // controls loop's ASSERT_NE name the missing icon.
    const int slot = m_dlg.m_row.FindSlotOf(Find(name));
    return slot < 0 ? nullptr : m_dlg.m_icons[slot].m_hWnd;
  }
  DeviceDefinition* Find(const std::string& name) {
    for (DeviceDefinition* d : gSupportDevList.Items())
      if (d->Name == name) return d;
    return nullptr;
  }
  void SendDeviceChange(UINT event, const std::string& path) {
    auto record = InterfaceRecord(path);
    // SendMessageW is synchronous, so the record vector outlives the handler's use of it; the
    // handler must answer 1.
    EXPECT_EQ(SendMessageW(m_dlg.m_hWnd, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(record.data())), 1);
  }

  // These initialisers run before SetUp, so they hold the paths from before the test.
  std::string m_savedExe = gszExeDir;
  std::string m_savedAppData = gszAppDataDir;
  test::ScopedConfig m_config;
  test::Scoped4K m_normal{0};
  test::TempDir m_program;
  test::TempDir m_appData;
  VirtualClock m_clock;
  ScopedClock m_useClock{m_clock};
  emu::EmulatedHidSystem m_hid;
  ScopedHidSystem m_useHid{m_hid};
  RecordingUi m_ui;
  ScopedUi m_useUi{m_ui};
  test::LogCapture m_log;
  CVundroDlg m_dlg;
};

TEST_F(MainWindowTest, ControlsSitAtTheirRectanglesAndTheRowShowsTheDevices) {
  Attach("[Device1]\nDefinition=Dev/ms/QRNM2207/QRNM2207.ini\n[Device2]\nDefinition=Dev/kb/VK61/VK61.ini\n");
  ASSERT_TRUE(m_dlg.Create());
  EXPECT_TRUE(m_ui.Calls().empty());
  RECT client{};
  GetClientRect(m_dlg.m_hWnd, &client);
  EXPECT_EQ(client.right, 1010);  // the size of main_nr.png
  wchar_t title[64] = {};
  GetWindowTextW(m_dlg.m_hWnd, title, 64);
  EXPECT_STREQ(title, L"Vundro Main Test");

  const struct {
    const char* what;
    HWND window;
    RECT expected;
  } controls[] = {
      {"minimise", m_dlg.m_btnMinimise.m_hWnd, {960, 12, 978, 28}},
      {"close", m_dlg.m_btnClose.m_hWnd, {981, 12, 999, 28}},
      {"mode", m_dlg.m_comboMode.m_hWnd, {340, 163, 482, 189}},
      {"brightness 2", m_dlg.m_chkBrightness[2].m_hWnd, {538, 349, 557, 369}},
      {"speed 0", m_dlg.m_chkSpeed[0].m_hWnd, {340, 424, 359, 444}},
      {"apply", m_dlg.m_btnApply.m_hWnd, {308, 488, 483, 514}},
      {"restore", m_dlg.m_btnRestore.m_hWnd, {494, 488, 592, 514}},
      {"swatch 7", m_dlg.m_pSwatch[7]->m_hWnd, {608, 270, 632, 294}},
      {"custom colour", m_dlg.m_pCustomSwatch->m_hWnd, {480, 224, 632, 248}},
      {"exit", m_dlg.m_btnExit.m_hWnd, {874, 603, 973, 629}},
      {"mouse icon", IconOf("QRNM2207"), {10, 540, 150, 640}},
      {"keyboard icon", IconOf("Vundro Strike VK61"), {151, 540, 291, 640}},
  };
  for (const auto& c : controls) {
    ASSERT_NE(c.window, nullptr) << c.what;
    EXPECT_TRUE(SameRect(test::RectInParent(c.window), c.expected))
        << c.what << " " << Describe(test::RectInParent(c.window));
    EXPECT_TRUE(IsWindowVisible(c.window)) << c.what;
  }
  EXPECT_EQ(m_dlg.m_btnApply.m_strText, L"Apply");
  EXPECT_EQ(m_dlg.m_comboMode.m_lists[0].GetCount(), 4);
  EXPECT_EQ(m_dlg.m_pSwatch[4]->m_clrColor, 0xFF0000u);
  EXPECT_EQ(m_dlg.m_pSwatch[4]->m_nIndex, 4);
  EXPECT_TRUE(m_dlg.m_chkSpeed[1].m_bCheckBox);
  // With two devices only slots 0 and 1 are used, so every later slot's icon must stay hidden.
  for (int slot = 2; slot < kRowSlots; ++slot) EXPECT_FALSE(IsWindowVisible(m_dlg.m_icons[slot].m_hWnd)) << slot;
  // The first device in the row starts selected.
  EXPECT_EQ(m_dlg.m_icons[0].m_bSelected, 1);
  EXPECT_EQ(m_dlg.m_icons[1].m_bSelected, 0);
  EXPECT_EQ(m_dlg.m_icons[0].m_strName, L"QRNM2207");
  EXPECT_EQ(m_dlg.m_icons[0].m_bStickySelection, 1);
}

TEST_F(MainWindowTest, KeysThatWouldCloseTheDialogDoNothing) {
  Attach("[Device1]\nDefinition=Dev/ms/QRNM2207/QRNM2207.ini\n");
  ASSERT_TRUE(m_dlg.Create());
  for (UINT message : {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP}) {
    for (WPARAM key : {VK_RETURN, VK_ESCAPE, VK_SPACE, VK_F1}) {
      MSG msg{m_dlg.m_btnApply.m_hWnd, message, key, 0, 0, {}};
      // A true result means the message was consumed, so these keys never reach the dialog's
      // default Enter and Escape handling.
      EXPECT_TRUE(WalkPreTranslateMessage(&msg)) << message << " " << key;
    }
  }
  // Through the real queue: Escape and Enter neither close the window nor end the program.
  for (WPARAM key : {VK_ESCAPE, VK_RETURN}) {
    // Posting rather than sending sends the keys through the window's message queue, as real key
    // presses are.
    PostMessageW(m_dlg.m_hWnd, WM_KEYDOWN, key, 0);
    PostMessageW(m_dlg.m_hWnd, WM_KEYUP, key, 0);
  }
  SendMessageW(m_dlg.m_hWnd, WM_SYSCOMMAND, IDM_ABOUTBOX | 0x3, 0);
  test::PumpMessages();
  EXPECT_TRUE(IsWindow(m_dlg.m_hWnd));
  // The exit path logs this marker, so its absence shows that destruction never started.
  EXPECT_FALSE(m_log.Contains("DestroyWindow START"));
}

TEST_F(MainWindowTest, DeviceChangeRecordsMoveTheRow) {
  Attach("[Device1]\nDefinition=Dev/ms/QRNM2207/QRNM2207.ini\n[Device2]\nDefinition=Dev/kb/VK61/VK61.ini\n");
  ASSERT_TRUE(m_dlg.Create());
  auto mouse = m_hid.Find("QRNM2207");
  HWND mouseIcon = IconOf("QRNM2207");
  HWND keyboardIcon = IconOf("Vundro Strike VK61");

  // The emulated device is removed before the notice is sent, so the window's handling of the
  // notice finds it gone.
  m_hid.Unplug(mouse);
  SendDeviceChange(DBT_DEVICEREMOVECOMPLETE, emu::EmulatedHidSystem::UsbPath(*mouse));
  EXPECT_FALSE(IsWindowVisible(mouseIcon));
  // The row closes up: the keyboard moves from the second slot (151..291) into the first (10..150)
  // and takes over the selection.
  EXPECT_TRUE(SameRect(test::RectInParent(keyboardIcon), RECT{10, 540, 150, 640}));
  EXPECT_EQ(m_dlg.m_icons[m_dlg.m_row.FindSlotOf(Find("Vundro Strike VK61"))].m_bSelected, 1);

  m_hid.Plug(mouse);
  SendDeviceChange(DBT_DEVICEARRIVAL, emu::EmulatedHidSystem::UsbPath(*mouse));
  EXPECT_TRUE(m_log.Contains("Device IN"));
  EXPECT_FALSE(IsWindowVisible(mouseIcon));  // looked for after the settling pause, on the timer
  // The virtual clock does not fire real timers, so the test moves it past the pause and delivers
  // the arrival timer by hand.
  m_clock.Advance(500);
  SendMessageW(m_dlg.m_hWnd, WM_TIMER, CVundroDlg::kArrivalTimer, 0);
  EXPECT_TRUE(IsWindowVisible(mouseIcon));
  EXPECT_TRUE(SameRect(test::RectInParent(mouseIcon), RECT{151, 540, 291, 640}));  // placed last
  EXPECT_EQ(m_dlg.m_icons[m_dlg.m_row.FindSlotOf(Find("QRNM2207"))].m_bSelected, 1);
}

TEST_F(MainWindowTest, ExitButtonSavesAndClosesInOrder) {
  Attach("[Device1]\nDefinition=Dev/kb/VK61/VK61.ini\n");
  ASSERT_TRUE(m_dlg.Create());
  // A BN_CLICKED notice with control id 0, identified by the exit button's handle in lParam.
  SendMessageW(m_dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(m_dlg.m_btnExit.m_hWnd));
  // Saving and emptying the device list happen during the send; only the window's destruction
  // waits for the queue.
  EXPECT_EQ(gSupportDevList.GetCount(), 0);
  EXPECT_TRUE(fs::exists(m_appData.path() / "pro.dct"));
  EXPECT_TRUE(fs::exists(m_appData.path() / "curid.dct"));
  ASSERT_TRUE(test::PumpMessages([this] { return m_dlg.m_hWnd == nullptr; }));
  EXPECT_EQ(ProfileStore.GetCount(), 0u);
  const auto lines = m_log.lines();
  // The END marker is searched from START onward, so it must follow START in the log.
  const auto start = std::find(lines.begin(), lines.end(), "DestroyWindow START");
  EXPECT_NE(start, lines.end());
  EXPECT_NE(std::find(start, lines.end(), "DestroyWindow END"), lines.end());
}

TEST_F(MainWindowTest, ClosingFromOutsideRunsTheExitCommand) {
  Attach("[Device1]\nDefinition=Dev/kb/VK61/VK61.ini\n");
  ASSERT_TRUE(m_dlg.Create());
  // The close request comes through the queue as it would from outside, and must take the same
  // route as the exit button.
  PostMessageW(m_dlg.m_hWnd, WM_CLOSE, 0, 0);
  ASSERT_TRUE(test::PumpMessages([this] { return m_dlg.m_hWnd == nullptr; }));
  EXPECT_EQ(gSupportDevList.GetCount(), 0);
  EXPECT_TRUE(fs::exists(m_appData.path() / "pro.dct"));
}

TEST_F(MainWindowTest, NoDeviceOrNoSkinClosesTheWindow) {
  ASSERT_TRUE(m_dlg.Create());
  // With no Attach there are no devices: exactly one Ui call, carrying tc_msg[1].
  EXPECT_EQ(m_ui.Calls().size(), 1u);
  EXPECT_EQ(m_ui.Calls()[0].text, "no device");
  EXPECT_TRUE(test::PumpMessages([this] { return m_dlg.m_hWnd == nullptr; }));
  EXPECT_FALSE(fs::exists(m_appData.path() / "pro.dct"));  // nothing to save from this run

  m_ui.Clear();
  // Without the main skin image, loading the skins fails even though a device is present.
  fs::remove(m_program.path() / "skins" / "main_nr.png");
  Attach("[Device1]\nDefinition=Dev/kb/VK61/VK61.ini\n");
  // A new dialog is used because m_dlg has already closed.
  CVundroDlg second;
  ASSERT_TRUE(second.Create());
  EXPECT_EQ(m_ui.Boxes(), std::vector<std::string>{"Load skins failed."});
  EXPECT_TRUE(test::PumpMessages([&] { return second.m_hWnd == nullptr; }));
}

}  // namespace
}  // namespace vundro

namespace vundro {
namespace {

TEST_F(MainWindowTest, TrayStartsHiddenAndShowsOnAClick) {
  gVar.TrayIcon = 1;
  Attach("[Device1]\nDefinition=Dev/kb/VK61/VK61.ini\n");
  CVundroDlg dlg;  // reads TrayIcon when it is made
  ASSERT_TRUE(dlg.Create());
  ShowWindow(dlg.m_hWnd, SW_SHOWNORMAL);  // what the modal run does; the window vetoes it
  EXPECT_FALSE(IsWindowVisible(dlg.m_hWnd));
  // The tray icon is registered on this window with WM_TRAYNOTIFY as its callback.
  EXPECT_EQ(dlg.m_tray.hWnd, dlg.m_hWnd);
  EXPECT_EQ(dlg.m_tray.uCallbackMessage, WM_TRAYNOTIFY);

  // The notification code is in lParam; a mouse move is answered but leaves the window hidden.
  EXPECT_EQ(SendMessageW(dlg.m_hWnd, WM_TRAYNOTIFY, 0, WM_MOUSEMOVE), 1);
  EXPECT_FALSE(IsWindowVisible(dlg.m_hWnd));
  // This second code, unlike the mouse move, makes the window visible.
  EXPECT_EQ(SendMessageW(dlg.m_hWnd, WM_TRAYNOTIFY, 0, 514), 1);
  EXPECT_TRUE(IsWindowVisible(dlg.m_hWnd));

  // Logging off with ApplyNow saves through the exit command.
  gVar.ApplyNow = 1;
  // Answering 1 lets the session end; the profile file is written during this send, before the
  // window is destroyed.
  EXPECT_EQ(SendMessageW(dlg.m_hWnd, WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_TRUE(m_log.Contains("OnQueryEndSession"));
  EXPECT_TRUE(fs::exists(m_appData.path() / "pro.dct"));
  EXPECT_TRUE(test::PumpMessages([&] { return dlg.m_hWnd == nullptr; }));
  // Once the window has closed, the tray data's window handle is cleared.
  EXPECT_EQ(dlg.m_tray.hWnd, nullptr);
}

TEST_F(MainWindowTest, PaintsHeadingsInTheirStateAndTheSwatchSelectionBar) {
  Attach("[Device1]\nDefinition=Dev/kb/VK61/VK61.ini\n");
  constexpr COLORREF kText = RGB(0, 250, 0);
  gVar.Txt_clr = kText;
  tc_adv_str[1] = "BRIGHTNESS";
  ASSERT_TRUE(m_dlg.Create());
  // A fixed font keeps the heading's pixels predictable across systems.
  HFONT font = test::CreateSharpFont(14);
  m_dlg.m_pFont = font;
  RECT client{};
  GetClientRect(m_dlg.m_hWnd, &client);
  const RECT heading{340, 324, 490, 344};  // above the first brightness box
  // Swatches are 38 pixels apart from x 342 and 24 wide (swatch 7 at 342 + 38*7 = 608); swatch 3's
  // bar spans x 456..480 in rows 298..300, just below the swatch row that ends at 294.
  const RECT bar{342 + 38 * 3, 298, 342 + 38 * 3 + 24, 300};

  // The stored choice decides what is enabled: here the heading's row and the swatches are.
  EnableWindow(m_dlg.m_chkBrightness[0].m_hWnd, TRUE);
  for (CColorBtnDlg* swatch : m_dlg.m_pSwatch) swatch->m_bDisabled = 0;
  // Swatch 3 is marked selected so that its bar is drawn at the position computed above.
  m_dlg.m_pSwatch[3]->m_bSelected = 1;
  {
    test::MemoryCanvas canvas(client.right, client.bottom);
    m_dlg.Paint(canvas.dc());
    // The heading is found by a box of pixels in exactly the text colour.
    EXPECT_FALSE(Empty(test::ColourBox(canvas, heading, kText)));
    EXPECT_EQ(canvas.Pixel(bar.left, bar.top), RGB(255, 255, 255));
    EXPECT_EQ(canvas.Pixel(bar.right - 1, bar.bottom - 1), RGB(255, 255, 255));
  }
  // Disabled: grey heading, and no bar while the swatches are disabled.
  EnableWindow(m_dlg.m_chkBrightness[0].m_hWnd, FALSE);
  m_dlg.m_pSwatch[0]->m_bDisabled = 1;
  {
    test::MemoryCanvas canvas(client.right, client.bottom);
    m_dlg.Paint(canvas.dc());
    EXPECT_TRUE(Empty(test::ColourBox(canvas, heading, kText)));
    EXPECT_FALSE(Empty(test::ColourBox(canvas, heading, kDisabledTextColour)));
    EXPECT_NE(canvas.Pixel(bar.left, bar.top), RGB(255, 255, 255));
  }
  // The dialog lets go of the font before it is deleted, so later painting cannot use the freed
  // handle.
  m_dlg.m_pFont = nullptr;
  DeleteObject(font);
  tc_adv_str[1].clear();
}

}  // namespace
}  // namespace vundro
