#pragma once
// The LED fan controller: 65-byte output reports, one parameter each, and a keep-alive report.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "devices/handle_dev.h"
#include "platform/clock.h"

namespace vundro {

// SetParam types.
enum FanParam : int {
  kFanMode = 1,
  kFanLight = 2,
  kFanSpeed = 4,
  kFanColor = 8,
  kFanEnable = 16,
  kFanKeepAlive = 32,
};

constexpr size_t kFanReportSize = 65;
constexpr uint32_t kFanKeepAliveMs = 4500;

// The report of one parameter; colour takes a COLORREF.
void BuildFanReport(int value, int type, uint8_t (&report)[kFanReportSize]);

class CDevFan : public CDevHandleBase {
 public:
  // Starts the keep-alive thread when GoWithNoDev is set; otherwise the first device found does.
  explicit CDevFan(DeviceDefinition* definition);
  // Ends the keep-alive thread at once.
  ~CDevFan() override;

  int FindDev(int reserved1 = 0, int reserved2 = 0) override;
  HidHandle GetDevHandle() override;
  void CloseDev() override;
  void LoadDefault(DeviceProfile* block) override;
  int ApplySetting(Profile* profile, WindowHandle progress, unsigned progressMessage, uint32_t flags) override;

  // Writes one parameter report; 1 written, 0 not open or the write failed.
  int SetParam(int value, int type);

  // 1 while a report sequence is written (keep-alive or apply).
  std::atomic<int> m_nBusy{0};

 private:
  void StartKeepAlive();
  void KeepAliveLoop();

  // One report at a time on m_hDevice, which the keep-alive thread reads while the UI thread
  // opens and closes it.
  std::mutex m_deviceMutex;
  StopSignal m_stop;
  std::thread m_hKeepAlive;
};

// Input and output length 65.
int AnalyzeFan(HidHandle handle, int inputLength, int outputLength, int featureLength, CHidDev* driver);

}  // namespace vundro
