// The JX wired mouse: search, service thread, defaults and apply. Variant 5, the 2.4 GHz
// mouse, shares everything but the search and the apply (dev_jx24g.cpp).
#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/config.h"
#include "base/log.h"
#include "catalogue/definition.h"
#include "catalogue/profile.h"
#include "catalogue/sensors.h"
#include "devices/apply_steps.h"
#include "devices/hid_access.h"
#include "devices/jx/dev_jx.h"
#include "devices/jx/jx_settings_block.h"
#include "platform/clock.h"

namespace vundro {
namespace {

// Every interface of the mouse is searched under this usage page and usage; the command, data and
// notify handles differ only by the analyser that accepts them.
constexpr uint16_t kJxUsagePage = 0xFF00;
constexpr uint16_t kJxUsage = 1;
// How long StopDev waits after signalling the stop event, before it joins the service thread.
constexpr uint32_t kStopWaitMs = 120;
// Pause before and after each settings-block write in RewriteBlock.
constexpr uint32_t kWriteWaitMs = 40;
// Bytes of settings block 0 that the search dumps to the log.
constexpr size_t kFindDumpBytes = 80;
// A caps.ApplyMode of this value means the definition does not choose; ApplyWired then switches
// modes on a reset or when the mouse has more than one mode.
constexpr uint8_t kApplyModeUnset = 255;

// A level from a definition's effect table as an index: 0x80 is the highest level, another
// value with bit 7 set its low seven bits.
int LevelIndex(int value, int levels) {
  // Example: 0x80 with 5 levels gives index 4, and with 0 levels gives 0 rather than -1; 0x83
  // gives 3, and 2 stays 2.
  if (value == static_cast<int>(kLevelHighest)) return std::max(levels - 1, 0);
  return value & 0x80 ? value & 0x7F : value;
}

// kLevelHighest in an option field becomes 0; any other value is kept.
int OptionValue(int value) { return value == static_cast<int>(kLevelHighest) ? 0 : value; }

// Variant 5 is the 2.4 GHz mouse; a null definition counts as wired.
bool IsJX24G(const DeviceDefinition* def) { return def && def->JxVariant() == 5; }

}  // namespace

// The thread is joined here, before the base destructor closes the events and interfaces it reads
// through.
CDevJXMS_8948::~CDevJXMS_8948() { JoinServiceThread(); }

// ---- Search -------------------------------------------------------------------------------

int CDevJXMS_8948::FindDev(int, int) {
  // Each of FindDev and ApplySetting uses this test to pick the 2.4 GHz or the wired path.
  if (IsJX24G(m_pDefinition)) return FindDevJX24G();
  return FindWired();
}

int CDevJXMS_8948::FindWired() {
  DeviceDefinition* def = m_pDefinition;
  if (!def || !def->pCaps) return 0;
  CloseDev();
  m_nExpectedDevCode = def->DevCodeValue();
  m_usb.m_nDevFlag = def->DevFlag;
  const std::string path = MakeVidPidText(def->VID, def->PID);
  pfnLog("CDevJXMS_8948  FindDev: looking for %s", path.c_str());

  unsigned count = 0;
  // The flag is 1 only for this counting pass and is cleared before any interface is opened.
  m_bCounting = 1;
  FindHidInterface(this, &count, path.c_str(), kJxUsagePage, kJxUsage, Analyze1, GetDebugValue(), 0,
                   kHidFlagOverlapped);
  m_bCounting = 0;
  // Unless the counting pass reports exactly one, its count is the result and nothing is opened.
  if (count != 1) return static_cast<int>(count);

  // The counting pass opened nothing, so the interfaces are opened here.
  OpenInterfaces(path, Analyze1, Analyze2);
  if (!LogAndCheckHandles()) return 0;

  Clock& clock = GetClock();
  clock.Sleep(static_cast<uint32_t>(m_nCmdDelay));
  // A device that answers no valid mode counts as being in mode 1.
  const int answer = std::max(m_usb.GetMode(), 0);
  pfnLog("FindDev: GetMode= %d", answer - 1);
  // Example: an answer of 2 gives mode 1; an answer of 0, or a negative one raised to 0, gives
  // mode 0.
  def->nCurMode = std::max(answer - 1, 0);

  uint8_t buffer[kJxReadBufferSize];
  const SensorCfg* sensor = nullptr;
  if (const int result = ReadDeviceState(buffer, &sensor); result != 1) return result;

  // Only a mouse with several modes has block 1; a failed read of it keeps nCurDpiLevel[1] as it
  // was and does not fail the search.
  if (def->pCaps->mouse.MDNUM > 1) {
    clock.Sleep(static_cast<uint32_t>(m_nCmdDelay));
    std::memset(buffer, 0, sizeof buffer);
    if (m_usb.GetProfile(1, buffer)) ReadDpiLevel(buffer, *sensor, 1);
  }
  LogCurrentLevels(*sensor);
  return 1;
}

// Callers run CloseDev first, since the three handles are assigned over whatever they held.
void CDevJXMS_8948::OpenInterfaces(const std::string& path, HidAnalyser command, HidAnalyser data) {
  m_usb.m_hCmd =
      FindHidInterface(this, nullptr, path.c_str(), kJxUsagePage, kJxUsage, command, 0, 0, kHidFlagOverlapped);
  m_usb.m_hData = FindHidInterface(this, nullptr, path.c_str(), kJxUsagePage, kJxUsage, data, 0, 0, kHidFlagOverlapped);
  m_usb.m_hNotify = FindHidInterface(this, nullptr, path.c_str(), kJxUsagePage, kJxUsage, AnalyzeNotify, 0,
                                     kHidAccessReadWrite, kHidFlagOverlapped);
}

bool CDevJXMS_8948::LogAndCheckHandles() {
  pfnLog("m_hCmd=0x%x, m_hData=0x%x, m_hNotify=0x%x", static_cast<unsigned>(m_usb.m_hCmd),
         static_cast<unsigned>(m_usb.m_hData), static_cast<unsigned>(m_usb.m_hNotify.load()));
  // The search needs all three interfaces; a partial set is closed so nothing stays half open.
  if (m_usb.m_hCmd && m_usb.m_hData && m_usb.m_hNotify) return true;
  CloseDev();
  return false;
}

int CDevJXMS_8948::ReadDeviceState(uint8_t (&buffer)[kJxReadBufferSize], const SensorCfg** sensor) {
  // Order: debounce, then block 0, then the sensor check, then mode 0's DPI level, each read after
  // the command delay.
  ReadDebounce();
  GetClock().Sleep(static_cast<uint32_t>(m_nCmdDelay));
  // Zeroed so bytes the read does not fill are not left from an earlier block.
  std::memset(buffer, 0, sizeof buffer);
  if (!m_usb.GetProfile(0, buffer)) {
    pfnLog("FindDev: Get general data error, err=0x%x", m_usb.m_dwLastError);
    CloseDev();
    return 0;
  }
  pfnLog("GetProfile");
  LogHexDump(buffer, kFindDumpBytes, 10, nullptr);
  if (const int result = CheckSensor(buffer, sensor); result != 1) return result;
  // CheckSensor returns 1 only after setting *sensor to a non-null entry, so the dereference
  // holds.
  ReadDpiLevel(buffer, **sensor, 0);
  return 1;
}

void CDevJXMS_8948::ReadDebounce() {
  DeviceDefinition* def = m_pDefinition;
  // Callers have already checked the definition and its caps.
  const MouseCaps& caps = def->pCaps->mouse;
  if (!caps.Debounce) return;
  GetClock().Sleep(static_cast<uint32_t>(m_nCmdDelay));
  int debounce = m_usb.GetDebounce();
  pfnLog("GetDebounce: %d", debounce);
  // An answer below the hardware minimum, for example 0 with a minimum of 2, is replaced by the
  // definition's default.
  if (debounce < caps.DebounceHW[0]) debounce = caps.Debounce;
  def->nCurDebounce = debounce;
}

int CDevJXMS_8948::CheckSensor(const uint8_t* block, const SensorCfg** sensor) {
  DeviceDefinition* def = m_pDefinition;
  // The sensor code is the low six bits of byte 1; a code missing from the table maps to 0 and
  // takes the -1 path below.
  const int sensorId = JxSensorIdFromCode(JxSensorCode(block));
  pfnLog("nMsSensor=0x%x, bAutoSw=%x", sensorId, 0);
  // Through ShowApplyMessage: a caller holding the access lock shows them once it is released.
  if (sensorId == 0) {
    // An unusable device keeps nothing open.
    CloseDev();
    ShowApplyMessage("     Senr error    ", "Warning", kMbOk);
    return -1;
  }
  *sensor = FindSensorCfg(def, sensorId);
  // A sensor found on the mouse but absent from the definition's sensor list gives 0.
  if (!*sensor) {
    CloseDev();
    ShowApplyMessage(Format("Sensor %04x is not supported", sensorId), "Info", kMbOk | kMbIconInformation);
    return 0;
  }
  // A listed sensor that differs from the one the definition is set to gives -1, so the block is
  // never rewritten for the wrong sensor.
  if (sensorId != def->nCurSensor) {
    const std::string text = Format("Sensor unmatch: dev=0x%04x, cfg=0x%04x", sensorId, def->nCurSensor);
    pfnLog("%s", text.c_str());
    ShowApplyMessage(text, "Warning", kMbOk);
    CloseDev();
    return -1;
  }
  return 1;
}

void CDevJXMS_8948::ReadDpiLevel(const uint8_t* block, const SensorCfg& sensor, int modeIndex) {
  const int variant = m_usb.Variant();
  // A negative result keeps the stored level; only variants 4 and 5 log it.
  const int level = DecodeJxDpiLevel(variant, block, sensor.DM);
  if (level >= 0)
    m_pDefinition->nCurDpiLevel[modeIndex] = level;
  else if (variant == 4 || variant == 5)
    pfnLog("Get wrong curdpi");
}

void CDevJXMS_8948::LogCurrentLevels(const SensorCfg& sensor) {
  const DeviceDefinition* def = m_pDefinition;
  pfnLog("g_nCurDpiLevel = %d, %d", def->nCurDpiLevel[0], def->nCurDpiLevel[1]);
  // The LOD value is logged only when the sensor has that setting.
  if (sensor.LOD) pfnLog("nCurLOD = %d", def->nCurLOD);
}

// ---- Service thread -----------------------------------------------------------------------

void ServiceThread(const ServiceThreadParam* param) {
  pfnLog("CDevJXMS_8948::ServiceThread start");
  HidSystem& hid = GetHidSystem();
  Clock& clock = GetClock();
  // The stop flag is checked once per turn, with a 20 ms pause between reads.
  while (!*param->pStop) {
    clock.Sleep(20);
    const HidHandle notify = param->phNotify->load();
    // The handle is loaded through the atomic pointer each turn; while no notify interface is open
    // the thread polls every 100 ms.
    if (!notify) {
      clock.Sleep(100);
      continue;
    }
    // Byte 0 is the report ID and the rest is zeroed; the 8-byte read fits the 10-byte buffer.
    uint8_t buffer[10] = {param->reportId};
    uint32_t bytesRead = 0;
    // Only the two completed results go on to the post; a stop, a failed wait or a failed read
    // goes back to the stop-flag check.
    switch (hid.ReadReport(notify, buffer, param->readLength, param->readEvent, param->stopEvent, &bytesRead)) {
      case HidReadResult::kCompletedAtOnce:
        pfnLog("2 Buffer= %x %x %x %x, NumberOfBytesRead=%d", buffer[1], buffer[2], buffer[3], buffer[4],
               static_cast<int>(bytesRead));
        break;
      case HidReadResult::kCompleted:
        pfnLog("Buffer= %x %x %x %x, NumberOfBytesRead=%d", buffer[1], buffer[2], buffer[3], buffer[4],
               static_cast<int>(bytesRead));
        break;
      case HidReadResult::kStopped: pfnLog("hObject[1] is signal"); continue;
      case HidReadResult::kWaitFailed: pfnLog("GetLastError=%d\n", static_cast<int>(hid.LastError())); continue;
      case HidReadResult::kFailed: continue;
    }
    Ui& ui = GetUi();
    // Reports are dropped while the owner is not a window.
    if (ui.IsWindowHandle(param->owner)) {
      // Example: bytes 1 to 4 of 01 02 03 04 give 0x04030201; byte 4 is widened before its 24-bit
      // shift so values of 0x80 or more are not shifted as int.
      const uintptr_t wParam =
          buffer[1] | (buffer[2] << 8) | (buffer[3] << 16) | (static_cast<uintptr_t>(buffer[4]) << 24);
      ui.PostWindowMessage(param->owner, kMsgJxNotify, wParam, 0);
    }
  }
  pfnLog("CDevJXMS_8948 Thread exit!\n");
}

int CDevJXMS_8948::AttachWnd(WindowHandle owner) {
  // Only the first call does anything; later calls keep the first owner. Every path returns 1,
  // even without events or a thread.
  if (m_hOwner || m_thread.joinable()) return 1;
  m_hOwner = owner;
  HidSystem& hid = GetHidSystem();
  m_hReadEvent = hid.MakeEvent();
  m_hStopEvent = hid.MakeEvent();
  m_nStop = 0;
  // The thread gets a pointer to m_param, which points into this object, so the object must
  // outlive the thread; the destructor joins it.
  m_param = {&m_usb.m_hNotify, 7, 8, owner, m_hReadEvent, m_hStopEvent, &m_nStop};
  // Without a stop event the thread could not be woken to end.
  if (!m_hReadEvent || !m_hStopEvent) {
    pfnLog("CDevJXMS_8948::AttachWnd: no events, err=%d", static_cast<int>(hid.LastError()));
    return 1;
  }
  // A thread that cannot start throws std::system_error; it is logged, no thread runs, and
  // m_hOwner stays set, so later calls do not retry.
  try {
    m_thread = std::thread(ServiceThread, &m_param);
  } catch (const std::system_error& e) {
    pfnLog("CDevJXMS_8948::AttachWnd: %s", e.what());
  }
  return 1;
}

void CDevJXMS_8948::JoinServiceThread() {
  if (!m_thread.joinable()) return;
  // The flag is set before the event is signalled so the woken thread sees it and leaves its loop.
  m_nStop = 1;
  GetHidSystem().SignalEvent(m_hStopEvent);
  m_thread.join();
}

int CDevJXMS_8948::StopDev() {
  HidSystem& hid = GetHidSystem();
  // The flag is set even when no thread runs, so one started later would end at once.
  m_nStop = 1;
  if (m_hStopEvent) {
    hid.SignalEvent(m_hStopEvent);
    GetClock().Sleep(kStopWaitMs);
  }
  // The events are closed only once the thread no longer waits on them.
  JoinServiceThread();
  // Each event is zeroed after closing so no later call passes a closed event.
  hid.CloseEvent(m_hStopEvent);
  m_hStopEvent = 0;
  hid.CloseEvent(m_hReadEvent);
  m_hReadEvent = 0;
  return 1;
}

// ---- Defaults -----------------------------------------------------------------------------

void CDevJXMS_8948::LoadDefault(DeviceProfile* block) {
  DeviceDefinition* def = m_pDefinition;
  // Without a definition or caps the block is left as it was.
  if (!block || !def || !def->pCaps) return;
  const MouseCaps& caps = def->pCaps->mouse;
  ClearModeSettings(block);
  block->nCurMode = 0;
  // A sensor the definition does not list leaves every DPI level disabled and the fix-line and LOD
  // values untouched.
  const SensorCfg* sensor = FindSensorCfg(def, def->nCurSensor);

  for (int m = 0; m < kJxModeCount; ++m) {
    ModeSettings& mode = block->modes[m];
    // The definition holds kMouseButtons key entries per mode, one run after another.
    std::copy_n(caps.keys + m * kMouseButtons, kMouseButtons, mode.keys);

    // At most eight DPI levels get defaults, matching the eight that DecodeJxDpiLevel reads.
    const int dm = sensor ? std::clamp(sensor->DM, 0, 8) : 0;
    // Example: DpiUILevels 0 and a sensor with DM 6 give six levels shown.
    mode.nDpiLevelNum = std::clamp(caps.DpiUILevels ? caps.DpiUILevels : (sensor ? sensor->DM : 0), 0, kDpiLevelCount);
    mode.bDpiXYSeparate = 0;
    // Every level starts disabled; the first dm are then set from the sensor and enabled.
    for (DpiLevel& level : mode.dpi) level.bDisabled = 1;
    for (int k = 0; k < dm; ++k) mode.dpi[k] = {sensor->DPI[k], sensor->DPI[k], sensor->DC[k], 0};

    mode.nCurEffect = caps.DefEffect;
    const int effectNum = std::clamp(caps.EffectNum, 0, kEffectSlots);
    for (int i = 0; i < effectNum; ++i) {
      const LedEffectDef& d = caps.effects[i];
      LedEffect& e = mode.effects[i];
      e.nSpeed = LevelIndex(d.defSpeed, caps.SpeedNum);
      e.nLight = LevelIndex(d.defLight, caps.LightNum);
      e.nOptionA = OptionValue(d.optionA);
      e.nOptionB = OptionValue(d.optionB);
      // The record holds ten colours.
      e.nColorNum = std::clamp(d.colorCount, 0, kLedColorCount);
      // Example: 3 colours give the mask 0b111, marking colours 0 to 2 as used.
      e.dwColorMask = (1u << e.nColorNum) - 1;
      std::copy(std::begin(d.colors), std::end(d.colors), e.clrColors);
    }

    // Only the first two modes have report rates in the definition; the third gets 0.
    mode.nReportRate = m == 0 ? caps.DR : m == 1 ? caps.DR_2 : 0;
    mode.nFixLine = sensor ? sensor->FixLine : 0;
    mode.pointer = {3, 550, 10, caps.Enhance, 0};
  }
  if (sensor) def->nCurLOD = sensor->LOD;
  def->nCurDebounce = caps.Debounce;
}

// ---- Apply --------------------------------------------------------------------------------

// Reads of a settings block before the apply takes it as garbled.
constexpr int kJxBlockReads = 3;

bool CDevJXMS_8948::RewriteBlock(int blockIndex, size_t length, const ModeSettings& mode) {
  const bool go = ApplySession::GoOnAfterFailure();
  Clock& clock = GetClock();
  // The block goes back with every byte the program does not touch: one that came back
  // garbled would overwrite the mouse's DPI and buttons with junk. A block the search read names
  // the sensor it found; the receiver's second block need not, so it must read the same twice.
  // Read again; give up rather than write what the mouse did not hold.
  const bool sensorKnown = !IsJX24G(m_pDefinition) || blockIndex == 0;
  uint8_t buffer[kJxReadBufferSize] = {};
  std::vector<std::array<uint8_t, kJxBlockSize>> earlier;
  // Example without a known sensor: reads A, B, B stop at the third, which matches an earlier
  // read; three reads that all differ give up.
  for (int attempt = 1;; ++attempt) {
    std::fill(std::begin(buffer), std::end(buffer), 0);
    if (!m_usb.GetProfile(blockIndex, buffer)) {
      pfnLog("Get general data error, err=0x%x", m_usb.m_dwLastError);
      // Returning `go` lets the apply skip this block and go on when GoWithNoDev is set, and end
      // it otherwise.
      return go;
    }
    std::array<uint8_t, kJxBlockSize> read;
    std::copy(buffer, buffer + kJxBlockSize, read.begin());
    const bool whole = sensorKnown ? JxSensorIdFromCode(JxSensorCode(buffer)) == m_pDefinition->nCurSensor
                                   : std::find(earlier.begin(), earlier.end(), read) != earlier.end();
    if (whole) break;
    if (attempt == kJxBlockReads) {
      if (sensorKnown)
        pfnLog("Get general data error: sensor 0x%x in the block, 0x%x found", JxSensorIdFromCode(JxSensorCode(buffer)),
               m_pDefinition->nCurSensor);
      else
        pfnLog("Get general data error: block %d read differently %d times", blockIndex, kJxBlockReads);
      return go;
    }
    earlier.push_back(read);
  }
  pfnLog("General(Load):-------------");
  LogHexDump(buffer, length, 10, nullptr);
  // Variant 4 has no encoder: its block goes back as it came.
  EncodeJxLighting(m_pDefinition->JxVariant(), buffer, m_pDefinition->pCaps->mouse, mode);
  pfnLog("General(Save):-------------");
  LogHexDump(buffer, length, 10, nullptr);
  clock.Sleep(kWriteWaitMs);
  // Only the first `length` bytes go back to the mouse.
  if (!m_usb.SetProfile(blockIndex, std::span<const uint8_t>(buffer, length))) {
    pfnLog("SetProfile, err=0x%x", m_usb.m_dwLastError);
    if (!go) return false;
  }
  clock.Sleep(kWriteWaitMs);
  return true;
}

int CDevJXMS_8948::LightingModeIndex(const DeviceProfile&) {
  if (!m_pDefinition || IsJX24G(m_pDefinition)) return 0;
  // The mode found by the search, kept within the modes the block commands address.
  return std::clamp(m_pDefinition->nCurMode, 0, kJxModeCount - 1);
}

int CDevJXMS_8948::ApplySetting(Profile* profile, WindowHandle progress, unsigned, uint32_t flags) {
  if (IsJX24G(m_pDefinition)) return Apply_JX24G(profile, progress, flags);
  return ApplyWired(profile, progress, flags);
}

int CDevJXMS_8948::ApplyWired(Profile* profile, WindowHandle progress, uint32_t flags) {
  const DeviceDefinition* def = m_pDefinition;
  ApplySession apply(*this, def, {"Apply_M_STD_8948_1", false}, profile, progress, flags);
  if (!apply.block() || !def->pCaps) return 0;
  const MouseCaps& caps = def->pCaps->mouse;
  const bool go = ApplySession::GoOnAfterFailure();
  // The current mode is the one the search read; the apply does not ask the mouse again.
  const int curMode = def->nCurMode;

  // The settings-block commands address three modes.
  const int modes = std::min(caps.MDNUM, kJxModeCount);
  for (int i = 0; i < modes; ++i) {
    // Without a reset only the current mode's block is rewritten; for example MDNUM 3 and mode 1
    // write block 1 alone.
    if (!apply.reset() && i != curMode) continue;
    pfnLog("Writing Mode %x -----------", i + 1);
    if (apply.lighting() && !RewriteBlock(i, kJxWiredWriteLength, apply.block()->modes[i])) return 0;
  }

  // Example: ApplyMode unset, one mode and no reset give no SetMode; ApplyMode 0 never switches.
  const bool switchMode = caps.ApplyMode != kApplyModeUnset ? caps.ApplyMode != 0 : apply.reset() || caps.MDNUM > 1;
  if (switchMode) {
    pfnLog("SetMode nCurMd=0x%x", curMode);
    if (!m_usb.SetMode(curMode)) {
      pfnLog("SetMode, err=0x%x", m_usb.m_dwLastError);
      if (!go) return 0;
    }
  }
  return 1;
}

}  // namespace vundro
