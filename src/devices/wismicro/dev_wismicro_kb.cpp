/*
 * Drives Wismicro keyboards by building one 32-byte lighting report and writing it to the command
 * handle. FindDev picks the interface through AnalyzeWismicroKB and opens it only when exactly one
 * matches. ApplySetting reads the current mode's selected effect, maps speed and brightness
 * through the caps' hardware tables and option A through WismicroDirection, then sends everything
 * with SetLight. LoadDefault fills the LED defaults and turns on the side light of mode 0.
 */
#include "devices/wismicro/dev_wismicro_kb.h"

#include <algorithm>

#include "base/log.h"
#include "catalogue/definition.h"
#include "catalogue/profile.h"
#include "devices/apply_steps.h"
#include "devices/hid_access.h"
#include "devices/led_defaults.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace vundro {

// Layout: bytes 0 to 5 header, 6 effect, 7 speed, 8 brightness, 9 direction, 16 to 18 colour with
// the low byte first; the rest stay zero. For colour 0x00AABBCC, byte 16 is 0xCC, 17 is 0xBB and
// 18 is 0xAA.
std::array<uint8_t, kWismicroReportSize> MakeWismicroLightReport(uint8_t effectId, uint32_t colour, uint8_t speed,
                                                                 uint8_t brightness, uint8_t direction) {
  std::array<uint8_t, kWismicroReportSize> report{};
  std::copy(kWismicroLightHeader.begin(), kWismicroLightHeader.end(), report.begin());
  report[6] = effectId;
  report[7] = speed;
  report[8] = brightness;
  report[9] = direction;
  if (effectId == kWismicroSingleColourEffect) {
    report[12] = 0xFF;
    report[19] = 1;
  }
  report[16] = static_cast<uint8_t>(colour);
  report[17] = static_cast<uint8_t>(colour >> 8);
  report[18] = static_cast<uint8_t>(colour >> 16);
  return report;
}

uint8_t WismicroDirection(int32_t optionA) {
  switch (optionA) {
    case 1: return 3;
    case 2: return 2;
    case 3: return 1;
    default: return 0;
  }
}

CDevWismicroKB::CDevWismicroKB(DeviceDefinition* definition) : CDevKeyboardBase(definition) {
  if (definition) CopyToFixed(m_szName, 30, definition->Name);
}

int CDevWismicroKB::SetLight(uint8_t effectId, uint32_t colour, uint8_t speed, uint8_t brightness, uint8_t direction) {
  const auto report = MakeWismicroLightReport(effectId, colour, speed, brightness, direction);
  // The dump is logged even when there is no handle to write to.
  LogHexDump(report.data(), report.size(), 0, "SetLight:");
  if (!m_hCmd) return 0;
  HidSystem& hid = GetHidSystem();
  if (hid.Write(m_hCmd, report.data(), report.size())) return 1;
  pfnLog("SetLight: err=%d", static_cast<int>(hid.LastError()));
  return 0;
}

int CDevWismicroKB::FindDev(int, int) {
  if (!m_pDefinition || !m_pDefinition->pCaps) return 0;
  m_nDevCode = m_pDefinition->DevCodeValue();
  const std::string path = MakeVidPidText(m_pDefinition->VID, m_pDefinition->PID);
  pfnLog("CDevWismicroKB  FindDev: looking for %s", path.c_str());
  unsigned count = 0;
  // This first pass only counts matching interfaces without opening any (access 0); no match or
  // several matches return that count unchanged.
  FindHidInterface(this, &count, path.c_str(), 1, 0, AnalyzeWismicroKB, 0, 0, 0);
  if (count != 1) return static_cast<int>(count);
  // Drops any earlier handle before the read-write open, so a repeated FindDev does not leave the
  // old handle open.
  CloseDev();
  m_hCmd = FindHidInterface(this, nullptr, path.c_str(), 1, 0, AnalyzeWismicroKB, 0, kHidAccessReadWrite, 0);
  pfnLog("m_hCmd=0x%x, m_hNotify=0x%x", static_cast<unsigned>(m_hCmd), static_cast<unsigned>(m_hNotify));
  if (m_hCmd) return 1;
  CloseDev();
  return 0;
}

void CDevWismicroKB::LoadDefault(DeviceProfile* block) {
  if (!m_pDefinition || !m_pDefinition->pCaps) return ClearModeSettings(block);
  const KeyboardCaps& caps = m_pDefinition->pCaps->keyboard;
  LoadLedDefaults(block, caps.DefEffect, caps.EffectNum, caps.effects, {});
  block->modes[0].bSideLight = 1;
}

int CDevWismicroKB::ApplySetting(Profile* profile, WindowHandle progress, unsigned, uint32_t flags) {
  ApplySession apply(*this, m_pDefinition, {"CDevWismicroKB::ApplySetting"}, profile, progress, flags);
  const ModeSettings* mode = CurrentModeSettings(apply.block());
  if (!mode || !m_pDefinition->pCaps) return 0;
  // An apply without the lighting step counts as success and writes nothing.
  if (!apply.lighting()) return 1;

  const int32_t c = mode->nCurEffect;
  // An effect position outside the table has no effect ID to send.
  if (c < 0 || c >= kEffectSlots) {
    pfnLog("CDevWismicroKB: no effect %d", c);
    return 0;
  }
  const KeyboardCaps& caps = m_pDefinition->pCaps->keyboard;
  const LedEffect& record = mode->effects[c];
  const uint8_t speed = LevelAt(caps.SpeedHW, sizeof caps.SpeedHW, record.nSpeed);
  const uint8_t light = LevelAt(caps.LightHW, sizeof caps.LightHW, record.nLight);
  // A failed write returns 0 unless GoOnAfterFailure allows going on, in which case the pause
  // still runs and 1 is returned.
  if (!SetLight(static_cast<uint8_t>(caps.effects[c].effectCode), record.clrColors[0], speed, light,
                WismicroDirection(record.nOptionA)) &&
      !ApplySession::GoOnAfterFailure())
    return 0;
  GetClock().Sleep(15);
  return 1;
}

int AnalyzeWismicroKB(HidHandle handle, int inputLength, int outputLength, int, CHidDev* driver) {
  // The feature length plays no part in the match.
  if (inputLength != 32 || outputLength != 32) return 0;
  const auto* self = dynamic_cast<CDevWismicroKB*>(driver);
  const std::optional<std::string> product = ReadProductString(handle, 60);
  if (!self || !product) return 0;
  // Case-insensitive containment, so extra text around the stored Name in the product string still
  // matches.
  return ContainsNoCase(*product, FixedToUtf8(self->m_szName, 30));
}

}  // namespace vundro
