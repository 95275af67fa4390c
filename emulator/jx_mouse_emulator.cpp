/*
 * Emulates a JX mouse's feature traffic. OnSetFeature stores a validated command on the command
 * interface, or the general bytes of a settings block on the data interface. OnGetFeature answers
 * whichever command came last, copying a whole block when that command names one. The three
 * blocks, the mode, the debounce value and the last command sit under mutex_, which every accessor
 * and hook takes, and OnPowerOnLocked reseeds the blocks. The describe functions read the block of
 * the shown mode through per-variant tables of where each effect keeps its colours, brightness and
 * speed.
 */
#include "jx_mouse_emulator.h"

#include <algorithm>

#include "platform/text.h"

namespace vundro::emu {
namespace {

constexpr uint8_t kCommandReportId = 0x05;
constexpr uint8_t kNotifyReportId = 0x07;
constexpr size_t kCommandBytes = 5;  // report bytes 1 to 5; an 8-byte report ends in two zeros
constexpr size_t kDataCommandByte = 1;
constexpr size_t kDataSubCodeByte = 2;  // always 0
constexpr size_t kDataLengthByte = 3;
constexpr size_t kDataReservedFirst = 4;  // bytes 4 to 7: 0
constexpr size_t kPayloadOffset = 8;
constexpr size_t kDataLastByte = 519;  // 0
// What a write of a settings block replaces: the general data at its start. The rest of the
// block (and of the report) is not taken.
constexpr size_t kWiredGeneralBytes = 140;
constexpr size_t kAirGeneralBytes = 146;

bool AllZero(const uint8_t* first, const uint8_t* last) {
  return std::all_of(first, last, [](uint8_t b) { return b == 0; });
}

InterfaceSpec JxInterface(int input, int feature, int collection, uint8_t reportId) {
  InterfaceSpec spec;
  spec.usagePage = 0xFF00;
  spec.usage = 1;
  spec.inputLength = input;
  spec.featureLength = feature;
  spec.collection = Format("mi_01&col%02d", collection);
  spec.reportId = reportId;
  return spec;
}

}  // namespace

JxMouseEmulator::JxMouseEmulator(uint16_t vid, uint16_t pid, std::string name, const JxMouseSetup& setup)
    : EmulatedDevice(vid, pid, std::move(name)),
      variant_(setup.variant),
      sensorCode_(setup.sensorCode),
      block1SensorByte_(setup.block1SensorByte),
      mode_(setup.mode),
      debounce_(setup.debounce),
      deviceCode_(setup.deviceCode) {
  // The interfaces are added in the order of JxMouseInterface, so indexes 0, 1 and 2 are command,
  // data and notify. The command report is 8 bytes for variant 5 and 6 otherwise.
  AddInterface(JxInterface(0, variant_ == 5 ? 8 : 6, 1, kCommandReportId));
  AddInterface(JxInterface(0, 520, 2, DataReportId()));
  AddInterface(JxInterface(8, 0, 3, kNotifyReportId));
  for (InterfaceSpec& spec : interfaces()) spec.product = this->name();
  for (int m = 0; m < 3; ++m) blocks_[m] = StartBlock(m);
}

void JxMouseEmulator::OnPowerOnLocked() {
  std::lock_guard lock(mutex_);
  for (int m = 0; m < 3; ++m) blocks_[m] = StartBlock(m);
  // mode_ and debounce_ keep their values across a power cycle; only the blocks and the remembered
  // command are reset.
  hasCommand_ = false;
}

JxSettingsBlock JxMouseEmulator::StartBlock(int modeIndex) const {
  JxSettingsBlock b = SeedBlock(modeIndex, sensorCode_, variant_);
  // A negative block1SensorByte leaves byte 1 of block 1 as the sensor code.
  if (modeIndex == 1 && block1SensorByte_ >= 0) b[1] = static_cast<uint8_t>(block1SensorByte_);
  return b;
}

size_t JxMouseEmulator::EffectByte(int variant) { return variant == 5 ? 0x3D : 0x2D; }

JxSettingsBlock JxMouseEmulator::SeedBlock(int modeIndex, int sensorCode, int variant) {
  JxSettingsBlock b{};
  b[0] = 0x01;
  b[1] = static_cast<uint8_t>(sensorCode);
  b[2] = 0x03;  // report rate
  b[3] = 0x16;  // level 1 of 6 enabled
  b[4] = 0xC0;  // levels 6 and 7 disabled
  // Lighting bytes: something other than zeros, so that a write shows what it changed.
  const size_t effect = EffectByte(variant);
  const size_t last = variant == 5 ? 0x90 : 0x7A;
  // Each lighting byte is i * 37 + modeIndex cut to 8 bits: byte 0x2E of block 1 is 46 * 37 + 1 =
  // 1703, stored as 0xA7.
  for (size_t i = effect; i <= last; ++i) b[i] = static_cast<uint8_t>(i * 37 + modeIndex);
  // The effect byte is then overwritten with 1, 2 or 3, so each block starts on a different
  // effect.
  b[effect] = static_cast<uint8_t>(modeIndex + 1);
  return b;
}

JxSettingsBlock JxMouseEmulator::Block(int modeIndex) const {
  std::lock_guard lock(mutex_);
  // at() throws std::out_of_range for an index outside 0 to 2.
  return blocks_.at(static_cast<size_t>(modeIndex));
}

void JxMouseEmulator::SetBlock(int modeIndex, const JxSettingsBlock& block) {
  std::lock_guard lock(mutex_);
  blocks_.at(static_cast<size_t>(modeIndex)) = block;
}

int JxMouseEmulator::Mode() const {
  std::lock_guard lock(mutex_);
  return mode_;
}

void JxMouseEmulator::SetMode(int mode) {
  std::lock_guard lock(mutex_);
  mode_ = mode;
}

void JxMouseEmulator::SetDebounce(int debounce) {
  std::lock_guard lock(mutex_);
  debounce_ = debounce;
}

int JxMouseEmulator::BlocksWritten() const {
  std::lock_guard lock(mutex_);
  return blocksWritten_;
}

void JxMouseEmulator::Notify(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
  QueueInput(kJxNotifyInterface, {kNotifyReportId, b1, b2, b3, b4, 0, 0, 0});
}

int JxMouseEmulator::BlockOfCommand(uint8_t command) {
  switch (command) {
    case 0x11: return 0;
    case 0x21: return 1;
    case 0x31: return 2;
    default: return -1;
  }
}

uint8_t JxMouseEmulator::DataReportId() const {
  if (variant_ == 4) return 0x06;
  return variant_ == 5 ? 0x08 : 0x04;
}

uint8_t JxMouseEmulator::LengthCode() const {
  if (variant_ == 4) return 0x9F;
  return variant_ == 5 ? 0x92 : 0x7B;
}

bool JxMouseEmulator::OnSetFeature(int interfaceIndex, const uint8_t* data, size_t length) {
  std::lock_guard lock(mutex_);
  if (interfaceIndex == kJxCommandInterface) {
    // Only bytes 1 to 5 are kept, and anything after them must be zero, so an 8-byte report needs
    // bytes 6 and 7 clear.
    if (data[0] != kCommandReportId || !AllZero(data + 1 + kCommandBytes, data + length)) return false;
    std::copy(data + 1, data + 1 + kCommandBytes, lastCommand_.begin());
    hasCommand_ = true;
    // A mode command (0x02) with a value of 1 to 3 also switches the mode; other values are stored
    // but change nothing.
    if (lastCommand_[0] == 0x02 && lastCommand_[1] >= 1 && lastCommand_[1] <= 3) mode_ = lastCommand_[1];
    return true;
  }
  if (interfaceIndex == kJxDataInterface) {
    const int block = BlockOfCommand(data[kDataCommandByte]);
    // The report is rejected unless it reaches byte 519, byte 1 is 0x11, 0x21 or 0x31, and it has
    // the right ID, the right length code and zero bytes at 2, 4 to 7 and 519.
    if (length <= kDataLastByte || data[0] != DataReportId() || block < 0 || data[kDataSubCodeByte] != 0 ||
        data[kDataLengthByte] != LengthCode() || !AllZero(data + kDataReservedFirst, data + kPayloadOffset) ||
        data[kDataLastByte] != 0)
      return false;
    // Only the leading 146 bytes (variant 5) or 140 bytes are replaced; the rest of the block
    // keeps its earlier contents.
    const size_t count = variant_ == 5 ? kAirGeneralBytes : kWiredGeneralBytes;
    std::copy(data + kPayloadOffset, data + kPayloadOffset + count, blocks_[block].begin());
    ++blocksWritten_;
    return true;
  }
  return false;
}

bool JxMouseEmulator::OnGetFeature(int interfaceIndex, uint8_t* data, size_t length) {
  std::lock_guard lock(mutex_);
  if (interfaceIndex == kJxCommandInterface) {
    if (data[0] != kCommandReportId) return false;
    // Everything after the report ID is cleared, so before any command arrives the answer is all
    // zeros.
    std::fill(data + 1, data + length, 0);
    if (!hasCommand_) return true;
    const auto& c = lastCommand_;
    data[1] = c[0];
    switch (c[0]) {
      case 0x01:
        // The device code goes out low byte first: 0x12345678 gives 78 56 34 12 in bytes 2 to 5.
        for (int i = 0; i < 4; ++i) data[2 + i] = static_cast<uint8_t>(deviceCode_ >> (8 * i));
        break;
      case 0x02: data[2] = static_cast<uint8_t>(mode_); break;
      case 0x1A: data[2] = static_cast<uint8_t>(debounce_); break;
      case 0x80:  // a wired mouse is always linked
        data[2] = 1;
        data[3] = 1;
        break;
      default: break;
    }
    return true;
  }
  if (interfaceIndex == kJxDataInterface) {
    if (data[0] != DataReportId()) return false;
    std::fill(data + 1, data + length, 0);
    // The data interface answers a settings-block command, nothing else.
    const int block = hasCommand_ ? BlockOfCommand(lastCommand_[0]) : -1;
    if (block < 0) return true;
    data[1] = lastCommand_[0];
    // The whole 500-byte block goes out from byte 8, after the command echoed in byte 1.
    std::copy(blocks_[block].begin(), blocks_[block].end(), data + kPayloadOffset);
    return true;
  }
  return false;
}

// Modes 1 to 3 show blocks 0 to 2. Any other mode_ gives -1, so the describe functions omit the
// lighting and report no darkness.
int JxMouseEmulator::ShownBlockLocked() const { return mode_ >= 1 && mode_ <= 3 ? mode_ - 1 : -1; }

namespace {

// Where one effect keeps its settings in a block, as the mouse reads them. -1: not there.
struct JxEffectFields {
  int sl = -1;       // speed in the low four bits, brightness in the high four
  int plus40 = -1;   // 0x40 + speed
  int lowS = -1;     // speed in the low four bits
  int highL = -1;    // brightness in the high four bits
  int count = -1;    // number of colours
  int colours = -1;  // first colour byte: red, green, blue per colour
  int slots = 0;     // colours the field holds
};

using JxEffectTable = std::array<JxEffectFields, 12>;

// Effect IDs 0 to 11; effect 0 is dark, effect 2 one still colour.
constexpr int kDarkEffect = 0;
constexpr int kStillColourEffect = 2;

constexpr JxEffectTable kVariant3Fields = {{
    {},
    {.plus40 = 0x2E},
    {.highL = 0x30, .colours = 0x31, .slots = 1},
    {.plus40 = 0x34, .count = 0x35, .colours = 0x36, .slots = 7},
    {.sl = 0x4B},
    {.sl = 0x4C},
    {.highL = 0x4D, .colours = 0x4E, .slots = 8},
    {.sl = 0x66, .colours = 0x67, .slots = 2},
    {.sl = 0x6D},
    {.sl = 0x6E},
    {.lowS = 0x6F},
    {.lowS = 0x70},
}};

constexpr JxEffectTable kVariant2Fields = {{
    {},
    {.sl = 0x2E},
    {.highL = 0x30, .colours = 0x31, .slots = 1},
    {.sl = 0x34, .count = 0x35, .colours = 0x36, .slots = 7},
    {.sl = 0x4B},
    {.sl = 0x4C},
    {.highL = 0x4D, .colours = 0x4E, .slots = 8},
    {.sl = 0x6C, .colours = 0x6D, .slots = 2},
    {.sl = 0x73},
    {.sl = 0x74},
    {.lowS = 0x75},
    {},
}};

constexpr JxEffectTable kVariant5Fields = {{
    {},
    {.sl = 0x3E},
    {.highL = 0x40, .colours = 0x41, .slots = 1},
    {.sl = 0x44, .count = 0x45, .colours = 0x46, .slots = 7},
    {.lowS = 0x5B},
    {.sl = 0x5C},
    {.highL = 0x5D, .colours = 0x5E, .slots = 10},
    {.sl = 0x7C, .colours = 0x7D, .slots = 2},
    {.sl = 0x83},
    {.sl = 0x84},
    {.lowS = 0x85},
    {},
}};

// Variant 4 keeps its lighting elsewhere; only the effect byte is known.
const JxEffectTable* FieldsOf(int variant) {
  // Variant 4 and any unknown variant have no table.
  return variant == 2 ? &kVariant2Fields : variant == 3 ? &kVariant3Fields : variant == 5 ? &kVariant5Fields : nullptr;
}

// The block lights nothing: the dark effect, or the still colour black or at brightness 0.
bool IsDark(int variant, const JxSettingsBlock& b) {
  const int effect = b[JxMouseEmulator::EffectByte(variant)];
  const JxEffectTable* table = FieldsOf(variant);
  // Without a table, a block is never called dark, even with effect 0.
  if (!table) return false;
  if (effect == kDarkEffect) return true;
  if (effect != kStillColourEffect) return false;
  const JxEffectFields& f = (*table)[kStillColourEffect];
  const uint8_t* colour = b.data() + f.colours;
  // For variant 5 this reads the colour at 0x41 to 0x43 and the brightness in the high four bits
  // of 0x40.
  return (colour[0] == 0 && colour[1] == 0 && colour[2] == 0) || (b[static_cast<size_t>(f.highL)] >> 4) == 0;
}

// What the mouse shows for the effect its block selects: colours, brightness and speed levels.
std::string DescribeLighting(int variant, const JxSettingsBlock& b) {
  const int effect = b[JxMouseEmulator::EffectByte(variant)];
  std::string text = Format("effect %d", effect);
  const JxEffectTable* table = FieldsOf(variant);
  // An effect number past the end of the table gets only its number.
  if (!table || effect >= static_cast<int>(table->size())) return text;
  const JxEffectFields& f = (*table)[static_cast<size_t>(effect)];
  if (f.colours >= 0) {
    int n = f.slots;
    // The count byte caps the slots. Effect 3 of variant 5 has 7 slots, so a count of 3 shows at
    // most three colours and a count of 0 shows none.
    if (f.count >= 0) n = std::min<int>(b[static_cast<size_t>(f.count)], n);
    // Unused slots of a colour field are dark.
    const auto colourAt = [&](int k) { return b.data() + f.colours + 3 * k; };
    while (n > 1 && colourAt(n - 1)[0] == 0 && colourAt(n - 1)[1] == 0 && colourAt(n - 1)[2] == 0) --n;
    // Trailing black slots are dropped, but the first slot is kept even when black, so a single
    // black colour still prints as #000000.
    if (n > 0) {
      text += n == 1 ? ", colour" : ", colours";
      for (int k = 0; k < n; ++k) text += Format(" #%02X%02X%02X", colourAt(k)[0], colourAt(k)[1], colourAt(k)[2]);
    }
  }
  int brightness = -1, speed = -1;
  if (f.sl >= 0) {
    brightness = b[static_cast<size_t>(f.sl)] >> 4;
    speed = b[static_cast<size_t>(f.sl)] & 0x0F;
  }
  if (f.highL >= 0) brightness = b[static_cast<size_t>(f.highL)] >> 4;
  if (f.lowS >= 0) speed = b[static_cast<size_t>(f.lowS)] & 0x0F;
  // The fields apply in this order, later ones overriding earlier ones. A plus40 byte of 0x43
  // gives speed 3, and a byte below 0x40 gives a negative speed that is not printed.
  if (f.plus40 >= 0) speed = b[static_cast<size_t>(f.plus40)] - 0x40;
  if (brightness >= 0) text += Format(", brightness %d", brightness);
  if (speed >= 0) text += Format(", speed %d", speed);
  return text;
}

}  // namespace

// DescribeBlocks and ShowsDark each take mutex_ on their own, so the text and the dark note come
// from two separate snapshots.
std::string JxMouseEmulator::DescribeState() const { return DescribeBlocks() + (ShowsDark() ? ", dark" : ""); }

bool JxMouseEmulator::ShowsDark() const {
  std::lock_guard lock(mutex_);
  const int shown = ShownBlockLocked();
  return shown >= 0 && IsDark(variant_, blocks_[static_cast<size_t>(shown)]);
}

std::string JxMouseEmulator::DescribeBlocks() const {
  std::lock_guard lock(mutex_);
  // What the mouse shows: the lighting of the block its current mode uses.
  const int shown = ShownBlockLocked();
  std::string text =
      shown >= 0 ? DescribeLighting(variant_, blocks_[static_cast<size_t>(shown)]) + ", " : std::string();
  const size_t effect = EffectByte(variant_);
  // The printed mode is shown + 1 when a block is shown, and the raw mode_ otherwise. The sensor
  // code is the low six bits of byte 1 of block 0. Each block's effect byte is listed whatever
  // mode is current.
  text += Format("mode %d, sensor code %d, effects by mode %d %d %d, %d settings blocks written",
                 shown >= 0 ? shown + 1 : mode_, blocks_[0][1] & 0x3F, blocks_[0][effect], blocks_[1][effect],
                 blocks_[2][effect], blocksWritten_);
  return text;
}

}  // namespace vundro::emu
