#include "devices/jx/dev_jx.h"

#include "app/log.h"
#include "catalogue/definition.h"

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
