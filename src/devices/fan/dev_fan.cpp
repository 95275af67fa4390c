/*
 * Drives an LED fan controller over 65-byte HID output reports, one parameter per report, built by
 * BuildFanReport and written by SetParam under m_deviceMutex. FindDev opens the single matching
 * interface read-write and starts a thread that sends a keep-alive report every kFanKeepAliveMs
 * until destruction. ApplySetting sends enable, effect, brightness, speed and first colour with 20
 * ms pauses. m_nBusy lets the keep-alive and an apply hold off briefly for each other.
 */
#include "devices/fan/dev_fan.h"

#include <cstring>

#include "base/config.h"
#include "base/log.h"
#include "catalogue/definition.h"
#include "catalogue/profile.h"
#include "devices/apply_steps.h"
#include "devices/hid_access.h"

namespace vundro {
namespace {

constexpr uint16_t kFanUsagePage = 0xFF01;
constexpr uint32_t kStepPauseMs = 20;
constexpr uint8_t kEffectOff = 9;
constexpr int kNotSent = 0x80;

// A level index from a definition entry: 0x80 (the highest level) is kept as 0.
int32_t LevelIndex(int32_t value) { return value == kNotSent ? 0 : value; }

// The hardware value at a level index; false when the index lies outside the table.
bool LevelValue(const uint8_t (&table)[20], int32_t index, int* value) {
  // The bound is the array's 20 entries; outside them *value is left untouched.
  if (index < 0 || index >= static_cast<int32_t>(sizeof table)) return false;
  *value = table[index];
  return true;
}

}  // namespace

void BuildFanReport(int value, int type, uint8_t (&report)[kFanReportSize]) {
  // Bytes a case does not set stay 0. Bytes 1 to 4 are one fixed header, except that colour puts 4
  // in byte 4 and leaves byte 5 at 0.
  std::memset(report, 0, sizeof report);
  report[1] = 0xA5;
  report[2] = 0x5A;
  report[3] = 0x11;
  report[4] = 0x02;
  switch (type) {
    case kFanMode:
      report[5] = 0x0B;
      report[6] = static_cast<uint8_t>(value);
      break;
    case kFanLight:
      report[5] = 0x0D;
      // Scaled by 10 and cut to a byte: level 5 becomes 50, and level 26 becomes 4.
      report[6] = static_cast<uint8_t>(value * 10);
      break;
    case kFanSpeed:
      report[5] = 0x0C;
      report[6] = static_cast<uint8_t>(value);
      break;
    case kFanColor:
      report[4] = 0x04;
      report[6] = static_cast<uint8_t>(value);
      // COLORREF order, red lowest: 0x00FF8040 gives bytes 6, 7 and 8 of 0x40, 0x80 and 0xFF.
      report[7] = static_cast<uint8_t>(value >> 8);
      report[8] = static_cast<uint8_t>(value >> 16);
      break;
    case kFanEnable:
      report[5] = 0x0E;
      report[6] = static_cast<uint8_t>(value);
      break;
    case kFanKeepAlive:
      report[5] = 0x10;
      report[6] = 0x05;
      // Bytes 7 to 63 hold 6 to 62; byte 64 stays 0.
      for (size_t n = 7; n <= 63; ++n) report[n] = static_cast<uint8_t>(n - 1);
      break;
    default: break;
  }
}

CDevFan::CDevFan(DeviceDefinition* definition) : CDevHandleBase(definition) {
  // Without a device the thread sends nothing, so it waits for one: starting and ending a
  // thread for every fan definition a search does not find costs a start-up dearly.
  if (gVar.GoWithNoDev) StartKeepAlive();
}

void CDevFan::StartKeepAlive() {
  if (!m_hKeepAlive.joinable()) m_hKeepAlive = std::thread([this] { KeepAliveLoop(); });
}

CDevFan::~CDevFan() {
  // Stop wakes the keep-alive sleep at once. The join must finish before the members go, as the
  // thread uses this.
  m_stop.Stop();
  if (m_hKeepAlive.joinable()) m_hKeepAlive.join();
}

void CDevFan::KeepAliveLoop() {
  Clock& clock = GetClock();
  while (clock.SleepUnlessStopped(kFanKeepAliveMs, m_stop)) {
    if (GetDevHandle() == 0 && !gVar.GoWithNoDev) continue;
    // An apply in progress gets one second; then the keep-alive goes out regardless.
    if (m_nBusy.load() == 1) clock.Sleep(1000);
    m_nBusy = 1;
    SetParam(0, kFanKeepAlive);
    m_nBusy = 0;
  }
}

HidHandle CDevFan::GetDevHandle() {
  std::lock_guard lock(m_deviceMutex);
  return m_hDevice;
}

void CDevFan::CloseDev() {
  std::lock_guard lock(m_deviceMutex);
  CloseHidHandle(m_hDevice);
}

int CDevFan::SetParam(int value, int type) {
  uint8_t report[kFanReportSize];
  BuildFanReport(value, type, report);
  if (type != kFanKeepAlive) {
    switch (type) {
      case kFanMode: pfnLog("SetParam: mode=%d", value); break;
      case kFanLight: pfnLog("SetParam: light=%d", value * 10); break;
      case kFanSpeed: pfnLog("SetParam: speed=%d", value); break;
      case kFanColor: pfnLog("SetParam: color=%d,%d,%d", report[6], report[7], report[8]); break;
      case kFanEnable: pfnLog("SetParam: enable=%d", value); break;
      default: break;
    }
    LogHexDump(report, 32, 32, nullptr);
  }
  // The lock is held through the write, so keep-alive and apply reports never interleave and the
  // handle cannot be closed or replaced mid-write.
  std::lock_guard lock(m_deviceMutex);
  if (m_hDevice == 0) return 0;
  HidSystem& hid = GetHidSystem();
  if (!hid.Write(m_hDevice, report, sizeof report)) {
    pfnLog("SetParam: err=%d", static_cast<int>(hid.LastError()));
    return 0;
  }
  return 1;
}

int CDevFan::FindDev(int, int) {
  if (!m_pDefinition || !m_pDefinition->pCaps) return 0;
  m_nDevCode = m_pDefinition->DevCodeValue();
  const std::string text = MakeVidPidText(m_pDefinition->VID, m_pDefinition->PID);
  pfnLog("CDevFan  FindDev: looking for %s", text.c_str());
  unsigned count = 0;
  FindHidInterface(this, &count, text.c_str(), kFanUsagePage, 1, AnalyzeFan, 0, 0, 0);
  // The first pass opens each match without access and only counts it. Two or more are returned as
  // a count, with none opened.
  if (count >= 2) return static_cast<int>(count);
  if (count == 0) return 0;
  // Exactly one match: drop any earlier handle, then reopen that interface read-write.
  CloseDev();
  const HidHandle handle =
      FindHidInterface(this, nullptr, text.c_str(), kFanUsagePage, 1, AnalyzeFan, 0, kHidAccessReadWrite, 0);
  {
    std::lock_guard lock(m_deviceMutex);
    m_hDevice = handle;
  }
  pfnLog("m_hDevice=0x%x", static_cast<unsigned>(handle));
  if (handle) {
    StartKeepAlive();
    return 1;
  }
  CloseDev();
  return 0;
}

void CDevFan::LoadDefault(DeviceProfile* block) {
  ClearModeSettings(block);
  if (!block || !m_pDefinition || !m_pDefinition->pCaps) return;
  const FanCaps& caps = m_pDefinition->pCaps->fan;
  ModeSettings& mode = block->modes[0];
  mode.nCurEffect = caps.DefEffect;
  const int count = std::min<int>(caps.EffectNum, kLedEffectCount);
  for (int i = 0; i < count; ++i) {
    const LedEffectDef& def = caps.effects[i];
    LedEffect& effect = mode.effects[i];
    effect.nSpeed = LevelIndex(def.defSpeed);
    effect.nLight = LevelIndex(def.defLight);
    effect.nOptionA = LevelIndex(def.optionA);
    effect.nOptionB = LevelIndex(def.optionB);
    effect.nColorNum = def.colorCount;
    // One bit per colour: 3 gives (1<<3)-1 = 7. A count of 0, a negative count or 32 and above
    // gives 0, which keeps the shift defined.
    effect.dwColorMask = def.colorCount > 0 && def.colorCount < 32 ? (1u << def.colorCount) - 1 : 0;
    std::memcpy(effect.clrColors, def.colors, sizeof effect.clrColors);
  }
}

int CDevFan::ApplySetting(Profile* profile, WindowHandle progress, unsigned, uint32_t flags) {
  const ApplySession session(*this, m_pDefinition, {"CDevFan::ApplySetting"}, profile, progress, flags);
  DeviceProfile* block = session.block();
  if (!block || !m_pDefinition->pCaps) return 0;
  Clock& clock = GetClock();
  // A running keep-alive gets 100 ms, then the apply goes on. BusyGuard clears m_nBusy on every
  // return.
  if (m_nBusy.load() == 1) clock.Sleep(100);
  m_nBusy = 1;
  struct BusyGuard {
    std::atomic<int>& busy;
    ~BusyGuard() { busy = 0; }
  } busyGuard{m_nBusy};

  // A block from an older or damaged profile file may name a mode or effect that does not exist.
  const int modeIndex = block->nCurMode;
  if (modeIndex < 0 || modeIndex >= kModeCount) return 0;
  const ModeSettings& mode = block->modes[modeIndex];
  const int index = mode.nCurEffect;
  if (index < 0 || index >= kLedEffectCount) return 0;
  const LedEffect& effect = mode.effects[index];
  const FanCaps& caps = m_pDefinition->pCaps->fan;
  const LedEffectDef& def = caps.effects[index];

  // Each failed step ends the apply unless GoWithNoDev is set.
  auto step = [](int ok) { return ok || ApplySession::GoOnAfterFailure(); };
  if (session.lighting()) {
    // The off effect only disables the fan. Any other effect enables it before mode, brightness,
    // speed and colour.
    if (def.effectCode == kEffectOff) {
      if (!step(SetParam(0, kFanEnable))) return 0;
    } else {
      if (!step(SetParam(1, kFanEnable))) return 0;
      clock.Sleep(kStepPauseMs);
      if (!step(SetParam(def.effectCode, kFanMode))) return 0;
      clock.Sleep(kStepPauseMs);
      int value = 0;
      // Sent only when the definition gives a level (not 0x80) and the stored index is within 0 to
      // 19; otherwise the step is skipped, not failed.
      if (def.defLight != kNotSent && LevelValue(caps.LightHW, effect.nLight, &value) &&
          !step(SetParam(value, kFanLight)))
        return 0;
      clock.Sleep(kStepPauseMs);
      if (def.defSpeed != kNotSent && LevelValue(caps.SpeedHW, effect.nSpeed, &value) &&
          !step(SetParam(value, kFanSpeed)))
        return 0;
      clock.Sleep(kStepPauseMs);
      // Only the first colour is sent, however many the effect has.
      if (def.colorCount != 0 && !step(SetParam(static_cast<int>(effect.clrColors[0]), kFanColor))) return 0;
    }
    clock.Sleep(kStepPauseMs);
  }
  return 1;
}

int AnalyzeFan(HidHandle, int inputLength, int outputLength, int, CHidDev*) {
  // Both lengths must equal kFanReportSize; FindHidInterface has already matched usage page and
  // usage.
  return inputLength == 65 && outputLength == 65;
}

}  // namespace vundro
