// The 2.4 GHz JX mouse (variant 5): its own search and apply on the CDevJXMS_8948 class. It is
// found by two fixed product IDs, over its cable or through its receiver, whatever the
// definition's PID says; the definition's device code tells the model.
#include <atomic>

#include "base/log.h"
#include "catalogue/definition.h"
#include "catalogue/profile.h"
#include "devices/apply_steps.h"
#include "devices/hid_access.h"
#include "devices/jx/dev_jx.h"
#include "devices/jx/jx_settings_block.h"
#include "platform/clock.h"

namespace vundro {
namespace {

constexpr int kJx24gCommandLength = 8;
constexpr uint64_t kOnlineCheckIntervalMs = 10000;
constexpr const char* kOfflineText = "The mouse is now offline, please move or power on the mouse.";

// When the link was last found up, for every 2.4 GHz mouse of the program; kNever until then,
// so the first apply always checks, however early it comes.
constexpr uint64_t kNever = UINT64_MAX;
std::atomic<uint64_t> gLastOnlineCheckMs{kNever};

bool OnlineCheckDue(uint64_t nowMs) {
  const uint64_t last = gLastOnlineCheckMs.load();
  return last == kNever || nowMs < last || nowMs - last >= kOnlineCheckIntervalMs;
}

}  // namespace

void ResetJx24gOnlineCheck() { gLastOnlineCheckMs = kNever; }

int Aly1_JX24G(HidHandle handle, int, int, int featureLength, CHidDev* driver) {
  pfnLog("Aly1_JX24G: nCfgSize=%d, FeatureSize=%d", kJx24gCommandLength, featureLength);
  if (featureLength != kJx24gCommandLength) return 0;
  auto* jx = dynamic_cast<CDevJXBase*>(driver);
  // Without a driver there is no device code to check.
  if (!jx || jx->m_bCounting || jx->m_nExpectedDevCode == 0) return 1;
  uint32_t code = 0;
  if (!jx->m_usb.GetPsd(handle, &code)) {
    pfnLog("GetPsd Err, nPortSize=%d", kJx24gCommandLength);
    return 0;
  }
  return code == jx->m_nExpectedDevCode;
}

int CDevJXMS_8948::FindDevJX24G() {
  DeviceDefinition* def = m_pDefinition;
  if (!def || !def->pCaps) return 0;
  m_nExpectedDevCode = def->DevCodeValue();
  m_usb.m_nDevFlag = def->DevFlag;
  m_bCounting = 0;
  m_wMatchedPid = 0;

  for (const uint16_t pid : {kJx24gWiredPid, kJx24gReceiverPid}) {
    CloseDev();
    const std::string path = MakeVidPidText(kJx24gVid, pid);
    pfnLog("CDevJX24G  FindDev: looking for %s", path.c_str());
    OpenInterfaces(path, Aly1_JX24G, Aly2_JX24G);
    if (m_usb.m_hCmd && m_usb.m_hData) {
      m_wMatchedPid = pid;
      break;
    }
  }
  if (!LogAndCheckHandles()) {
    m_wMatchedPid = 0;
    return 0;
  }

  // The receiver holds the mouse's settings in its second block.
  def->nCurMode = m_wMatchedPid == kJx24gReceiverPid ? 1 : 0;
  pfnLog("FindDev: GetMode= %d", def->nCurMode);
  // Block 0 also through the receiver: it tells the sensor and the current level.
  uint8_t buffer[kJxReadBufferSize];
  const SensorCfg* sensor = nullptr;
  if (const int result = ReadDeviceState(buffer, &sensor); result != 1) return result;
  LogCurrentLevels(*sensor);
  return 1;
}

int CDevJXMS_8948::Apply_JX24G(Profile* profile, WindowHandle progress, uint32_t flags) {
  const DeviceDefinition* def = m_pDefinition;
  ApplySession apply(*this, def, {"Apply_JX24G", false}, profile, progress, flags);
  if (!apply.block() || !def->pCaps) return 0;
  const bool go = ApplySession::GoOnAfterFailure();
  const bool receiver = m_wMatchedPid == kJx24gReceiverPid;

  // Through the receiver the mouse itself may be switched off: its link is tested first.
  if (receiver) {
    const uint64_t now = GetClock().NowMs();
    if (OnlineCheckDue(now)) {
      int online = 0;
      if (!m_usb.IsDeviceOnline(&online)) {
        pfnLog("IsDeviceOnline, err=0x%x", m_usb.m_dwLastError);
        if (!go) return 0;
      } else if (!online) {
        ShowApplyMessage(kOfflineText, "", kMbOk | kMbIconWarning);
        return 0;
      } else {
        gLastOnlineCheckMs = now;
      }
    }
  }

  const int blockIndex = receiver ? 1 : 0;
  pfnLog("Writing Mode %x -----------", blockIndex + 1);
  // The mouse has one lighting, always the first mode's, whatever mode is current.
  if (apply.lighting() && !RewriteBlock(blockIndex, kJx24gWriteLength, apply.block()->modes[0])) return 0;
  return 1;
}

}  // namespace vundro
