/*
 * Implements the JX channel primitives and the operations built on them. Commands go out as a
 * short feature report with ID kJxCommandReportId on whatever handle the caller gives. Answers
 * come back by reading that same report on that handle after a pause. A settings block travels as
 * one 520-byte data report on m_hData, whose report ID and length code depend on the variant.
 * Every report call goes through Try3, so each failure leaves the system error in m_dwLastError.
 * Ask pairs a send with a read, because the device answers only the last command it received.
 */
#include "devices/jx/usb_driver_jx.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "devices/hid_access.h"
#include "platform/clock.h"

namespace vundro {
namespace {

// A call that fails on every try sleeps after each one, so it costs 300 ms for a command and 600
// ms for a data block before failure is returned.
constexpr int kTries = 3;
constexpr uint32_t kCommandRetryPauseMs = 100;
constexpr uint32_t kDataRetryPauseMs = 200;
// The online query uses this fixed wait instead of m_nCmdDelay.
constexpr uint32_t kOnlineWaitMs = 20;

// Up to three tries of a report call, pausing after each failed one; the error of the last
// failure goes to *error.
template <typename Call>
bool Try3(Call call, uint32_t pauseMs, uint32_t* error) {
  for (int i = 0; i < kTries; ++i) {
    if (call()) return true;
    *error = GetHidSystem().LastError();
    GetClock().Sleep(pauseMs);
  }
  return false;
}

}  // namespace

uint8_t JxProfileCommand(int modeIndex) {
  // Index 0, 1 and 2 give 0x11, 0x21 and 0x31. An index such as -1 or 3 gives 0, which GetProfile
  // and SetProfile reject as an invalid parameter.
  static constexpr uint8_t kCodes[kJxModeCount] = {0x11, 0x21, 0x31};
  return modeIndex >= 0 && modeIndex < kJxModeCount ? kCodes[modeIndex] : 0;
}

int JxCommandReportLength(int variant) { return variant == 5 ? 8 : 6; }

uint8_t JxDataReportId(int variant) {
  if (variant == 4) return 0x06;
  if (variant == 5) return 0x08;
  return 0x04;
}

uint8_t JxLengthCode(int variant) {
  if (variant == 4) return 0x9F;
  if (variant == 5) return 0x92;
  return 0x7B;
}

void CUSBDriverJX::Close() {
  CloseHidHandle(m_hCmd);
  CloseHidHandle(m_hData);
  // Swapping 0 in before closing means the service thread sees either the old handle or 0. Two
  // Close calls also cannot both close the same notify handle.
  if (const HidHandle notify = m_hNotify.exchange(0)) GetHidSystem().Close(notify);
}

int CUSBDriverJX::SendCmd(const JxCommand& c, HidHandle handle) {
  pfnLog("SendCmd: %02x,%02x,%02x,%02x,%02x", c[0], c[1], c[2], c[3], c[4]);
  if (!handle) {
    m_dwLastError = kErrorInvalidHandle;
    return 0;
  }
  // Byte 0 is the report ID and bytes 1 to 5 are the command. Bytes 6 and 7 stay zero and are sent
  // only for variant 5, whose report length is 8.
  uint8_t report[8] = {kJxCommandReportId, c[0], c[1], c[2], c[3], c[4]};
  const size_t length = static_cast<size_t>(JxCommandReportLength(Variant()));
  if (Try3([&] { return GetHidSystem().SetFeature(handle, report, length); }, kCommandRetryPauseMs, &m_dwLastError))
    return 1;
  pfnLog("SendCmd err=%d", static_cast<int>(m_dwLastError));
  return 0;
}

int CUSBDriverJX::GetCmd(HidHandle handle, JxCommand* answer) {
  if (!handle) {
    m_dwLastError = kErrorInvalidHandle;
    return 0;
  }
  uint8_t report[8] = {};
  const size_t length = static_cast<size_t>(JxCommandReportLength(Variant()));
  const bool ok = Try3(
      [&] {
        // Reset before each try so that a failed read carries no stale bytes into the next one.
        std::memset(report, 0, sizeof report);
        report[0] = kJxCommandReportId;
        return GetHidSystem().GetFeature(handle, report, length);
      },
      kCommandRetryPauseMs, &m_dwLastError);
  if (!ok) {
    pfnLog("GetCmd err=%d", static_cast<int>(m_dwLastError));
    return 0;
  }
  // Only report bytes 1 to 5 become a0 to a4; bytes 6 and 7 of a variant 5 report are dropped.
  std::copy(report + 1, report + 6, answer->begin());
  pfnLog("GetCmd %x %x %x %x %x", report[0], report[1], report[2], report[3], report[4]);
  return 1;
}

int CUSBDriverJX::SendData(std::span<const uint8_t, kJxDataFrameSize> frame) {
  // Only the ID is set here; the frame fills bytes 1 to 518, and byte 519 stays zero.
  uint8_t report[kJxDataReportSize] = {JxDataReportId(Variant())};
  std::copy(frame.begin(), frame.end(), report + 1);
  pfnLog("SendData: %02x,%02x,%02x,%02x,%02x", report[0], report[1], report[2], report[3], report[4]);
  if (Try3([&] { return GetHidSystem().SetFeature(m_hData, report, sizeof report); }, kDataRetryPauseMs,
           &m_dwLastError))
    return 1;
  pfnLog("SendData err=%d", static_cast<int>(m_dwLastError));
  return 0;
}

int CUSBDriverJX::GetData(std::span<uint8_t, 500> payload) {
  if (!m_hData) {
    m_dwLastError = kErrorInvalidHandle;
    return 0;
  }
  uint8_t report[kJxDataReportSize];
  const bool ok = Try3(
      [&] {
        std::memset(report, 0, sizeof report);
        report[0] = JxDataReportId(Variant());
        return GetHidSystem().GetFeature(m_hData, report, sizeof report);
      },
      kDataRetryPauseMs, &m_dwLastError);
  if (!ok) {
    pfnLog("GetData err=%d", static_cast<int>(m_dwLastError));
    return 0;
  }
  // The payload starts after the ID, command, sub-code, length code and four zeros, so the 500
  // bytes come from report bytes 8 to 507.
  std::copy(report + kJxPayloadOffset, report + kJxPayloadOffset + payload.size(), payload.begin());
  return 1;
}

int CUSBDriverJX::Ask(const JxCommand& command, HidHandle handle, uint32_t waitMs, JxCommand* answer) {
  if (!SendCmd(command, handle)) return 0;
  GetClock().Sleep(waitMs);
  return GetCmd(handle, answer);
}

int CUSBDriverJX::GetPsd(HidHandle handle, uint32_t* code) {
  JxCommand a{};
  if (!Ask({kJxCmdDeviceCode, 0, 0, 0, 0}, handle, static_cast<uint32_t>(m_nCmdDelay), &a)) return 0;
  *code = a[1] | (a[2] << 8) | (a[3] << 16) | (static_cast<uint32_t>(a[4]) << 24);
  return 1;
}

int CUSBDriverJX::GetMode() {
  JxCommand a{};
  if (!Ask({kJxCmdMode, 0, 0, 0, 0}, m_hCmd, static_cast<uint32_t>(m_nCmdDelay), &a)) return -1;
  // a1 is the 1-based mode, so an answer of 0 or 4 gives -1.
  return a[1] >= 1 && a[1] <= kJxModeCount ? a[1] : -1;
}

int CUSBDriverJX::SetMode(int modeIndex) {
  // The device counts modes from 1, so index 0 is sent as 1. The index is not range-checked here.
  return SendCmd({kJxCmdMode, static_cast<uint8_t>(modeIndex + 1), 0, 0, 0}, m_hCmd);
}

int CUSBDriverJX::GetDebounce() {
  JxCommand a{};
  if (!Ask({kJxCmdDebounce, 0, 0, 0, 0}, m_hCmd, static_cast<uint32_t>(m_nCmdDelay), &a)) return 0;
  return a[1];
}

int CUSBDriverJX::IsDeviceOnline(int* online) {
  JxCommand a{};
  if (!Ask({kJxCmdOnline, 0, 0, 0, 0}, m_hCmd, kOnlineWaitMs, &a)) return 0;
  *online = a[1] == 1 && a[2] == 1 ? 1 : 0;
  return 1;
}

int CUSBDriverJX::GetProfile(int modeIndex, std::span<uint8_t> buffer) {
  const uint8_t command = JxProfileCommand(modeIndex);
  // Both checks come before any command is sent.
  if (!command || buffer.size() < kJxProfileBufferSize) {
    m_dwLastError = kErrorInvalidParameter;
    return 0;
  }
  if (!SendCmd({command, 0, 0, 0, 0}, m_hCmd)) return 0;
  GetClock().Sleep(static_cast<uint32_t>(m_nCmdDelay));
  // All 519 bytes are zeroed first, so bytes 500 to 518 stay zero even though GetData fills only
  // the first 500. If the read fails, the buffer is left all zero.
  std::fill(buffer.begin(), buffer.begin() + kJxProfileBufferSize, 0);
  return GetData(buffer.first<500>());
}

int CUSBDriverJX::SetProfile(int modeIndex, std::span<const uint8_t> payload) {
  const uint8_t command = JxProfileCommand(modeIndex);
  if (!command) {
    m_dwLastError = kErrorInvalidParameter;
    return 0;
  }
  // Frame byte 0 is the profile command, byte 1 is sub-code 0 and byte 2 is the variant's length
  // code; frame bytes 3 to 6 stay zero.
  uint8_t frame[kJxDataFrameSize] = {command, 0, JxLengthCode(Variant())};
  const size_t length = std::min(payload.size(), kJxMaxPayload);
  // Frame offset 7 is report offset 8, because SendData puts the frame after the report ID. A
  // payload longer than 518 - 7 = 511 bytes is cut, and a shorter one leaves the rest zero.
  std::copy(payload.begin(), payload.begin() + length, frame + kJxPayloadOffset - 1);
  return SendData(frame);
}

}  // namespace vundro
