#include "devices/jx/dev_jx.h"

#include <cstring>

#include "base/log.h"
#include "catalogue/definition.h"
#include "catalogue/profile.h"
#include "devices/apply_steps.h"
#include "devices/led_defaults.h"

namespace vundro {

CDevJXBase::CDevJXBase(DeviceDefinition* definition) : m_pDefinition(definition) {
  m_nCmdDelay = 30;
  // The report shapes follow the variant also for an apply without a device found first.
  if (definition) m_usb.m_nDevFlag = definition->DevFlag;
}

CDevJXBase::~CDevJXBase() {
  m_usb.Close();
  // Events a driver destroyed without StopDev made.
  GetHidSystem().CloseEvent(m_hReadEvent);
  GetHidSystem().CloseEvent(m_hStopEvent);
}

void CDevJXBase::CloseDev() { m_usb.Close(); }

int CDevJXKB_816::AttachWnd(WindowHandle owner) {
  HidSystem& hid = GetHidSystem();
  // Every call makes the events anew; the ones of an earlier call are not left behind.
  hid.CloseEvent(m_hReadEvent);
  hid.CloseEvent(m_hStopEvent);
  m_hOwner = owner;
  m_hReadEvent = hid.MakeEvent();
  m_hStopEvent = hid.MakeEvent();
  m_nStop = 0;
  m_param = {&m_usb.m_hNotify, 7, 8, owner, m_hReadEvent, m_hStopEvent, &m_nStop};
  return 1;
}

int CDevJXKB_816::StopDev() {
  StopDriverEvents(m_nStop, m_hStopEvent, m_hReadEvent, 400);
  return 1;
}

void CDevJXKB_816::LoadDefault(DeviceProfile* block) {
  if (!block) return;
  const DeviceDefinition* def = m_pDefinition;
  if (!def || !def->pCaps) {
    ClearModeSettings(block);
  } else {
    const KeyboardCaps& caps = def->pCaps->keyboard;
    // The definition's levels and options are taken as they stand: 0x80 stays 0x80.
    constexpr auto kAsIs = static_cast<int32_t>(kLevelHighest);
    LoadLedDefaults(block, caps.DefEffect, caps.EffectNum, caps.effects, {kAsIs, kAsIs, kAsIs, kAsIs});
    static_assert(sizeof caps.keys == 6864 && sizeof caps.keys == sizeof block->modes[0].keys);
    std::memcpy(block->modes[0].keys, caps.keys, sizeof caps.keys);
  }
  block->nCurMode = 0;
}

int CDevJXKB_816::ApplySetting(Profile* profile, WindowHandle progress, unsigned, uint32_t flags) {
  const ApplySession apply(*this, m_pDefinition, {"Apply_JX816", false}, profile, progress, flags);
  return apply.block() ? 1 : 0;
}

int Analyze1(HidHandle, int, int, int featureLength, CHidDev*) {
  pfnLog("Analyze1: nCfgSize=%d, FeatureSize=%d", 6, featureLength);
  return featureLength == 6;
}

int Analyze2(HidHandle, int, int, int featureLength, CHidDev*) {
  pfnLog("Analyze2: nCfgSize=%d, FeatureSize=%d", 520, featureLength);
  return featureLength == 520;
}

int AnalyzeNotify(HidHandle, int inputLength, int, int, CHidDev*) { return inputLength == 8; }

int Aly2_JX24G(HidHandle, int, int, int featureLength, CHidDev*) {
  pfnLog("Aly2_JX24G: nCfgSize=%d, FeatureSize=%d", 520, featureLength);
  return featureLength == 520;
}

}  // namespace vundro
