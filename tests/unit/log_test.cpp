/*
 * Checks where and how the log writes: InitLog picks a Log.txt on the desktop or the debugger by
 * debug value, a file over 512000 bytes is emptied at start, and each entry is CRLF, a time stamp
 * and the message. A held file is waited for only briefly, hex and block dumps use fixed columns,
 * and entries from several threads stay whole. The fixture points the desktop at a temporary
 * folder; TearDown undoes that and resets the debug value and pfnLog, so later tests start from
 * the debugger.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <filesystem>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "platform/clock.h"
#include "test_support.h"

namespace vundro {
namespace {

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { OverrideUserFolders(desktop.Dir(), ""); }
  void TearDown() override {
    OverrideUserFolders("", "");
    SetDebugValue(0);
    pfnLog = LogToDebugger;
  }
  test::TempDir desktop;
};

TEST_F(LogTest, LargeLogIsEmptiedAtStartAndSmallOneAppended) {
  // 512000 bytes are kept and the entry is appended after them; with one byte more the file is
  // emptied first, so kept is 0.
  for (size_t size : {size_t{512000}, size_t{512001}}) {
    desktop.Write("Log.txt", std::string(size, 'a'));
    SetDebugValue(2);
    InitLog();
    ASSERT_EQ(pfnLog, &LogToFile);
    pfnLog("hello %d", 7);
    const std::string content = desktop.Read("Log.txt");
    const size_t kept = size == 512000 ? size : 0;
    EXPECT_EQ(content.substr(0, kept), std::string(kept, 'a'));
    const std::string entry = content.substr(kept);
    // "\r\n", "mm:ss.mmm   ", message
    ASSERT_EQ(entry.size(), 2 + 12 + 7) << entry;
    EXPECT_EQ(entry.substr(0, 2), "\r\n");
    // Offsets follow the layout: CRLF at 0-1, minutes at 2-3, ':' at 4, seconds at 5-6, '.' at 7,
    // milliseconds at 8-10, three spaces at 11-13 and the message from 14.
    EXPECT_EQ(entry.substr(4, 1), ":");
    EXPECT_EQ(entry.substr(7, 1), ".");
    EXPECT_EQ(entry.substr(11, 3), "   ");
    EXPECT_EQ(entry.substr(14), "hello 7");
  }
}

TEST_F(LogTest, DebugValueChoosesTheDestination) {
  // None of these values opens the file; the check after the loop shows that no Log.txt was made
  // even though each one logged.
  for (int debug : {0, 1, 5}) {
    SetDebugValue(debug);
    InitLog();
    EXPECT_EQ(pfnLog, &LogToDebugger) << debug;
    pfnLog("x");
  }
  EXPECT_FALSE(FileExists(desktop.Path("Log.txt")));
}

TEST_F(LogTest, UnwritableDesktopFallsBackToDebugger) {
  // A desktop path that does not exist makes InitLog choose the debugger.
  OverrideUserFolders(desktop.Path("missing/deeper"), "");
  SetDebugValue(2);
  InitLog();
  EXPECT_EQ(pfnLog, &LogToDebugger);
}

// Log.txt held by someone else for a while (here: a folder in its place, which no open gets
// through); the clock hands it back after the given number of pauses.
class HeldLogClock : public VirtualClock {
 public:
  HeldLogClock(const test::TempDir& desktop, int releaseAfter) : desktop_(desktop), left_(releaseAfter) {}
  // Each pause counts down; when left_ reaches zero the folder occupying Log.txt's path is removed
  // so the next open can succeed.
  void Sleep(uint32_t ms) override {
    VirtualClock::Sleep(ms);
    if (--left_ == 0) std::filesystem::remove(desktop_.path() / "Log.txt");
  }

 private:
  const test::TempDir& desktop_;
  int left_;
};

TEST_F(LogTest, EntryWaitsBrieflyForAHeldLogFile) {
  for (const int releaseAfter : {1, 5, 1000}) {
    SCOPED_TRACE(releaseAfter);
    std::filesystem::remove_all(desktop.path() / "Log.txt");
    SetDebugValue(2);
    InitLog();
    ASSERT_EQ(pfnLog, &LogToFile);
    // The file InitLog made is replaced by a folder of the same name, which makes every open fail.
    std::filesystem::remove(desktop.path() / "Log.txt");
    std::filesystem::create_directory(desktop.path() / "Log.txt");
    HeldLogClock clock(desktop, releaseAfter);
    ScopedClock scoped(clock);
    pfnLog("kept");
    uint32_t waited = 0;
    // The sum of the sleeps taken through the clock is the logger's total wait while retrying.
    for (uint32_t ms : clock.Pauses()) waited += ms;
    if (releaseAfter == 1000) {
      // Never given back: the entry is lost after a bounded wait, the program goes on.
      EXPECT_LE(waited, 200u);
      EXPECT_TRUE(std::filesystem::is_directory(desktop.path() / "Log.txt"));
    } else {
      EXPECT_NE(desktop.Read("Log.txt").find("   kept"), std::string::npos);
    }
  }
}

TEST_F(LogTest, HexDumpLinesAndPrefixes) {
  SetDebugValue(1);
  test::LogCapture log;
  uint8_t data[20];
  for (int i = 0; i < 20; ++i) data[i] = static_cast<uint8_t>(i + 0xA0);
  LogHexDump(data, 20, 10, "SetLight: ");
  ASSERT_EQ(log.lines().size(), 3u);
  // Ten bytes per line, each as two hex digits and a space, after the prefix and one space; 20
  // bytes give two lines and then an empty one.
  EXPECT_EQ(log.lines()[0], "SetLight:  a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 ");
  EXPECT_EQ(log.lines()[1], "SetLight:  aa ab ac ad ae af b0 b1 b2 b3 ");
  EXPECT_EQ(log.lines()[2], "");

  log.Clear();
  // A per-line count of 0 puts every byte on one line, and a null prefix adds nothing.
  LogHexDump(data, 3, 0, nullptr);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"a0 a1 a2 "});

  // A single line that would overflow the 512-character buffer is split.
  log.Clear();
  std::vector<uint8_t> big(300, 0x11);
  LogHexDump(big.data(), big.size(), 0, "HdData: ");
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_LT(log.lines()[0].size(), 512u);
  EXPECT_EQ(log.lines()[0].rfind("HdData:  ", 0), 0u);
  // Only the first line carries the 9-character prefix; each byte takes three characters, so what
  // is left divided by 3 gives back the 300 bytes.
  EXPECT_EQ((log.lines()[0].size() - 9 + log.lines()[1].size()) / 3, 300u);

  log.Clear();
  // Zero length, null data and debug value 0 each log nothing.
  LogHexDump(data, 0, 10, "x");
  LogHexDump(nullptr, 5, 10, "x");
  SetDebugValue(0);
  LogHexDump(data, 20, 10, "x");
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(LogTest, BlockDumpGroupsOfFour) {
  SetDebugValue(1);
  test::LogCapture log;
  std::vector<uint8_t> block(576);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
  LogBlockDump(block.data());
  ASSERT_EQ(log.lines().size(), 15u);  // 14 lines of 40 and one of 16
  EXPECT_EQ(log.lines()[0].substr(0, 26), "00 01 02 03  04 05 06 07  ");
  EXPECT_EQ(log.lines()[14].substr(0, 13), "30 31 32 33  ");
}

TEST_F(LogTest, EntriesFromThreadsStayWhole) {
  SetDebugValue(2);
  InitLog();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) pfnLog("thread %d entry %d %s", t, i, std::string(200, 'a' + t).c_str());
    });
  for (auto& th : threads) th.join();
  const std::string content = desktop.Read("Log.txt");
  size_t entries = 0;
  // Each CRLF starts an entry; its text up to the next CRLF must end in 200 copies of one letter,
  // so no other thread wrote inside it. 4 threads times 50 entries give 200.
  for (size_t pos = 0; (pos = content.find("\r\n", pos)) != std::string::npos; pos += 2) {
    ++entries;
    const size_t next = content.find("\r\n", pos + 2);
    const std::string entry = content.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
    const char letter = entry.back();
    EXPECT_EQ(entry.substr(entry.size() - 200), std::string(200, letter));
  }
  EXPECT_EQ(entries, 200u);
}

}  // namespace
}  // namespace vundro
