// A request to another thread's window and its answer: the window takes the request, answers
// later from its own loop, and the sender's reply window takes only the reply's kind.
#include "platform/window_request.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vundro {
namespace {

constexpr uint32_t kRequest = 0x52455131, kReply = 0x52455032;
constexpr UINT kAnswerNow = WM_APP + 7;

// The receiving side, on a thread of its own as another program's window would be.
struct Receiver {
  std::optional<WindowRequest> request;
  bool take = true;
  bool answer = true;
  bool closeOnRequest = false;  // the window goes once it has taken the request
  int copies = 0;               // WM_COPYDATA received
  bool strayTaken = true;       // what the reply window said to data of another kind
  bool answerTaken = false;

  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Receiver*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_COPYDATA && self) {
      ++self->copies;
      if (!self->take) return FALSE;
      self->request = ReadWindowRequest(lParam);
      // Not from inside the sender's SendMessage.
      PostMessageW(window, kAnswerNow, 0, 0);
      return TRUE;
    }
    if (message == kAnswerNow && self && self->closeOnRequest) {
      DestroyWindow(window);
      return 0;
    }
    if (message == kAnswerNow && self && self->request && self->answer) {
      self->strayTaken = SendWindowReply(self->request->replyTo, kRequest, "stray");
      self->answerTaken = SendWindowReply(self->request->replyTo, kReply, "answer:" + self->request->text);
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
};

class WindowRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    thread_ = std::thread([this] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = Receiver::Proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"VundroRequestTestReceiver";
      RegisterClassW(&wc);
      HWND window =
          CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&receiver));
      threadId_ = GetCurrentThreadId();
      window_ = window;
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      DestroyWindow(window);
    });
    while (!window_) Sleep(1);
  }
  void TearDown() override { Finish(); }
  // Ends the receiving thread: its findings are read after.
  void Finish() {
    if (!thread_.joinable()) return;
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }

  Receiver receiver;
  std::atomic<HWND> window_{nullptr};
  DWORD threadId_ = 0;
  std::thread thread_;
};

TEST_F(WindowRequestTest, TheAnswerComesBackAndNothingElseIsTakenForIt) {
  std::string answer;
  EXPECT_EQ(
      SendWindowRequest(reinterpret_cast<WindowHandle>(window_.load()), kRequest, kReply, "mode=1\n", 5000, &answer),
      WindowRequestStatus::kAnswered);
  EXPECT_EQ(answer, "answer:mode=1\n");
  Finish();
  ASSERT_TRUE(receiver.request);
  EXPECT_EQ(receiver.request->kind, kRequest);
  EXPECT_TRUE(receiver.answerTaken);
  EXPECT_FALSE(receiver.strayTaken) << "the reply window took data of another kind";
}

TEST_F(WindowRequestTest, ARequestTheWindowRefusesIsReportedSo) {
  receiver.take = false;
  std::string answer = "untouched";
  EXPECT_EQ(
      SendWindowRequest(reinterpret_cast<WindowHandle>(window_.load()), kRequest, kReply, "mode=1\n", 5000, &answer),
      WindowRequestStatus::kRefused);
  EXPECT_EQ(answer, "untouched");
}

TEST_F(WindowRequestTest, NoAnswerInTimeIsToldFromAWindowThatWentAway) {
  receiver.answer = false;
  const auto window = reinterpret_cast<WindowHandle>(window_.load());
  EXPECT_EQ(SendWindowRequest(window, kRequest, kReply, "mode=1\n", 300, nullptr), WindowRequestStatus::kNoAnswer);
  receiver.closeOnRequest = true;
  EXPECT_EQ(SendWindowRequest(window, kRequest, kReply, "mode=1\n", 5000, nullptr), WindowRequestStatus::kGone);
}

// Any program can name any window as the one to answer: only a requester's reply window is taken.
TEST_F(WindowRequestTest, ARequestNamingAnotherWindowForTheAnswerIsNoRequest) {
  const HWND window = window_.load();
  for (HWND replyTo : {window, GetDesktopWindow(), static_cast<HWND>(nullptr), reinterpret_cast<HWND>(0x1234)}) {
    std::string bytes(8, '\0');
    const uint64_t handle = reinterpret_cast<uintptr_t>(replyTo);
    memcpy(bytes.data(), &handle, 8);
    bytes += "mode=1\n";
    COPYDATASTRUCT data{kRequest, static_cast<DWORD>(bytes.size()), bytes.data()};
    SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  }
  Finish();
  EXPECT_EQ(receiver.copies, 4);
  EXPECT_FALSE(receiver.request) << "a window that is not a reply window was taken for the answer";
}

// A requester that does not take its answers: the sender's thread waits for it, the caller never.
TEST(WindowReplySenderTest, ARequesterThatDoesNotReadHoldsUpOnlyTheSender) {
  // A reply window whose thread never reads its messages.
  HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<HWND> stuck{nullptr};
  std::thread requester([&] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VundroRequestReply";
    RegisterClassW(&wc);
    stuck = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    SetEvent(made);
    WaitForSingleObject(quit, INFINITE);
    DestroyWindow(stuck);
  });
  WaitForSingleObject(made, 5000);
  const ULONGLONG start = GetTickCount64();
  {
    WindowReplySender sender;
    sender.SetStopWait(0);
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(sender.Queue(reinterpret_cast<WindowHandle>(stuck.load()), kReply, "x"));
    EXPECT_LT(GetTickCount64() - start, 500u) << "queueing waited for the requester";
  }
  // The end waits for the answer being sent (its timeout), not for every queued one.
  EXPECT_LT(GetTickCount64() - start, 3 * kWindowReplyTimeoutMs);
  SetEvent(quit);
  requester.join();
  CloseHandle(made);
  CloseHandle(quit);
}

}  // namespace
}  // namespace vundro
