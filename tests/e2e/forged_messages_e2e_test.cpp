// Messages that any program on the desktop can send the running program: user-range messages
// with junk parameters, forged requests, and a flood of requests whose requester is slow to take
// its answers. The program keeps running, unchanged and responsive.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_harness.h"

namespace vundro::e2e {
namespace {

constexpr const char* kDevices =
    "[Device1]\nDefinition=Dev\\kb\\VK61\\VK61.ini\n"
    "[Device2]\nDefinition=Dev\\ms\\QRNM2207\\QRNM2207.ini\n";
// The request kinds of vundroctl and the running program, and the class of a requester's reply
// window: the wire format, written out here as another program would.
constexpr ULONG_PTR kApplyRequest = 0x56414150, kApplyReply = 0x56414152;
constexpr const wchar_t* kReplyClass = L"VundroRequestReply";

class ForgedMessagesE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(run.RemoveFromProgram("Dev/kb/VK80"));
    run.WriteEmulation(kDevices);
    ASSERT_TRUE(run.Start());
    main = run.WaitForWindow();
    ASSERT_NE(main, nullptr) << run.Diagnosis();
    ASSERT_TRUE(run.WaitForLog("Main window ready, shown")) << run.Diagnosis();
  }

  // A request as vundroctl sends it: the reply window's handle as 8 bytes, then the text.
  LRESULT SendRequest(ULONG_PTR kind, HWND replyTo, const std::string& text, bool* answered = nullptr) {
    std::vector<char> bytes(8 + text.size());
    const uint64_t handle = reinterpret_cast<uintptr_t>(replyTo);
    memcpy(bytes.data(), &handle, 8);
    memcpy(bytes.data() + 8, text.data(), text.size());
    COPYDATASTRUCT data{kind, static_cast<DWORD>(bytes.size()), bytes.data()};
    DWORD_PTR result = 0;
    const bool sent = SendMessageTimeoutW(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                                          kTimeoutMs, &result) != 0;
    if (answered) *answered = sent;
    return static_cast<LRESULT>(result);
  }

  ProgramRun run;
  HWND main = nullptr;
};

TEST_F(ForgedMessagesE2eTest, UserRangeMessagesWithJunkParametersChangeNothing) {
  ASSERT_TRUE(run.WaitForState("plugged in")) << run.Diagnosis();
  const std::string state = run.State();
  const std::string profiles = run.ReadAppData("pro.dct");

  // Every message the program's windows take in the user range and around it, with parameters
  // no window of the program sends: pointers that point nowhere, and indexes far out of range.
  const LPARAM junk[] = {0x7FFFFFFF, static_cast<LPARAM>(0xDEADBEEF), -1, 0x10000, 12};
  std::vector<UINT> messages = {1067, 1086, 1104, 1132, 1143, 1151, 1152, 2027};
  for (UINT m = WM_USER; m < WM_USER + 64; ++m) messages.push_back(m);
  for (UINT m = WM_APP; m < WM_APP + 8; ++m) messages.push_back(m);
  for (UINT message : messages) {
    for (LPARAM l : junk) PostMessageW(main, message, static_cast<WPARAM>(l), l);
  }
  // Posted by any program to every window at once.
  PostMessageW(HWND_BROADCAST, 1152, 0, 0);
  PostMessageW(HWND_BROADCAST, 1152, 0, 0x12345678);

  // Requests that are not what vundroctl sends: an answer asked for at a window that is not a
  // requester's (the program's own, the desktop), a kind of another program, and a long text.
  EXPECT_EQ(SendRequest(kApplyRequest, main, "mode=1\n"), FALSE);
  EXPECT_EQ(SendRequest(kApplyRequest, GetDesktopWindow(), "mode=1\n"), FALSE);
  EXPECT_EQ(SendRequest(0x12345678, main, "mode=1\n"), FALSE);
  EXPECT_EQ(SendRequest(kApplyRequest, reinterpret_cast<HWND>(0x12345678), "mode=1\n"), FALSE);

  EXPECT_TRUE(Responds(main)) << run.Diagnosis();
  ASSERT_TRUE(run.Running()) << run.Diagnosis();
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_EQ(run.State(), state) << "a device was written";
  EXPECT_EQ(run.ReadAppData("pro.dct"), profiles) << "the profiles changed";
}

// A requester's reply window that takes every answer only after a while, as a program that is
// busy or stuck would: it records what it got.
struct SlowRequester {
  static constexpr DWORD kTakesMs = 700;  // within the time the program gives an answer
  std::mutex lock;
  std::vector<std::string> answers;
  std::atomic<HWND> window{nullptr};
  std::atomic<DWORD> threadId{0};
  std::thread thread;

  static LRESULT CALLBACK Proc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<SlowRequester*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    if (message == WM_COPYDATA && self) {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      std::string text;
      if (data && data->dwData == kApplyReply && data->lpData)
        text.assign(static_cast<const char*>(data->lpData), data->cbData);
      Sleep(kTakesMs);
      std::lock_guard guard(self->lock);
      self->answers.push_back(text);
      return TRUE;
    }
    return DefWindowProcW(w, message, wParam, lParam);
  }
  void Start() {
    thread = std::thread([this] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = kReplyClass;
      RegisterClassW(&wc);
      HWND w = CreateWindowExW(0, kReplyClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
      SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      threadId = GetCurrentThreadId();
      window = w;
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      DestroyWindow(w);
    });
    while (!window) Sleep(1);
  }
  ~SlowRequester() {
    if (!thread.joinable()) return;
    PostThreadMessageW(threadId, WM_QUIT, 0, 0);
    thread.join();
  }
  bool Got(const std::string& part) {
    std::lock_guard guard(lock);
    for (const std::string& a : answers)
      if (a.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST_F(ForgedMessagesE2eTest, AFloodOfRequestsWhoseRequesterIsSlowLeavesTheWindowResponsive) {
  SlowRequester requester;
  requester.Start();
  constexpr int kRequests = 20;
  int taken = 0;
  for (int k = 0; k < kRequests; ++k) {
    bool answered = false;
    taken += SendRequest(kApplyRequest, requester.window, "mode=1\n", &answered) != 0;
    ASSERT_TRUE(answered) << "request " << k << " blocked the window\n" << run.Diagnosis();
  }
  EXPECT_EQ(taken, kRequests) << "every request is answered, the ones beyond the bound with the reason";
  // The answers go out meanwhile, each taking the requester a while: the window keeps answering.
  for (int k = 0; k < 20; ++k) {
    ASSERT_TRUE(Responds(main)) << "check " << k << "\n" << run.Diagnosis();
    Sleep(500);
  }
  EXPECT_TRUE(WaitUntil([&] { return requester.Got("failed=program: too many requests are waiting"); }))
      << run.Diagnosis();
  EXPECT_TRUE(WaitUntil([&] { return requester.Got("written=2"); }, 3 * kTimeoutMs))
      << "the requests taken are applied\n"
      << run.Diagnosis();
  EXPECT_TRUE(run.Running());
}

}  // namespace
}  // namespace vundro::e2e
