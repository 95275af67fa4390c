#pragma once
// The JX command channel of one device: its command, data and notify interfaces, the command
// and data feature reports, and the operations built on them. Every operation with an answer
// is one command, a pause and one read: the device answers the last command it received.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/hid_system.h"

namespace vundro {

// Command bytes c0 to c4, or answer bytes a0 to a4.
using JxCommand = std::array<uint8_t, 5>;

constexpr uint8_t kJxCommandReportId = 0x05;
constexpr size_t kJxDataReportSize = 520;
// The data report after its ID: command code, sub-code, length code, four zeros, payload.
constexpr size_t kJxDataFrameSize = 518;
constexpr size_t kJxPayloadOffset = 8;  // in the report
constexpr size_t kJxMaxPayload = kJxDataFrameSize - (kJxPayloadOffset - 1);
// What GetProfile fills: the 500 payload bytes, then zeros.
constexpr size_t kJxProfileBufferSize = 519;
constexpr int kJxModeCount = 3;  // hardware modes that have a settings block

// Commands of the channel (c0).
enum : uint8_t {
  kJxCmdDeviceCode = 0x01,
  kJxCmdMode = 0x02,
  kJxCmdDebounce = 0x1A,
  kJxCmdOnline = 0x80,
};
// Command code of the settings block of hardware mode 0, 1 or 2; 0 for any other index.
uint8_t JxProfileCommand(int modeIndex);

// Report shapes of a JX variant (DevFlag bits 0-3).
int JxCommandReportLength(int variant);  // 8 for variant 5, else 6
uint8_t JxDataReportId(int variant);     // 0x06 for variant 4, 0x08 for variant 5, else 0x04
uint8_t JxLengthCode(int variant);       // 0x9F for variant 4, 0x92 for variant 5, else 0x7B

class CUSBDriverJX {
 public:
  CUSBDriverJX() = default;
  virtual ~CUSBDriverJX() { Close(); }
  CUSBDriverJX(const CUSBDriverJX&) = delete;
  CUSBDriverJX& operator=(const CUSBDriverJX&) = delete;

  // Closes each of the three handles that is open and sets it to 0.
  void Close();

  int Variant() const { return m_nDevFlag & 0xF; }

  // Primitives: 1 success, 0 failure. Each tries three times, pausing after every failed try
  // (100 ms for commands, 200 ms for data blocks), and logs the system's last error at the end.
  int SendCmd(const JxCommand& command, HidHandle handle);
  int GetCmd(HidHandle handle, JxCommand* answer);
  int SendData(std::span<const uint8_t, kJxDataFrameSize> frame);
  int GetData(std::span<uint8_t, 500> payload);

  // The device code (a1 to a4, little-endian) asked on the given handle, which need not be ours.
  int GetPsd(HidHandle handle, uint32_t* code);
  // The current hardware mode, 1 to 3; -1 for any other answer or a failed command.
  int GetMode();
  // Switches to hardware mode index + 1; the send result.
  int SetMode(int modeIndex);
  // The debounce time; 0 when the command fails.
  int GetDebounce();
  // Fails only when the command fails; *online is 1 when the device reports its link up.
  int IsDeviceOnline(int* online);
  // The settings block of hardware mode 0 to 2: 500 payload bytes, then zeros up to 519 bytes.
  // A buffer shorter than that gets nothing.
  int GetProfile(int modeIndex, std::span<uint8_t> buffer);
  // Writes the first bytes of a settings block (at most kJxMaxPayload are taken).
  int SetProfile(int modeIndex, std::span<const uint8_t> payload);

  int m_nDevFlag = 0;    // copy of the definition's DevFlag; the low four bits are the JX variant
  int m_nCmdDelay = 30;  // ms between a command and the read of its answer
  HidHandle m_hCmd = 0;
  HidHandle m_hData = 0;
  // The service thread reads it on every pass while FindDev may reopen it.
  std::atomic<HidHandle> m_hNotify{0};
  // The system error of the last failed call, kept for the caller's log line.
  uint32_t m_dwLastError = 0;

 private:
  // A command followed, after `waitMs`, by the read of its answer on the same handle.
  int Ask(const JxCommand& command, HidHandle handle, uint32_t waitMs, JxCommand* answer);
};

}  // namespace vundro
