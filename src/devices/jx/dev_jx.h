#pragma once
// The JX family drivers: the wired and 2.4 GHz mice (CDevJXMS_8948) and the keyboard
// (CDevJXKB_816). Both embed a CUSBDriverJX and share the fields of CDevJXBase.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "devices/hid_access.h"
#include "devices/hid_dev.h"
#include "devices/jx/usb_driver_jx.h"

namespace vundro {

struct ModeSettings;
struct SensorCfg;

// What the thread reading the notify interface works with.
struct ServiceThreadParam {
  std::atomic<HidHandle>* phNotify = nullptr;
  uint8_t reportId = 7;
  uint32_t readLength = 8;
  WindowHandle owner = 0;
  HidEvent readEvent = 0;
  HidEvent stopEvent = 0;
  std::atomic<int>* pStop = nullptr;
};

class CDevJXBase : public CHidDev {
 public:
  explicit CDevJXBase(DeviceDefinition* definition);
  ~CDevJXBase() override;
  void CloseDev() override;

  HidEvent m_hReadEvent = 0;  // overlapped reads of the notify interface
  HidEvent m_hStopEvent = 0;
  std::atomic<int> m_nStop{0};
  ServiceThreadParam m_param;
  DeviceDefinition* m_pDefinition = nullptr;
  CUSBDriverJX m_usb;
  std::atomic<int> m_bCounting{0};  // 1 while FindDev only counts devices
  uint32_t m_nExpectedDevCode = 0;  // the definition's DevCode (2.4 GHz variant)
};

// What the mouse drivers read a settings block into.
constexpr size_t kJxReadBufferSize = 1024;

// The 2.4 GHz mouse answers on these IDs, over its cable or through its receiver.
constexpr uint16_t kJx24gVid = 0x258A;
constexpr uint16_t kJx24gWiredPid = 0x002E;     // settings block 0
constexpr uint16_t kJx24gReceiverPid = 0x002F;  // settings block 1; the link is tested before writing

// Forgets when the 2.4 GHz mice's link was last found up, so the next apply tests it.
void ResetJx24gOnlineCheck();

// Window message the service thread posts with the notify report's bytes 1 to 4.
constexpr unsigned kMsgJxNotify = 2027;

class CDevJXMS_8948 : public CDevJXBase {
 public:
  explicit CDevJXMS_8948(DeviceDefinition* definition) : CDevJXBase(definition) {}
  ~CDevJXMS_8948() override;
  int FindDev(int reserved1 = 0, int reserved2 = 0) override;
  // Starts the service thread on the first call.
  int AttachWnd(WindowHandle owner) override;
  // Stops the service thread; it has ended when this returns.
  int StopDev() override;
  HidHandle GetDevHandle() override { return m_usb.m_hCmd; }
  void LoadDefault(DeviceProfile* block) override;
  int ApplySetting(Profile* profile, WindowHandle progress, unsigned progressMessage, uint32_t flags) override;
  // The wired mouse writes the lighting of the hardware mode it reports; the 2.4 GHz mouse always
  // that of the first.
  int LightingModeIndex(const DeviceProfile& block) override;

  uint16_t m_wMatchedPid = 0;  // 2.4 GHz variant: the product ID that was found

 protected:
  // The 2.4 GHz mouse (variant 5) has its own search and apply.
  int FindDevJX24G();
  int Apply_JX24G(Profile* profile, WindowHandle progress, uint32_t flags);

  // Steps both searches share.
  // Reads the debounce time into the definition when the mouse has the setting.
  void ReadDebounce();
  // Checks the sensor a settings block reports against the definition: 1 with *sensor set,
  // else the result FindDev gives (0 not supported, -1 unusable), the handles closed.
  int CheckSensor(const uint8_t* block, const SensorCfg** sensor);
  void LogCurrentLevels(const SensorCfg& sensor);
  // Opens the command, data and notify interfaces whose path has `path`, the first two as the
  // analysers accept them.
  void OpenInterfaces(const std::string& path, HidAnalyser command, HidAnalyser data);
  // Logs the three handles; when one is missing closes them all and returns false.
  bool LogAndCheckHandles();
  // The search's common reads: the debounce time, then settings block 0 with its sensor check
  // and mode 0's current DPI level. 1 with *sensor set, else the result FindDev gives (the
  // handles closed).
  int ReadDeviceState(uint8_t (&buffer)[kJxReadBufferSize], const SensorCfg** sensor);
  // Reads settings block `blockIndex`, writes the lighting of `mode` into it and writes its first
  // `length` bytes back. False when a step failed and the apply is to end (GoWithNoDev not set);
  // with GoWithNoDev a block that cannot be read (or not read whole) is left alone.
  bool RewriteBlock(int blockIndex, size_t length, const ModeSettings& mode);

 private:
  int FindWired();
  int ApplyWired(Profile* profile, WindowHandle progress, uint32_t flags);
  // Reads mode `modeIndex`'s current DPI level from its settings block into nCurDpiLevel.
  void ReadDpiLevel(const uint8_t* block, const SensorCfg& sensor, int modeIndex);
  // Ends the service thread, if it runs, and waits for it.
  void JoinServiceThread();

  std::thread m_thread;
};

// Reads the notify reports of a JX mouse until the stop flag is set, posting each to the owner.
void ServiceThread(const ServiceThreadParam* param);

class CDevJXKB_816 : public CDevJXBase {
 public:
  explicit CDevJXKB_816(DeviceDefinition* definition) : CDevJXBase(definition) {}
  // FindDev and GetDevHandle stay the base ones: the keyboard is taken as present and opens
  // nothing, so the apply thread passes it by unless GoWithNoDev is set.
  int AttachWnd(WindowHandle owner) override;
  int StopDev() override;
  // Mode 0 gets the definition's key table (with its Fn layer) and lighting; modes 1 to 4 stay empty.
  void LoadDefault(DeviceProfile* block) override;
  // Sends nothing: 1 when the profile has the keyboard's block.
  int ApplySetting(Profile* profile, WindowHandle progress, unsigned progressMessage, uint32_t flags) override;
};

// Analysers of the JX interfaces (FindHidInterface).
int Analyze1(HidHandle handle, int inputLength, int outputLength, int featureLength, CHidDev* driver);
int Analyze2(HidHandle handle, int inputLength, int outputLength, int featureLength, CHidDev* driver);
int AnalyzeNotify(HidHandle handle, int inputLength, int outputLength, int featureLength, CHidDev* driver);
// The 2.4 GHz mouse's command interface: feature length 8 and the device code the driver expects.
int Aly1_JX24G(HidHandle handle, int inputLength, int outputLength, int featureLength, CHidDev* driver);
int Aly2_JX24G(HidHandle handle, int inputLength, int outputLength, int featureLength, CHidDev* driver);

}  // namespace vundro
