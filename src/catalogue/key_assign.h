#pragma once
// The function of one button or key: kept in definitions (defaults) and in profiles.
#include <cstddef>
#include <cstdint>

namespace vundro {

#pragma pack(push, 1)
struct KeyAssign {
  uint32_t function;       // bits 24-31 function type, bits 0-23 function code
  int32_t matrixIndex;     // a button's position in the key matrix; a key's first matrix index
  int32_t matrixIndex2;    // a key's second matrix index
  int32_t macroId;         // function types 5 and 12
  uint8_t modifiers;       // type 2: bit 0 left Ctrl ... bit 7 right Windows
  uint8_t key1;            // type 2: first virtual-key code
  uint8_t key2;            // type 2: second virtual-key code
  uint8_t ownModifierKey;  // type 2: the key's own virtual-key code when it is a modifier
  uint32_t parameter;      // types 8 and 9
  uint8_t reserved1[4];
  int32_t fnSlot;  // -1: no Fn function, else 0 to 63
  uint32_t fnFunction;
  uint8_t reserved2[4];
  uint32_t fnParameter;
  uint8_t fnModifiers;
  uint8_t fnKey;
  uint8_t reserved3;
  uint8_t fnOwnModifierKey;
  uint8_t reserved4[4];
};
#pragma pack(pop)

static_assert(sizeof(KeyAssign) == 52);
static_assert(offsetof(KeyAssign, macroId) == 12);
static_assert(offsetof(KeyAssign, modifiers) == 16);
static_assert(offsetof(KeyAssign, parameter) == 20);
static_assert(offsetof(KeyAssign, fnSlot) == 28);
static_assert(offsetof(KeyAssign, fnFunction) == 32);
static_assert(offsetof(KeyAssign, fnParameter) == 40);
static_assert(offsetof(KeyAssign, fnModifiers) == 44);
static_assert(offsetof(KeyAssign, fnOwnModifierKey) == 47);

}  // namespace vundro
