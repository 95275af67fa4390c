// The main window and its device row, driven end to end: detection at start, hot-plug, the
// tray, keys, and what the program does with missing files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "e2e/e2e_harness.h"
#include "platform/win32/wide.h"

namespace vundro::e2e {
namespace {

constexpr const char* kThreeDevices =
    "[Device1]\nDefinition=Dev\\ms\\VM200\\VM200.ini\n"
    "[Device2]\nDefinition=Dev\\kb\\VK61\\VK61.ini\n"
    "[Device3]\nDefinition=Dev\\ms\\VM300\\VM300.ini\n";
constexpr const wchar_t* kVM200 = L"Vundro Glide VM200";
constexpr const wchar_t* kVK61 = L"Vundro Strike VK61";
constexpr const wchar_t* kVM300 = L"Vundro Glide VM300";
// The keyboard that is always found (it opens nothing); removed where it would keep a device present.
constexpr const char* kAlwaysFound = "Dev/kb/VK80";

constexpr UINT kTrayNotify = 1132;
constexpr LPARAM kTrayLeftButtonUp = 514;
constexpr WPARAM kAboutItem = 16;

// The shipped English text of a message (tc_msg2 ...).
std::wstring ShippedText(const ProgramRun& run, const std::string& id) {
  std::ifstream in(run.Folder() / "Text" / "en" / "text.xml", std::ios::binary);
  const std::string xml(std::istreambuf_iterator<char>(in), {});
  const std::string open = "<" + id + ">", close = "</" + id + ">";
  const size_t start = xml.find(open);
  const size_t end = xml.find(close);
  if (start == std::string::npos || end == std::string::npos) return {};
  return Widen(xml.substr(start + open.size(), end - start - open.size()));
}

// Position k of the row in the normal layout.
RECT IconRect(int k) { return RECT{10 + 141 * k, 540, 150 + 141 * k, 640}; }

// The row as "name@position*" entries (* for the selected icon), so that a failure shows it all.
std::wstring Describe(const std::vector<DeviceIcon>& icons) {
  std::wstring text;
  for (const DeviceIcon& icon : icons) {
    int position = -1;
    for (int k = 0; k < 7; ++k) {
      const RECT at = IconRect(k);
      if (EqualRect(&icon.rect, &at)) position = k;
    }
    text += icon.name + L"@" + std::to_wstring(position) + (icon.selected ? L"*" : L"") + L" ";
  }
  return text;
}

// Waits until the row shows the names at positions 0, 1, ... with the given one selected.
bool WaitForRow(HWND main, const std::vector<std::wstring>& names, const std::wstring& selected, std::wstring* seen) {
  std::wstring wanted;
  for (size_t k = 0; k < names.size(); ++k)
    wanted += names[k] + L"@" + std::to_wstring(k) + (names[k] == selected ? L"*" : L"") + L" ";
  return WaitUntil([&] { return (*seen = Describe(DeviceIcons(main))) == wanted; });
}

void ExpectEndsCleanly(ProgramRun& run) {
  EXPECT_TRUE(run.WaitForExit());
  EXPECT_NE(run.ExitCode(), 99u) << "had to be ended by force";
}

// Starts the program with the three devices and waits for their row: in the order of the
// catalogue (mice first), the first selected. The main window, or null.
HWND StartWithThreeDevices(ProgramRun& run) {
  run.RemoveFromProgram(kAlwaysFound);
  run.WriteEmulation(kThreeDevices);
  if (!run.Start()) return nullptr;
  HWND main = run.WaitForWindow();
  std::wstring row;
  const bool shown = main && WaitForRow(main, {kVM200, kVM300, kVK61}, kVM200, &row);
  EXPECT_TRUE(shown) << "row at start: " << row;
  return shown ? main : nullptr;
}

TEST(MainWindowE2eTest, ThreeDevicesAtStartShowThreeIconsTheFirstSelected) {
  ProgramRun run;
  run.SetConfig("TrayIcon", "2");
  HWND main = StartWithThreeDevices(run);
  ASSERT_NE(main, nullptr);

  // TrayIcon 2: shown at once, centred on the screen at the skin's size.
  RECT r{};
  GetWindowRect(main, &r);
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2);
  EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2);
  EXPECT_FALSE(HasTrayIcon(main));

  const Screenshot shot = Screenshot::Of(main);
  EXPECT_GT(shot.DistinctColours(), 50u);
  EXPECT_TRUE(shot.SavePng(run.Folder() / "main-window.png"));
  // VUNDRO_E2E_SCREENSHOTS names a folder to keep it in.
  if (const char* keep = getenv("VUNDRO_E2E_SCREENSHOTS")) {
    EXPECT_TRUE(shot.SavePng(fs::path(keep) / "main-window.png"));
  }
}

// The window comes back where it was left; a place off every monitor (a screen since removed)
// is moved onto the nearest one, wholly inside its work area.
TEST(MainWindowE2eTest, TheWindowComesBackWhereItWasAndOntoAMonitor) {
  ProgramRun run;
  run.SetConfig("TrayIcon", "2");
  HWND main = StartWithThreeDevices(run);
  ASSERT_NE(main, nullptr);
  RECT r{};
  GetWindowRect(main, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  ASSERT_TRUE(SetWindowPos(main, nullptr, 123, 45, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
  run.Stop();
  ASSERT_NE(run.ExitCode(), 99u);
  EXPECT_NE(run.ReadAppData("options.ini").find("[Window]\r\nX=123\r\nY=45\r\n"), std::string::npos)
      << run.ReadAppData("options.ini");

  ASSERT_TRUE(run.Start());
  main = run.WaitForWindow();
  ASSERT_NE(main, nullptr);
  GetWindowRect(main, &r);
  EXPECT_EQ(r.left, 123);
  EXPECT_EQ(r.top, 45);
  run.Stop();

  // Far right and above the only monitor.
  const fs::path options = run.AppDataDir() / "options.ini";
  std::string text = ReadShared(options);
  text.replace(text.find("X=123"), 5, "X=9000");
  text.replace(text.find("Y=45"), 4, "Y=-700");
  {
    std::ofstream out(options, std::ios::binary);
    out << text;
  }
  ASSERT_TRUE(run.Start());
  main = run.WaitForWindow();
  ASSERT_NE(main, nullptr);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  GetWindowRect(main, &r);
  EXPECT_EQ(r.left, work.right - width);
  EXPECT_EQ(r.top, work.top);
  EXPECT_EQ(r.bottom - r.top, height);
  EXPECT_TRUE(run.WaitForLog("Window place 9000,-700 moved onto a monitor: " + std::to_string(work.right - width) +
                             "," + std::to_string(work.top)));
  run.Stop();
}

// One run through the hot-plug cases: the row closes gaps, keeps or moves the selection, puts a
// returning device last and selected, and the last removal saves and ends the program.
TEST(MainWindowE2eTest, HotPlugRearrangesTheRowAndTheLastRemovalSavesAndEnds) {
  ProgramRun run;
  HWND main = StartWithThreeDevices(run);
  ASSERT_NE(main, nullptr);
  std::wstring row;
  const HWND slotOfVM300 = DeviceIcons(main)[1].window;

  // Not the selected one: the gap closes, the selection stays.
  ASSERT_TRUE(run.Unplug("Device3"));
  EXPECT_TRUE(WaitForRow(main, {kVM200, kVK61}, kVM200, &row)) << row;

  // Back: its old slot, selected, placed last.
  ASSERT_TRUE(run.Plug("Device3"));
  EXPECT_TRUE(WaitForRow(main, {kVM200, kVK61, kVM300}, kVM300, &row)) << row;
  EXPECT_EQ(DeviceIcons(main).back().window, slotOfVM300);

  // The selected one: the selection goes to the first present slot.
  ASSERT_TRUE(run.Unplug("Device3"));
  EXPECT_TRUE(WaitForRow(main, {kVM200, kVK61}, kVM200, &row)) << row;
  ASSERT_TRUE(run.Unplug("Device1"));
  EXPECT_TRUE(WaitForRow(main, {kVK61}, kVK61, &row)) << row;

  // The last one: the profiles are written and the program ends.
  const fs::path profiles = run.AppDataDir() / "pro.dct";
  std::error_code ignored;
  fs::remove(profiles, ignored);
  ASSERT_TRUE(run.Unplug("Device2"));
  ExpectEndsCleanly(run);
  EXPECT_TRUE(fs::exists(profiles));
}

TEST(MainWindowE2eTest, NoDeviceWithoutSuwndSaysSoAndEnds) {
  ProgramRun run;
  run.RemoveFromProgram(kAlwaysFound);
  run.WriteEmulation("[Emulation]\n");
  ASSERT_TRUE(run.Start());
  std::wstring text;
  ASSERT_TRUE(run.AnswerMessage(kMessageDialogTitle, L"OK", &text));
  EXPECT_EQ(text, ShippedText(run, "tc_no_device_start"));
  ExpectEndsCleanly(run);
}

// Suwnd 1 shows every definition that has a driver as present: more than six, so the first six
// get icons and the rest a message.
TEST(MainWindowE2eTest, SuwndShowsSixDefinitionsWithoutDevicesThenSaysTooMany) {
  ProgramRun run;
  run.SetConfig("Suwnd", "1");
  run.WriteEmulation("[Emulation]\n");
  ASSERT_TRUE(run.Start());
  std::wstring text;
  ASSERT_TRUE(run.AnswerMessage(kMessageDialogTitle, L"OK", &text));
  EXPECT_EQ(text, ShippedText(run, "tc_msg4"));
  HWND main = run.WaitForWindow();
  ASSERT_NE(main, nullptr);
  // Six icons in the first six positions, the first selected.
  const auto sixInARow = [](const std::vector<DeviceIcon>& icons) {
    if (icons.size() != 6) return false;
    for (size_t k = 0; k < icons.size(); ++k) {
      const RECT at = IconRect(static_cast<int>(k));
      if (!EqualRect(&icons[k].rect, &at) || icons[k].selected != (k == 0)) return false;
    }
    return true;
  };
  std::vector<DeviceIcon> icons;
  EXPECT_TRUE(WaitUntil([&] { return sixInARow(icons = DeviceIcons(main)); })) << Describe(icons);
}

TEST(MainWindowE2eTest, TwoDevicesOfOneModelSayPleaseConnectOneThenSaveAndClose) {
  ProgramRun run;
  run.WriteEmulation(
      "[Device1]\nDefinition=Dev\\ms\\VM200\\VM200.ini\n[Device2]\nDefinition=Dev\\ms\\VM200\\VM200.ini\n");
  ASSERT_TRUE(run.Start());
  std::wstring text;
  ASSERT_TRUE(run.AnswerMessage(kMessageDialogTitle, L"OK", &text));
  EXPECT_EQ(text, ShippedText(run, "tc_msg11"));
  ExpectEndsCleanly(run);
  EXPECT_TRUE(fs::exists(run.AppDataDir() / "pro.dct"));
}

TEST(MainWindowE2eTest, TrayIconOneStartsHiddenATrayClickOrASecondStartShowsIt) {
  ProgramRun run;
  run.SetConfig("TrayIcon", "1");
  run.WriteEmulation(kThreeDevices);
  ASSERT_TRUE(run.Start());
  HWND main = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (main = run.MainWindow(false)) != nullptr; }));
  // Up and detected, still hidden.
  ASSERT_TRUE(run.WaitForLog("CreatePageForDev: Vundro Glide VM300"));
  EXPECT_TRUE(WaitUntil([&] { return HasTrayIcon(main); }));
  EXPECT_FALSE(IsWindowVisible(main));

  PostMessageW(main, kTrayNotify, 0, kTrayLeftButtonUp);
  EXPECT_NE(run.WaitForWindow(), nullptr);

  ShowWindow(main, SW_HIDE);
  ASSERT_FALSE(IsWindowVisible(main));
  ProgramRun second;
  second.WriteEmulation("[Emulation]\n");
  ASSERT_TRUE(second.Start());
  EXPECT_TRUE(second.WaitForExit());
  EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(main) != FALSE; }));
}

TEST(MainWindowE2eTest, EnterEscapeSpaceF1AndAboutDoNothingExitSavesAndEnds) {
  ProgramRun run;
  run.WriteEmulation(kThreeDevices);
  ASSERT_TRUE(run.Start());
  HWND main = run.WaitForWindow();
  ASSERT_NE(main, nullptr);
  HWND exitButton = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (exitButton = FindChildByText(main, L"Exit")) != nullptr; }));
  const fs::path profiles = run.AppDataDir() / "pro.dct";
  std::error_code ignored;
  fs::remove(profiles, ignored);

  // Space and Enter press the button that has the focus, as a keyboard user expects; a dialog
  // activation can leave it on Exit. Here the keys go where the focus is not: a Tab moves it on.
  const auto focus = [&] {
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &gui);
    return gui.hwndFocus;
  };
  if (focus() == exitButton) {
    PostMessageW(main, WM_KEYDOWN, VK_TAB, 1);
    PostMessageW(main, WM_KEYUP, VK_TAB, 0xC0000001);
    ASSERT_TRUE(WaitUntil([&] { return focus() != exitButton; }));
  }
  // To the window and to a button: Enter and Escape would end the dialog, Space press the button.
  for (HWND target : {main, exitButton})
    for (WPARAM key : {VK_RETURN, VK_ESCAPE, VK_SPACE, VK_F1}) {
      PostMessageW(target, WM_KEYDOWN, key, 1);
      PostMessageW(target, WM_KEYUP, key, 0xC0000001);
    }
  PostMessageW(main, WM_SYSCOMMAND, kAboutItem, 0);
  // Messages are handled in order: once the minimise button has acted, the keys have been handled.
  ASSERT_TRUE(ClickAt(main, 969, 20));
  ASSERT_TRUE(WaitUntil([&] { return IsIconic(main) != FALSE || !run.Running(); }));
  EXPECT_TRUE(run.Running());
  if (fs::exists(profiles)) {
    // What the data folder holds then, for the next look at who wrote it.
    std::string files;
    for (const auto& entry : fs::directory_iterator(run.AppDataDir(), ignored))
      files += entry.path().filename().string() + " (" + std::to_string(entry.file_size(ignored)) + " bytes) ";
    ADD_FAILURE() << "something saved: " << files << "\n" << run.Diagnosis();
  }
  EXPECT_EQ(FindProcessWindow(run.ProcessId(), L"Error"), nullptr);

  ShowWindow(main, SW_RESTORE);
  ASSERT_TRUE(ClickChild(exitButton));
  ExpectEndsCleanly(run);
  EXPECT_TRUE(fs::exists(profiles));
}

// Paths that are not a USB device with a VID and a PID of four hex digits are logged and left;
// a lower-case path of a defined device is recognised.
TEST(MainWindowE2eTest, ArrivalPathsWithoutAVidAndPidAreIgnored) {
  ProgramRun run;
  run.WriteEmulation(
      "[Device1]\nDefinition=Dev\\ms\\VM200\\VM200.ini\n"
      "[Device2]\nDefinition=Dev\\ms\\VM300\\VM300.ini\nPlugged=0\n");
  ASSERT_TRUE(run.Start());
  ASSERT_NE(run.WaitForWindow(), nullptr);
  const std::wstring tail = L"#EMU0002#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
  for (const std::wstring& path : {L"\\\\?\\HID#VID_258A&PID_0035" + tail, L"\\\\?\\USB#VID_258A&PXD_0035" + tail,
                                   L"\\\\?\\USB#VID_258A&PID_035" + tail, L"\\\\?\\USB#VID_58A&PID_0035" + tail}) {
    ASSERT_TRUE(run.SendDeviceChange(path));
    EXPECT_TRUE(run.WaitForLog("arrive device:  " + Narrow(path)));
  }
  const auto log = run.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Device IN"), 0);

  ASSERT_TRUE(run.Plug("Device2"));  // announced by the emulation as "\\?\USB#VID_258A&PID_0035#..."
  ASSERT_TRUE(run.WaitForLog("OnDeviceIN: Find device success"));
  const std::wstring lower = L"\\\\?\\usb#vid_258a&pid_0035" + tail;
  ASSERT_TRUE(run.SendDeviceChange(lower, false));
  EXPECT_TRUE(run.WaitForLog("Device OUT"));
}

TEST(MainWindowE2eTest, MissingIconImageIsReportedAndTheIconShownWithoutIt) {
  ProgramRun run;
  run.RemoveFromProgram(kAlwaysFound);
  ASSERT_TRUE(run.RemoveFromProgram("Dev/ms/VM200/icon.png"));
  run.WriteEmulation("[Device1]\nDefinition=Dev\\ms\\VM200\\VM200.ini\n");
  ASSERT_TRUE(run.Start());
  std::wstring text;
  ASSERT_TRUE(run.AnswerMessage(L"Error", L"OK", &text));
  EXPECT_EQ(text, L"File not find: " + (run.Folder() / "Dev" / "ms" / "VM200" / "icon.png").wstring());
  HWND main = run.WaitForWindow();
  ASSERT_NE(main, nullptr);
  std::wstring row;
  EXPECT_TRUE(WaitForRow(main, {kVM200}, kVM200, &row)) << row;
}

TEST(MainWindowE2eTest, MissingSkinIsReportedAndTheProgramEnds) {
  ProgramRun run;
  ASSERT_TRUE(run.RemoveFromProgram("skins/main_nr.png"));
  run.WriteEmulation(kThreeDevices);
  ASSERT_TRUE(run.Start());
  std::wstring text;
  ASSERT_TRUE(run.AnswerMessage(L"Error", L"OK", &text));
  EXPECT_EQ(text, L"Load skins failed.");
  ExpectEndsCleanly(run);
}

}  // namespace
}  // namespace vundro::e2e
