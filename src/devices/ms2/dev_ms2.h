#pragma once
// The MS2 mice: 64-byte feature reports on one vendor-defined interface; only the lighting is
// written.
#include <array>
#include <cstdint>
#include <vector>

#include "devices/handle_dev.h"

namespace vundro {

constexpr size_t kMS2ReportSize = 64;
enum : uint8_t { kMS2ReportId = 0x01, kMS2Initialise = 0x00, kMS2SetEffect = 0x12, kMS2SetZone = 0x13 };
// Zone mode bytes: the zone shows its colour (mode 1); the firmware animates the colour (mode 2,
// and mode 0, which sends no colour and so leaves the zone dark); any other mode sends 0.
enum : uint8_t { kMS2ZoneColour = 0xC0, kMS2ZoneAnimated = 0x80, kMS2ZoneOther = 0x00 };

// A report with the command and its bytes from byte 2 on, ending in the check byte.
std::array<uint8_t, kMS2ReportSize> MakeMS2Report(uint8_t command, std::initializer_list<uint8_t> bytes);
// Exclusive or of bytes 1 to 62: what byte 63 must hold.
uint8_t MS2CheckByte(const uint8_t* report);

// The effect number the mouse is sent for a lighting effect of the block.
int MS2EffectNumber(int32_t effect);
// The zone numbers written in order for a model, by its Name.
std::vector<uint8_t> MS2ZoneTable(const std::string& name);

class CDevMS2 : public CDevHandleBase {
 public:
  explicit CDevMS2(DeviceDefinition* definition) : CDevHandleBase(definition) {}

  int FindDev(int reserved1 = 0, int reserved2 = 0) override;
  void LoadDefault(DeviceProfile* block) override;
  int ApplySetting(Profile* profile, WindowHandle progress, unsigned progressMessage, uint32_t flags) override;

  int InitDev();
  int SetLED(int effect);
  // zoneMode: 0 dark (animated without colour), 1 the colour, 2 animated.
  int SetCustom(uint32_t colour, int zoneMode, int zone);

 private:
  int Send(const std::array<uint8_t, kMS2ReportSize>& report, const char* errorFormat);
};

// Input length 16, feature length 64, and a product string that does not differ from the
// definition's USBString (a definition without one, or an unreadable string, accepts).
int AnalyzeMS2(HidHandle handle, int inputLength, int outputLength, int featureLength, CHidDev* driver);

}  // namespace vundro
