/*
 * Drives the MS2 mice through one vendor-page interface. Every command is a 64-byte feature report
 * built by MakeMS2Report and sent once, with no retry, by Send. FindDev counts matching interfaces
 * first, then opens one read-write and initialises it only when exactly one matches. ApplySetting
 * writes only lighting. Effects 1 to 4 go out as one effect number. Any other effect sends effect
 * 0, then one zone report per entry of the model's zone table.
 */
#include "devices/ms2/dev_ms2.h"

#include "base/log.h"
#include "catalogue/definition.h"
#include "catalogue/profile.h"
#include "devices/apply_steps.h"
#include "devices/hid_access.h"
#include "devices/led_defaults.h"
#include "platform/clock.h"

namespace vundro {

namespace {

constexpr uint16_t kMS2UsagePage = 0xFF18;
// Effects 5 to 7 are drawn through the zones: one colour everywhere, animated, dark.
constexpr int32_t kEffectOneColour = 5;
constexpr int32_t kEffectAnimated = 6;
constexpr int32_t kEffectOff = 7;
// Pauses after the effect report and after every zone report.
constexpr uint32_t kAfterEffectMs = 30;
constexpr uint32_t kAfterZoneMs = 40;

}  // namespace

uint8_t MS2CheckByte(const uint8_t* report) {
  uint8_t check = 0;
  // Byte 0 (the report ID) and byte 63 (where the check goes) are left out, so the check covers
  // the command and its data.
  for (size_t i = 1; i < kMS2ReportSize - 1; ++i) check ^= report[i];
  return check;
}

std::array<uint8_t, kMS2ReportSize> MakeMS2Report(uint8_t command, std::initializer_list<uint8_t> bytes) {
  std::array<uint8_t, kMS2ReportSize> report{};
  report[0] = kMS2ReportId;
  report[1] = command;
  size_t i = 2;
  // The bytes are not bounds-checked; the callers here pass at most five, which land in bytes 2 to
  // 6.
  for (uint8_t b : bytes) report[i++] = b;
  // The check byte is computed last, once every other byte is in place.
  report[kMS2ReportSize - 1] = MS2CheckByte(report.data());
  return report;
}

// Negative values, 0, and 5 and above give 0, which ApplySetting follows with zone writes.
int MS2EffectNumber(int32_t effect) { return effect >= 1 && effect <= 4 ? effect : 0; }

std::vector<uint8_t> MS2ZoneTable(const std::string& name) {
  // QRNM2207 lists ten zones but leaves out 5, which ApplySetting writes together with zone 4.
  // QRNM2206 leaves out 4.
  if (EqualsNoCaseUpTo(name, "QRNM2207", 30)) return {0, 1, 2, 3, 4, 6, 7, 8, 9, 10};
  if (EqualsNoCaseUpTo(name, "QRNM2206", 30)) return {0, 1, 2, 3, 5, 6, 7, 8};
  // Other models: their eight zones in order.
  return {0, 1, 2, 3, 4, 5, 6, 7};
}

int CDevMS2::Send(const std::array<uint8_t, kMS2ReportSize>& report, const char* errorFormat) {
  LogHexDump(report.data(), report.size(), 32, nullptr);
  HidSystem& hid = GetHidSystem();
  if (hid.SetFeature(m_hDevice, report.data(), report.size())) return 1;
  pfnLog(errorFormat, static_cast<int>(hid.LastError()));
  return 0;
}

int CDevMS2::InitDev() { return Send(MakeMS2Report(kMS2Initialise, {0x12, 0x12}), "InitDev: err=%d"); }

int CDevMS2::SetLED(int effect) {
  if (!m_hDevice) return 0;
  return Send(MakeMS2Report(kMS2SetEffect, {static_cast<uint8_t>(effect)}), "SetLED: err=%d");
}

int CDevMS2::SetCustom(uint32_t colour, int zoneMode, int zone) {
  if (!m_hDevice) return 0;
  const uint8_t mode = zoneMode == 1                    ? kMS2ZoneColour
                       : zoneMode == 0 || zoneMode == 2 ? kMS2ZoneAnimated
                                                        : kMS2ZoneOther;
  // Mode 0 sends black with the animated mode byte, which leaves the zone dark.
  if (zoneMode == 0) colour = 0;
  // The low byte is red, then green, then blue. For example, 0x00FF8040 sends red 0x40, green 0x80
  // and blue 0xFF.
  const auto red = static_cast<uint8_t>(colour), green = static_cast<uint8_t>(colour >> 8),
             blue = static_cast<uint8_t>(colour >> 16);
  return Send(MakeMS2Report(kMS2SetZone, {static_cast<uint8_t>(zone), mode, red, green, blue}), "SetCustom: err=%d");
}

int CDevMS2::FindDev(int, int) {
  if (!m_pDefinition || !m_pDefinition->pCaps) return 0;
  m_nDevCode = m_pDefinition->DevCodeValue();
  const std::string path = MakeVidPidText(m_pDefinition->VID, m_pDefinition->PID);
  pfnLog("CDevMS2  FindDev: looking for %s", path.c_str());
  unsigned count = 0;
  // This pass only counts matches and opens nothing. Zero or several matches return the count as
  // is.
  FindHidInterface(this, &count, path.c_str(), kMS2UsagePage, 1, AnalyzeMS2, 0, 0, 0);
  if (count != 1) return static_cast<int>(count);
  // Any earlier handle is closed before the single match is opened read-write.
  CloseDev();
  m_hDevice = FindHidInterface(this, nullptr, path.c_str(), kMS2UsagePage, 1, AnalyzeMS2, 0, kHidAccessReadWrite, 0);
  pfnLog("m_hDevice=0x%x", static_cast<unsigned>(m_hDevice));
  if (!m_hDevice) {
    CloseDev();
    return 0;
  }
  // The initialise result is not checked, so a found device returns 1 even if InitDev fails.
  InitDev();
  return 1;
}

void CDevMS2::LoadDefault(DeviceProfile* block) {
  if (!m_pDefinition || !m_pDefinition->pCaps) return ClearModeSettings(block);
  const MouseCaps& caps = m_pDefinition->pCaps->mouse;
  // An empty rule turns every highest-level default into 0.
  LoadLedDefaults(block, caps.DefEffect, caps.EffectNum, caps.effects, {});
}

int CDevMS2::ApplySetting(Profile* profile, WindowHandle progress, unsigned, uint32_t flags) {
  ApplySession apply(*this, m_pDefinition, {"CDevMS2::ApplySetting"}, profile, progress, flags);
  const ModeSettings* mode = CurrentModeSettings(apply.block());
  if (!mode) return 0;
  if (!apply.lighting()) return 1;
  Clock& clock = GetClock();

  const int32_t d = mode->nCurEffect;
  const int effectNumber = MS2EffectNumber(d);
  // A failed effect report ends the apply unless GoOnAfterFailure allows going on.
  if (!SetLED(effectNumber) && !ApplySession::GoOnAfterFailure()) return 0;
  clock.Sleep(kAfterEffectMs);
  // A built-in effect needs no zone writes.
  if (effectNumber != 0) return 1;

  // An effect index the mouse has no effect for (8 and above, or negative) makes the zones
  // dark, as effect 7 does, and reads no effect record.
  const bool known = d >= 0 && d <= kEffectOff;
  const LedEffect* record = known ? &mode->effects[d] : nullptr;
  const bool is2207 = EqualsNoCaseUpTo(m_pDefinition->Name, "QRNM2207", 30);
  const std::vector<uint8_t> zones = MS2ZoneTable(m_pDefinition->Name);
  for (size_t i = 0; i < zones.size(); ++i) {
    uint32_t colour = 0;
    int zoneMode = 0;
    if (record) {
      // Effects 5 to 7 use colour 0 in every zone. Effect 0 gives zone entry i colour i, and
      // entries past the tenth reuse colour 0. For example, effect 0 on QRNM2206 sends
      // clrColors[4] to zone 5.
      colour = d >= kEffectOneColour || i >= kLedColorCount ? record->clrColors[0] : record->clrColors[i];
      zoneMode = d == kEffectAnimated ? 2 : d == kEffectOff ? 0 : 1;
    }
    if (!SetCustom(colour, zoneMode, zones[i]) && !ApplySession::GoOnAfterFailure()) return 0;
    clock.Sleep(kAfterZoneMs);
    // Zone 5 of this model lights with the zone before it.
    if (is2207 && i == 4) {
      if (!SetCustom(colour, zoneMode, 5) && !ApplySession::GoOnAfterFailure()) return 0;
      clock.Sleep(kAfterZoneMs);
    }
  }
  return 1;
}

int AnalyzeMS2(HidHandle handle, int inputLength, int, int featureLength, CHidDev* driver) {
  // An interface without 16-byte input and 64-byte feature reports is rejected before any string
  // is read.
  if (inputLength != 16 || featureLength != 64) return 0;
  const auto* self = dynamic_cast<CDevMS2*>(driver);
  if (!self || !self->m_pDefinition || self->m_pDefinition->USBString.empty()) return 1;
  // 30 characters, as many as USBString can hold.
  const std::optional<std::string> product = ReadProductString(handle, 60);
  // A product string that cannot be read accepts the interface.
  return !product || EqualsNoCaseUpTo(*product, self->m_pDefinition->USBString, 30);
}

}  // namespace vundro
