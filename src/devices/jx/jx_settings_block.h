#pragma once
// The settings block a JX mouse keeps per hardware mode: the bytes the drivers read (sensor,
// current DPI level) and the lighting encoders that change a block read from the device in
// place, so that every byte they do not name keeps what the device reported.
#include <cstddef>
#include <cstdint>

#include "catalogue/definition.h"
#include "catalogue/profile.h"

namespace vundro {

// Payload bytes of a settings block (data report bytes 8 to 507).
constexpr size_t kJxBlockSize = 500;
// How much of the block the drivers write back.
constexpr size_t kJxWiredWriteLength = 140;
constexpr size_t kJx24gWriteLength = 146;

// Colours the encoders take from one effect record, three bytes each.
constexpr int kJxMaxPackedColours = 8;
constexpr size_t kJxColourBufferSize = 3 * kJxMaxPackedColours;

// Block byte 1, bits 0-5.
int JxSensorCode(const uint8_t* block);
// The sensor ID a sensor code stands for; 0 for a code no sensor has.
int JxSensorIdFromCode(int code);
// The code of a sensor ID; 0 for a sensor without a code.
int JxSensorCodeFromId(int sensorId);

// The current DPI level held in block bytes 3 and 4, for a sensor with dm levels; -1 when the
// bytes name no level (the caller keeps the level it had).
int DecodeJxDpiLevel(int variant, const uint8_t* block, int dm);

// Which colours of an effect record go into the colour buffer.
enum class JxColourPick {
  kByMask,  // wired mice: the colours whose bit is set in the colour mask, in order
  kFirstN,  // 2.4 GHz mouse: the first colour-count colours
};

// Packs the picked colours (at most eight), three bytes each, with red, green and blue at the
// positions RGBIndex gives. The buffer is cleared first; returns the number of colours packed.
int PackJxColours(const LedEffect& effect, const uint8_t rgbIndex[3], JxColourPick pick,
                  uint8_t (&buffer)[kJxColourBufferSize]);

// Lighting encoders: write the effect bytes of the mode's lighting into a block read from the
// device (at least kJxBlockSize bytes). Variants 2 and 3 are the wired mice, 5 the 2.4 GHz one.
void EncodeJxLightingV2(uint8_t* block, const MouseCaps& caps, const ModeSettings& mode);
void EncodeJxLightingV3(uint8_t* block, const MouseCaps& caps, const ModeSettings& mode);
void EncodeJxLightingV5(uint8_t* block, const MouseCaps& caps, const ModeSettings& mode);
// The encoder of the variant; false (block untouched) for a variant without one, such as 4.
bool EncodeJxLighting(int variant, uint8_t* block, const MouseCaps& caps, const ModeSettings& mode);

}  // namespace vundro
