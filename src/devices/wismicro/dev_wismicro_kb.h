#pragma once
// Keyboards of the Wismicro families (0 to 9): 32-byte output reports written to the interface.
#include <array>
#include <cstdint>

#include "devices/kb_dev.h"

namespace vundro {

constexpr size_t kWismicroReportSize = 32;
// Bytes 0 to 5 of every lighting report.
constexpr std::array<uint8_t, 6> kWismicroLightHeader = {0x06, 0xBE, 0x15, 0x00, 0x01, 0x02};
// The effect whose report also carries the fixed red and the colour flag.
constexpr uint8_t kWismicroSingleColourEffect = 1;

std::array<uint8_t, kWismicroReportSize> MakeWismicroLightReport(uint8_t effectId, uint32_t colour, uint8_t speed,
                                                                 uint8_t brightness, uint8_t direction);
// Direction code from an effect's option A: 1 gives 3, 2 gives 2, 3 gives 1, others 0.
uint8_t WismicroDirection(int32_t optionA);

class CDevWismicroKB : public CDevKeyboardBase {
 public:
  // Keeps a copy of the definition's Name, which the product string must contain.
  explicit CDevWismicroKB(DeviceDefinition* definition);

  int FindDev(int reserved1 = 0, int reserved2 = 0) override;
  void LoadDefault(DeviceProfile* block) override;
  int ApplySetting(Profile* profile, WindowHandle progress, unsigned progressMessage, uint32_t flags) override;

  int SetLight(uint8_t effectId, uint32_t colour, uint8_t speed, uint8_t brightness, uint8_t direction);

  HidHandle m_hNotify = 0;  // stays empty
  char16_t m_szName[30] = {};
  uint32_t m_nDevCode = 0;
};

// Input and output length 32, and the product string containing the driver's copy of Name.
int AnalyzeWismicroKB(HidHandle handle, int inputLength, int outputLength, int featureLength, CHidDev* driver);

}  // namespace vundro
