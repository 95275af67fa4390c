#include "devices/jx/jx_settings_block.h"

#include <algorithm>
#include <iterator>

namespace vundro {
namespace {

struct SensorCode {
  int code;
  int sensorId;
};
constexpr SensorCode kSensorCodes[] = {
    {1, 0x5050}, {2, 0x3050},  {3, 0x9800},  {4, 0x3320},  {5, 0x3330},  {6, 0x3360},  {7, 0x3610},  {8, 0x3212},
    {9, 0x3310}, {11, 0x3325}, {12, 0x7350}, {14, 0x3327}, {15, 0x3389}, {16, 0x6400}, {17, 0x3335},
};

// What one field of an effect row receives.
enum class Op : uint8_t {
  kNone,
  kSL,           // S + 16 * L
  kPlus40S,      // 0x40 + S
  kOptionA,      // 1 when option A is 1, else 0
  kColourCount,  // the record's colour count
  kPackedCount,  // the number of colours packed
  kHighL,        // high four bits = L, low four kept
  kLowS,         // low four bits = S, high four kept
  kColours,      // `width` bytes of the colour buffer; past its 24 bytes: 0
  kLedOff,       // the definition's LedOffVal
};

struct Field {
  Op op = Op::kNone;
  uint8_t offset = 0;
  uint8_t width = 0;
};

constexpr int kEffectIds = 12;  // effect IDs 0 to 11 have a row
using Row = Field[3];

struct Layout {
  uint8_t currentIdOffset;
  uint8_t fixedOffset;  // a byte set before the effects are encoded; 0: none
  uint8_t fixedValue;
  JxColourPick pick;
  Row rows[kEffectIds];
};

constexpr Layout kLayoutV3 = {
    0x2D,
    0,
    0,
    JxColourPick::kByMask,
    {
        {},
        {{Op::kPlus40S, 0x2E}, {Op::kOptionA, 0x2F}},
        {{Op::kHighL, 0x30}, {Op::kColours, 0x31, 3}},
        {{Op::kPlus40S, 0x34}, {Op::kColourCount, 0x35}, {Op::kColours, 0x36, 21}},
        {{Op::kSL, 0x4B}},
        {{Op::kSL, 0x4C}},
        {{Op::kHighL, 0x4D}, {Op::kColours, 0x4E, 24}},
        {{Op::kSL, 0x66}, {Op::kColours, 0x67, 6}},
        {{Op::kSL, 0x6D}},
        {{Op::kSL, 0x6E}},
        {{Op::kLowS, 0x6F}},
        {{Op::kLowS, 0x70}},
    },
};

constexpr Layout kLayoutV2 = {
    0x2D,
    0x7A,
    0,
    JxColourPick::kByMask,
    {
        {{Op::kLedOff, 0x7A}},
        {{Op::kSL, 0x2E}, {Op::kOptionA, 0x2F}},
        {{Op::kHighL, 0x30}, {Op::kColours, 0x31, 3}},
        {{Op::kSL, 0x34}, {Op::kColourCount, 0x35}, {Op::kColours, 0x36, 21}},
        {{Op::kSL, 0x4B}},
        {{Op::kSL, 0x4C}},
        {{Op::kHighL, 0x4D}, {Op::kColours, 0x4E, 24}},
        {{Op::kSL, 0x6C}, {Op::kColours, 0x6D, 6}},
        {{Op::kSL, 0x73}},
        {{Op::kSL, 0x74}},
        {{Op::kLowS, 0x75}},
        {},
    },
};

constexpr Layout kLayoutV5 = {
    0x3D,
    0x90,
    0xA5,
    JxColourPick::kFirstN,
    {
        {},
        {{Op::kSL, 0x3E}, {Op::kOptionA, 0x3F}},
        {{Op::kHighL, 0x40}, {Op::kColours, 0x41, 3}},
        // The colour fields are cleared past the colours given: kColours writes 0 there.
        {{Op::kSL, 0x44}, {Op::kPackedCount, 0x45}, {Op::kColours, 0x46, 21}},
        {{Op::kLowS, 0x5B}},
        {{Op::kSL, 0x5C}},
        {{Op::kHighL, 0x5D}, {Op::kColours, 0x5E, 30}},
        {{Op::kSL, 0x7C}, {Op::kColours, 0x7D, 6}},
        {{Op::kSL, 0x83}},
        {{Op::kSL, 0x84}},
        {{Op::kLowS, 0x85}},
        {},
    },
};

// A level code from a definition table; an index from a profile is kept inside the table.
uint8_t LevelCode(const uint8_t (&table)[12], int index) { return table[std::clamp(index, 0, 11)] & 0xF; }

void Encode(const Layout& layout, uint8_t* block, const MouseCaps& caps, const ModeSettings& mode) {
  const int effectNum = std::clamp(caps.EffectNum, 0, kEffectSlots);
  const int current = mode.nCurEffect >= 0 && mode.nCurEffect < kEffectSlots ? mode.nCurEffect : 0;
  block[layout.currentIdOffset] = static_cast<uint8_t>(caps.effects[current].effectCode);
  if (layout.fixedOffset) block[layout.fixedOffset] = layout.fixedValue;

  for (int i = 0; i < effectNum; ++i) {
    if (!caps.ApplyAllLed && i != current) continue;
    const int id = caps.effects[i].effectCode;
    if (id < 0 || id >= kEffectIds) continue;
    const LedEffect& record = mode.effects[i];
    uint8_t colours[kJxColourBufferSize];
    const int packed = PackJxColours(record, caps.RGBIndex, layout.pick, colours);
    const uint8_t s = LevelCode(caps.SpeedHW, record.nSpeed);
    const uint8_t l = LevelCode(caps.LightHW, record.nLight);

    for (const Field& f : layout.rows[id]) {
      uint8_t& b = block[f.offset];
      switch (f.op) {
        case Op::kNone: break;
        case Op::kSL: b = static_cast<uint8_t>(s + 16 * l); break;
        case Op::kPlus40S: b = static_cast<uint8_t>(0x40 + s); break;
        case Op::kOptionA: b = record.nOptionA == 1 ? 1 : 0; break;
        case Op::kColourCount: b = static_cast<uint8_t>(record.nColorNum); break;
        case Op::kPackedCount: b = static_cast<uint8_t>(packed); break;
        case Op::kHighL: b = static_cast<uint8_t>((b & 0x0F) | (l << 4)); break;
        case Op::kLowS: b = static_cast<uint8_t>((b & 0xF0) | s); break;
        case Op::kLedOff: b = caps.LedOffVal; break;
        case Op::kColours:
          for (size_t j = 0; j < f.width; ++j) block[f.offset + j] = j < kJxColourBufferSize ? colours[j] : 0;
          break;
      }
    }
  }
}

}  // namespace

int JxSensorCode(const uint8_t* block) { return block[1] & 0x3F; }

int JxSensorIdFromCode(int code) {
  for (const SensorCode& s : kSensorCodes)
    if (s.code == code) return s.sensorId;
  return 0;
}

int JxSensorCodeFromId(int sensorId) {
  for (const SensorCode& s : kSensorCodes)
    if (s.sensorId == sensorId) return s.code;
  return 0;
}

int DecodeJxDpiLevel(int variant, const uint8_t* block, int dm) {
  const int position = block[3] >> 4;  // 1-based among the enabled levels
  // Byte 4 has a disable bit for the first eight levels only.
  const int levels = std::clamp(dm, 0, 8);
  // Variants 4 and 5 count the enabled levels in byte 3 and have no disable bits.
  if (variant == 4 || variant == 5) {
    const int enabled = block[3] & 0x0F;
    // A level the sensor does not have is as wrong as a position past the enabled count.
    return position >= 1 && position <= enabled && position - 1 < levels ? position - 1 : -1;
  }
  int level = position;
  for (int k = 0, count = 0; k < levels; ++k) {
    if (block[4] & (1u << k)) continue;
    if (++count == position) {
      level = k;
      break;
    }
  }
  return level >= 0 && level < levels ? level : -1;
}

int PackJxColours(const LedEffect& effect, const uint8_t rgbIndex[3], JxColourPick pick,
                  uint8_t (&buffer)[kJxColourBufferSize]) {
  std::fill(std::begin(buffer), std::end(buffer), 0);
  static constexpr uint8_t kDefaultOrder[3] = {0, 1, 2};
  const bool orderValid = rgbIndex[0] < 3 && rgbIndex[1] < 3 && rgbIndex[2] < 3;
  const uint8_t* order = orderValid ? rgbIndex : kDefaultOrder;

  int packed = 0;
  const int firstN = std::clamp(effect.nColorNum, 0, kJxMaxPackedColours);
  for (int i = 0; i < kJxMaxPackedColours; ++i) {
    const bool picked = pick == JxColourPick::kByMask ? (effect.dwColorMask >> i) & 1u : i < firstN;
    if (!picked) continue;
    const uint32_t c = effect.clrColors[i];
    uint8_t* out = buffer + 3 * packed;
    out[order[0]] = static_cast<uint8_t>(c);
    out[order[1]] = static_cast<uint8_t>(c >> 8);
    out[order[2]] = static_cast<uint8_t>(c >> 16);
    ++packed;
  }
  return packed;
}

void EncodeJxLightingV2(uint8_t* block, const MouseCaps& caps, const ModeSettings& mode) {
  Encode(kLayoutV2, block, caps, mode);
}
void EncodeJxLightingV3(uint8_t* block, const MouseCaps& caps, const ModeSettings& mode) {
  Encode(kLayoutV3, block, caps, mode);
}
void EncodeJxLightingV5(uint8_t* block, const MouseCaps& caps, const ModeSettings& mode) {
  Encode(kLayoutV5, block, caps, mode);
}

bool EncodeJxLighting(int variant, uint8_t* block, const MouseCaps& caps, const ModeSettings& mode) {
  switch (variant) {
    case 2: EncodeJxLightingV2(block, caps, mode); return true;
    case 3: EncodeJxLightingV3(block, caps, mode); return true;
    case 5: EncodeJxLightingV5(block, caps, mode); return true;
    default: return false;
  }
}

}  // namespace vundro
