#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <vector>

#include "platform/win32/wide.h"
#include "platform/window_request.h"

namespace vundro {
namespace {

constexpr wchar_t kReplyClass[] = L"VundroRequestReply";
constexpr UINT kMaxText = 64 * 1024;
// Every request starts with the reply window's handle as 8 bytes.
constexpr size_t kHandleBytes = 8;

struct ReplyState {
  uint32_t replyKind = 0;
  bool answered = false;
  std::string text;
};

LRESULT CALLBACK ReplyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    auto* state = reinterpret_cast<ReplyState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // The answer has a kind of its own, not the request's.
    if (!state || !data || data->dwData != state->replyKind || data->cbData > kMaxText) return FALSE;
    state->text.assign(static_cast<const char*>(data->lpData), data->cbData);
    state->answered = true;
    return TRUE;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool SendCopyData(HWND to, HWND from, uint32_t kind, const std::vector<char>& bytes, UINT timeoutMs) {
  COPYDATASTRUCT data{};
  data.dwData = kind;
  data.cbData = static_cast<DWORD>(bytes.size());
  data.lpData = const_cast<char*>(bytes.data());
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(to, WM_COPYDATA, reinterpret_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&data),
                             SMTO_ABORTIFHUNG | SMTO_BLOCK, timeoutMs, &result) != 0 &&
         result != 0;
}

}  // namespace

WindowHandle FindTopLevelWindow(const wchar_t* className, const std::string& title, const wchar_t* property) {
  const std::wstring wide = Widen(title);
  for (HWND w = FindWindowExW(nullptr, nullptr, className, wide.c_str()); w;
       w = FindWindowExW(nullptr, w, className, wide.c_str()))
    if (!property || GetPropW(w, property)) return reinterpret_cast<WindowHandle>(w);
  return 0;
}

uintptr_t OpenNamedMutex(const wchar_t* name, bool* existed) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  const DWORD error = GetLastError();
  if (existed) *existed = mutex && error == ERROR_ALREADY_EXISTS;
  return reinterpret_cast<uintptr_t>(mutex);
}

void CloseNamedMutex(uintptr_t mutex) {
  if (mutex) CloseHandle(reinterpret_cast<HANDLE>(mutex));
}

WindowRequestStatus SendWindowRequest(WindowHandle window, uint32_t kind, uint32_t replyKind, const std::string& text,
                                      uint32_t timeoutMs, std::string* reply) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ReplyProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kReplyClass;
  RegisterClassW(&wc);  // fails harmlessly when already registered
  // A top-level window, not a message-only one: the program answers with SendMessage across
  // processes, which message-only windows of another process take as well, but a top-level
  // one can be told apart by its owner process.
  HWND replyWindow =
      CreateWindowExW(0, kReplyClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
  if (!replyWindow) return WindowRequestStatus::kFailed;
  ReplyState state;
  state.replyKind = replyKind;
  SetWindowLongPtrW(replyWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));

  std::vector<char> bytes(kHandleBytes + text.size());
  const uint64_t handle = reinterpret_cast<uintptr_t>(replyWindow);
  std::memcpy(bytes.data(), &handle, kHandleBytes);
  std::memcpy(bytes.data() + kHandleBytes, text.data(), text.size());
  WindowRequestStatus status = WindowRequestStatus::kRefused;
  if (SendCopyData(reinterpret_cast<HWND>(window), replyWindow, kind, bytes, 5000)) {
    status = WindowRequestStatus::kNoAnswer;
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!state.answered && IsWindow(reinterpret_cast<HWND>(window))) {
      const ULONGLONG now = GetTickCount64();
      if (now >= end) break;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 100)),
                                QS_ALLINPUT);
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    if (state.answered) {
      status = WindowRequestStatus::kAnswered;
      if (reply) *reply = state.text;
    } else if (!IsWindow(reinterpret_cast<HWND>(window))) {
      status = WindowRequestStatus::kGone;
    }
  }
  SetWindowLongPtrW(replyWindow, GWLP_USERDATA, 0);
  DestroyWindow(replyWindow);
  return status;
}

std::optional<WindowRequest> ReadWindowRequest(intptr_t copyDataParam) {
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(copyDataParam);
  if (!data || data->cbData < kHandleBytes || data->cbData > kMaxText || !data->lpData) return std::nullopt;
  WindowRequest request;
  request.kind = static_cast<uint32_t>(data->dwData);
  uint64_t handle = 0;
  std::memcpy(&handle, data->lpData, kHandleBytes);
  request.replyTo = static_cast<WindowHandle>(handle);
  // Only a reply window of a requester: the program never sends its answer to another window.
  const HWND replyTo = reinterpret_cast<HWND>(request.replyTo);
  wchar_t className[std::size(kReplyClass) + 1] = {};
  if (!IsWindow(replyTo) || GetClassNameW(replyTo, className, static_cast<int>(std::size(className))) == 0 ||
      std::wcscmp(className, kReplyClass) != 0)
    return std::nullopt;
  request.text.assign(static_cast<const char*>(data->lpData) + kHandleBytes, data->cbData - kHandleBytes);
  return request;
}

bool SendWindowReply(WindowHandle replyTo, uint32_t kind, const std::string& text, uint32_t timeoutMs) {
  const HWND to = reinterpret_cast<HWND>(replyTo);
  if (!IsWindow(to)) return false;
  std::vector<char> bytes(text.begin(), text.end());
  return SendCopyData(to, nullptr, kind, bytes, timeoutMs);
}

}  // namespace vundro
