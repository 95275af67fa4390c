#pragma once
// The fixed block a Sonix keyboard's firmware expects with command 0xAB before a lighting
// table. It describes the table so the firmware can check it: byte 0 layout version 1; byte 1
// the number of records (6); byte 2 the record size (16); bytes 3-4 the table size (1152,
// little-endian); byte 5 the chunk count (18); bytes 6-7 the record end marker 0xAA 0x55; the
// rest 0. The driver sends it and the emulated keyboard checks it, so it lives apart from both.
#include <array>
#include <cstdint>

namespace vundro {

inline constexpr std::array<uint8_t, 64> kSonixLayoutBlock = {0x01, 0x06, 0x10, 0x80, 0x04, 0x12, 0xAA, 0x55};

}  // namespace vundro
