/*
 * Picks the emulated family whose firmware a definition matches: a nonzero low twelve bits of
 * DevFlag mean the JX chip, otherwise bits 16-23 choose the family, and each family also needs a
 * matching device type.
 */
#include "device_identity.h"

namespace vundro::emu {

EmulatedFamily FamilyOf(const DeviceIdentity& id) {
  const int type = id.DevType;
  // Bits 0-11: the JX chip; else bits 16-23 name the chip family.
  if ((id.DevFlag & 0xFFF) != 0) {
    if (type == kEmuTypeMouse) return EmulatedFamily::kJxMouse;
    if (type == kEmuTypeKeyboard) return EmulatedFamily::kJxKeyboard;
    return EmulatedFamily::kNone;
  }
  const int chip = (id.DevFlag >> 16) & 0xFF;
  if (chip <= 9) return type == kEmuTypeKeyboard ? EmulatedFamily::kWismicroKeyboard : EmulatedFamily::kNone;
  if (chip <= 13) return type == kEmuTypeKeyboard ? EmulatedFamily::kSonixKeyboard : EmulatedFamily::kNone;
  if (chip <= 15 && type == kEmuTypeFan) return EmulatedFamily::kFan;
  // Unlike chip, high keeps bits 24-31, so 17 to 20 match only when the top byte is zero; a
  // negative DevFlag gives no family here.
  const unsigned high = static_cast<unsigned>(id.DevFlag) >> 16;
  if (high == 17 && type == kEmuTypeMouse) return EmulatedFamily::kMS2Mouse;
  if (high >= 18 && high <= 20 && type == kEmuTypeHeadset) return EmulatedFamily::kHeadset;
  return EmulatedFamily::kNone;
}

}  // namespace vundro::emu
