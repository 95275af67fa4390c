#include "devices/jx/jx_settings_block.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace vundro {
namespace {

using Block = std::array<uint8_t, kJxBlockSize>;

// What the device reported: every byte distinct from its neighbours, both nibbles in use.
Block DeviceBlock() {
  Block b;
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + 0x5A);
  return b;
}

// Table positions hold the effect IDs out of order, so rows are chosen by ID, not by position.
constexpr int kIdAt[12] = {5, 3, 0, 11, 1, 7, 2, 9, 4, 10, 6, 8};
int PositionOf(int id) {
  for (int p = 0; p < 12; ++p)
    if (kIdAt[p] == id) return p;
  return -1;
}

constexpr uint8_t kS = 3;    // SpeedHW[1]
constexpr uint8_t kL = 0x9;  // LightHW[2]
constexpr uint8_t kSL = kS + 16 * kL;
constexpr uint8_t kLedOff = 0x33;

uint32_t ColourRef(int i) { return (0x10u + i) | ((0x20u + i) << 8) | ((0x30u + i) << 16); }

// Colour bytes as RGBIndex {2, 0, 1} places them: green, blue, red.
std::vector<uint8_t> Packed(std::initializer_list<int> colours, size_t width) {
  std::vector<uint8_t> out;
  for (int i : colours) {
    out.push_back(static_cast<uint8_t>(0x20 + i));
    out.push_back(static_cast<uint8_t>(0x30 + i));
    out.push_back(static_cast<uint8_t>(0x10 + i));
  }
  out.resize(width, 0);
  return out;
}

struct Fixture {
  std::unique_ptr<MouseCaps> caps = std::make_unique<MouseCaps>();
  std::unique_ptr<ModeSettings> mode = std::make_unique<ModeSettings>();

  Fixture() {
    MouseCaps& c = *caps;
    c.EffectNum = 12;
    for (int p = 0; p < 12; ++p) c.effects[p].effectCode = kIdAt[p];
    const uint8_t speed[] = {1, kS, 5, 7};
    const uint8_t light[] = {2, 4, kL, 0xF};
    std::copy(std::begin(speed), std::end(speed), c.SpeedHW);
    std::copy(std::begin(light), std::end(light), c.LightHW);
    c.RGBIndex[0] = 2;
    c.RGBIndex[1] = 0;
    c.RGBIndex[2] = 1;
    c.LedOffVal = kLedOff;
    for (LedEffect& e : mode->effects) {
      e.nSpeed = 1;
      e.nLight = 2;
      e.nOptionA = 1;
      e.nColorNum = 5;
      e.dwColorMask = 0xA5;  // colours 0, 2, 5, 7
      for (int i = 0; i < kLedColorCount; ++i) e.clrColors[i] = ColourRef(i);
    }
  }
};

uint8_t HighL(uint8_t reported) { return static_cast<uint8_t>((reported & 0x0F) | (kL << 4)); }
uint8_t LowS(uint8_t reported) { return static_cast<uint8_t>((reported & 0xF0) | kS); }

struct RowCase {
  int variant;
  int id;
  std::vector<std::pair<int, std::vector<uint8_t>>> writes;  // offset, bytes
};

// The expected writes; HighL and LowS rows take the reported byte, so they are filled in below.
std::vector<RowCase> RowCases() {
  const Block d = DeviceBlock();
  const auto byMask = [](size_t width) { return Packed({0, 2, 5, 7}, width); };
  const auto firstN = [](size_t width) { return Packed({0, 1, 2, 3, 4}, width); };
  return {
      {3, 0, {}},
      {3, 1, {{0x2E, {0x40 + kS, 1}}}},
      {3, 2, {{0x30, {HighL(d[0x30])}}, {0x31, byMask(3)}}},
      {3, 3, {{0x34, {0x40 + kS, 5}}, {0x36, byMask(21)}}},
      {3, 4, {{0x4B, {kSL}}}},
      {3, 5, {{0x4C, {kSL}}}},
      {3, 6, {{0x4D, {HighL(d[0x4D])}}, {0x4E, byMask(24)}}},
      {3, 7, {{0x66, {kSL}}, {0x67, byMask(6)}}},
      {3, 8, {{0x6D, {kSL}}}},
      {3, 9, {{0x6E, {kSL}}}},
      {3, 10, {{0x6F, {LowS(d[0x6F])}}}},
      {3, 11, {{0x70, {LowS(d[0x70])}}}},
      {2, 0, {{0x7A, {kLedOff}}}},
      {2, 1, {{0x2E, {kSL, 1}}}},
      {2, 2, {{0x30, {HighL(d[0x30])}}, {0x31, byMask(3)}}},
      {2, 3, {{0x34, {kSL, 5}}, {0x36, byMask(21)}}},
      {2, 4, {{0x4B, {kSL}}}},
      {2, 5, {{0x4C, {kSL}}}},
      {2, 6, {{0x4D, {HighL(d[0x4D])}}, {0x4E, byMask(24)}}},
      {2, 7, {{0x6C, {kSL}}, {0x6D, byMask(6)}}},
      {2, 8, {{0x73, {kSL}}}},
      {2, 9, {{0x74, {kSL}}}},
      {2, 10, {{0x75, {LowS(d[0x75])}}}},
      {2, 11, {}},
      {5, 0, {}},
      {5, 1, {{0x3E, {kSL, 1}}}},
      {5, 2, {{0x40, {HighL(d[0x40])}}, {0x41, firstN(3)}}},
      {5, 3, {{0x44, {kSL, 5}}, {0x46, firstN(21)}}},
      {5, 4, {{0x5B, {LowS(d[0x5B])}}}},
      {5, 5, {{0x5C, {kSL}}}},
      {5, 6, {{0x5D, {HighL(d[0x5D])}}, {0x5E, firstN(30)}}},
      {5, 7, {{0x7C, {kSL}}, {0x7D, firstN(6)}}},
      {5, 8, {{0x83, {kSL}}}},
      {5, 9, {{0x84, {kSL}}}},
      {5, 10, {{0x85, {LowS(d[0x85])}}}},
      {5, 11, {}},
  };
}

TEST(JxLightingEncoder, EachEffectRowWritesItsBytesAndNothingElse) {
  for (const RowCase& c : RowCases()) {
    SCOPED_TRACE(testing::Message() << "variant " << c.variant << " effect ID " << c.id);
    Fixture f;
    f.mode->nCurEffect = PositionOf(c.id);
    Block block = DeviceBlock();
    ASSERT_TRUE(EncodeJxLighting(c.variant, block.data(), *f.caps, *f.mode));

    Block expected = DeviceBlock();
    expected[c.variant == 5 ? 0x3D : 0x2D] = static_cast<uint8_t>(c.id);
    if (c.variant == 2) expected[0x7A] = 0;
    if (c.variant == 5) expected[0x90] = 0xA5;
    for (const auto& [offset, bytes] : c.writes)
      for (size_t k = 0; k < bytes.size(); ++k) expected[offset + k] = bytes[k];
    for (size_t i = 0; i < block.size(); ++i) EXPECT_EQ(block[i], expected[i]) << "byte 0x" << std::hex << i;
  }
}

TEST(JxLightingEncoder, ApplyAllLedWritesEveryEffectWithItsOwnRecord) {
  Fixture f;
  f.caps->ApplyAllLed = 1;
  f.mode->nCurEffect = PositionOf(4);
  f.mode->effects[PositionOf(5)].nSpeed = 3;  // SpeedHW 7
  f.mode->effects[PositionOf(8)].nLight = 0;  // LightHW 2
  f.mode->effects[PositionOf(0)].nLight = 0;
  Block block = DeviceBlock();
  EncodeJxLightingV2(block.data(), *f.caps, *f.mode);
  EXPECT_EQ(block[0x2D], 4);
  EXPECT_EQ(block[0x4B], kSL);
  EXPECT_EQ(block[0x4C], 7 + 16 * kL);
  EXPECT_EQ(block[0x73], kS + 16 * 2);
  EXPECT_EQ(block[0x7A], kLedOff);  // effect 0 is in the table
  EXPECT_EQ(block[0x6C], kSL);

  // An effect table without ID 0 leaves 0x7A at the 0 written first.
  f.caps->effects[PositionOf(0)].effectCode = 12;
  block = DeviceBlock();
  EncodeJxLightingV2(block.data(), *f.caps, *f.mode);
  EXPECT_EQ(block[0x7A], 0);
}

TEST(JxLightingEncoder, EffectsPastEffectNumAreNotWritten) {
  Fixture f;
  f.caps->ApplyAllLed = 1;
  f.caps->EffectNum = PositionOf(9);  // positions 0 to 6: IDs 5 3 0 11 1 7 2
  f.mode->nCurEffect = 0;
  Block block = DeviceBlock();
  EncodeJxLightingV3(block.data(), *f.caps, *f.mode);
  const Block d = DeviceBlock();
  EXPECT_EQ(block[0x4C], kSL);      // ID 5
  EXPECT_EQ(block[0x6E], d[0x6E]);  // ID 9
  EXPECT_EQ(block[0x6D], d[0x6D]);  // ID 8
  EXPECT_EQ(block[0x4B], d[0x4B]);  // ID 4
}

TEST(JxLightingEncoder, TwoPointFourGigahertzLimitsColoursToEight) {
  Fixture f;
  f.caps->ApplyAllLed = 1;
  for (LedEffect& e : f.mode->effects) e.nColorNum = 12;
  Block block = DeviceBlock();
  EncodeJxLightingV5(block.data(), *f.caps, *f.mode);
  const std::vector<uint8_t> eight = Packed({0, 1, 2, 3, 4, 5, 6, 7}, 24);
  EXPECT_EQ(block[0x45], 8);
  EXPECT_TRUE(std::equal(eight.begin(), eight.begin() + 21, block.begin() + 0x46));  // seven colours
  EXPECT_TRUE(std::equal(eight.begin(), eight.end(), block.begin() + 0x5E));
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 0x76, block.begin() + 0x7C), std::vector<uint8_t>(6, 0));
  EXPECT_TRUE(std::equal(eight.begin(), eight.begin() + 6, block.begin() + 0x7D));  // two colours
  EXPECT_EQ(block[0x83], kSL);  // the field after effect 7's is untouched by it
}

TEST(JxLightingEncoder, ValuesFromFilesStayInsideTheirTables) {
  Fixture f;
  f.caps->EffectNum = 400;
  f.caps->SpeedHW[11] = 0x1E;  // more than four bits: only the low four are sent
  f.caps->RGBIndex[1] = 9;     // no such position: the plain order
  f.mode->nCurEffect = -3;     // outside the table: the first effect (ID 5)
  LedEffect& e = f.mode->effects[0];
  e.nSpeed = 99;
  e.nLight = -4;
  Block block = DeviceBlock();
  EncodeJxLightingV3(block.data(), *f.caps, *f.mode);
  EXPECT_EQ(block[0x2D], 5);
  EXPECT_EQ(block[0x4C], 0xE + 16 * 2);

  uint8_t colours[kJxColourBufferSize];
  e.dwColorMask = 0xFFFFFFFF;  // bits past colour 7 pick nothing
  e.nColorNum = -1;
  EXPECT_EQ(PackJxColours(e, f.caps->RGBIndex, JxColourPick::kByMask, colours), 8);
  EXPECT_EQ(colours[0], 0x10);  // red first
  EXPECT_EQ(colours[23], 0x37);
  EXPECT_EQ(PackJxColours(e, f.caps->RGBIndex, JxColourPick::kFirstN, colours), 0);
  EXPECT_EQ(colours[0], 0);
}

TEST(JxLightingEncoder, VariantFourHasNoEncoder) {
  Fixture f;
  Block block = DeviceBlock();
  EXPECT_FALSE(EncodeJxLighting(4, block.data(), *f.caps, *f.mode));
  EXPECT_EQ(block, DeviceBlock());
}

TEST(JxSettingsBlock, SensorCodes) {
  uint8_t block[8] = {0, 0xC1};  // the top two bits are not part of the code
  EXPECT_EQ(JxSensorCode(block), 1);
  EXPECT_EQ(JxSensorIdFromCode(1), 0x5050);
  EXPECT_EQ(JxSensorIdFromCode(17), 0x3335);
  for (int unknown : {0, 10, 13, 18, 63}) EXPECT_EQ(JxSensorIdFromCode(unknown), 0) << unknown;
  for (int code = 0; code < 64; ++code) {
    const int id = JxSensorIdFromCode(code);
    if (id) {
      EXPECT_EQ(JxSensorCodeFromId(id), code);
    }
  }
  EXPECT_EQ(JxSensorCodeFromId(0x3606), 0);
}

TEST(JxSettingsBlock, CurrentDpiLevel) {
  struct Case {
    int variant;
    uint8_t byte3, byte4;
    int dm;
    int level;
  };
  const Case cases[] = {
      // Variant 4: position n among byte 3's count is level n - 1.
      {4, 0x36, 0x00, 6, 2},
      {4, 0x16, 0xFF, 6, 0},
      {4, 0x66, 0x00, 6, 5},
      {4, 0x76, 0x00, 6, -1},  // past the count
      {4, 0x06, 0x00, 6, -1},  // position 0
      {4, 0xFF, 0x00, 6, -1},  // a count above 8 and a level the sensor lacks
      {4, 0x77, 0x00, 6, -1},
      // Variant 5 reads byte 3 as variant 4 does.
      {5, 0x36, 0xFF, 6, 2},
      {5, 0x76, 0x00, 6, -1},
      // Other variants: the n-th level whose disable bit is clear.
      {2, 0x36, 0x00, 6, 2},
      {3, 0x36, 0x05, 6, 4},  // levels 0 and 2 disabled: enabled 1, 3, 4
      {2, 0x16, 0x01, 6, 1},
      {2, 0x56, 0x00, 4, -1},   // never reached: n itself, beyond DM
      {2, 0x36, 0x3E, 6, 3},    // only level 0 enabled: n = 3 stays 3
      {2, 0x06, 0x00, 6, 0},    // position 0: n itself
      {2, 0x96, 0x00, 12, -1},  // levels past the eight that byte 4 covers do not count
      {2, 0x36, 0x00, 0, -1},
  };
  for (const Case& c : cases) {
    const uint8_t block[8] = {0, 0, 0, c.byte3, c.byte4};
    EXPECT_EQ(DecodeJxDpiLevel(c.variant, block, c.dm), c.level)
        << "variant " << c.variant << " bytes " << std::hex << int(c.byte3) << " " << int(c.byte4) << " DM " << std::dec
        << c.dm;
  }
}

}  // namespace
}  // namespace vundro
