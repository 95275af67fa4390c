#include "sonix_emulator.h"

#include <algorithm>
#include <cstring>

#include "base/sonix_layout_block.h"
#include "platform/text.h"

namespace vundro::emu {

namespace {

// The keyboard's side of the protocol, kept apart from the driver so that a wrong byte sent
// shows as a wrong state. Only the layout block is shared: its bytes are the firmware's.
constexpr size_t kReportSize = 65;  // report ID 0, then a 64-byte block
constexpr size_t kBlockSize = 64;
constexpr uint8_t kBlockMark = 0x04;  // byte 0 of every command block
enum : uint8_t { kWake = 0x19, kLayout = 0xAB, kBegin = 0x02, kTable = 0x13, kCommit = 0x18 };
constexpr uint8_t kTableCommandByte8 = 0x12;
constexpr uint8_t kTableEndByte1 = 0xF0;  // byte 1 of the chunk after the table
constexpr int kRecords = 6;
constexpr size_t kRecordSize = 16;
constexpr size_t kTableChunks = 18;  // 1152 bytes: the records, then zeros

// The lighting sequence: each command code with the number of payload chunks it carries.
struct Step {
  uint8_t code;
  size_t chunks;
};
constexpr Step kSequence[] = {
    {kWake, 0}, {kLayout, 1}, {kBegin, 0}, {kTable, kTableChunks}, {kBegin, 1}, {kCommit, 0},
};
constexpr int kSteps = static_cast<int>(std::size(kSequence));

}  // namespace

SonixEmulator::SonixEmulator(const DeviceIdentity& identity)
    : EmulatedDevice(identity.VID, identity.PID, identity.Name) {
  keyboardInterface_ = AddInterface(MakeInterface(1, 6, 9, 0, 65, identity.Name));
  AddInterface(MakeInterface(0x0C, 1, 3, 0, 0, identity.Name));
}

void SonixEmulator::Restart() {
  step_ = 0;
  chunksDue_ = 0;
  payload_.clear();
}

bool SonixEmulator::OnSetFeature(int interfaceIndex, const uint8_t* data, size_t length) {
  if (interfaceIndex != keyboardInterface_ || length != kReportSize || data[0] != 0) return false;
  if (!Take(data + 1)) {
    ++rejected_;
    Restart();
    return false;
  }
  return true;
}

bool SonixEmulator::Take(const uint8_t* block) {
  // The wake-up command starts over even in the middle of a payload, so a keyboard that lost
  // the rest of an earlier sequence takes the next one.
  if (chunksDue_ == 0 || (block[0] == kBlockMark && block[1] == kWake)) return TakeCommand(block);
  payload_.insert(payload_.end(), block, block + kBlockSize);
  if (--chunksDue_ > 0) return true;
  // The payload is complete: check what the step must carry.
  switch (step_) {
    case 2:  // after the layout command
      if (!std::equal(payload_.begin(), payload_.end(), kSonixLayoutBlock.begin(), kSonixLayoutBlock.end()))
        return false;
      break;
    case 4:  // the table: six records, each with its number and end marker, the rest zero
      for (int n = 0; n < kRecords; ++n) {
        const uint8_t* r = payload_.data() + kRecordSize * n;
        if (r[14] != 0xAA || r[15] != 0x55 || (r[0] != n + 1 && r[0] != 0)) return false;
      }
      if (std::any_of(payload_.begin() + kRecordBytes, payload_.end(), [](uint8_t b) { return b; })) return false;
      std::copy_n(payload_.begin(), pending_.size(), pending_.begin());
      break;
    case 5:  // the end of the table
      if (payload_[1] != kTableEndByte1) return false;
      break;
  }
  return true;
}

bool SonixEmulator::TakeCommand(const uint8_t* block) {
  if (block[0] != kBlockMark) return false;
  const uint8_t code = block[1];
  if (code == failCommand) return false;
  // The wake-up command may come at any time and starts a sequence over.
  if (code == kWake) {
    Restart();
    step_ = 1;
    return true;
  }
  // A keyboard that missed the wake-up still takes a sequence that starts with the layout.
  if (step_ == 0 && code == kLayout) step_ = 1;
  if (step_ < 1 || step_ >= kSteps || kSequence[step_].code != code) return false;
  if (code == kTable && block[8] != kTableCommandByte8) return false;
  payload_.clear();
  chunksDue_ = kSequence[step_].chunks;
  ++step_;
  if (step_ == kSteps) {
    records_ = pending_;
    ++commits_;
    Restart();
  }
  return true;
}

bool SonixEmulator::OnGetFeature(int interfaceIndex, uint8_t* data, size_t length) {
  if (interfaceIndex != keyboardInterface_) return false;
  // The keyboard answers with its position in the sequence.
  std::fill(data + 1, data + length, 0);
  data[1] = kBlockMark;
  data[2] = static_cast<uint8_t>(step_);
  return true;
}

std::string SonixEmulator::DescribeState() const {
  if (commits_ == 0) return "lighting not written";
  bool off = true;
  for (int n = 0; n < kRecords; ++n)
    for (size_t i = 0; i < 14; ++i) off = off && records_[kRecordSize * n + i] == 0;
  if (off) return Format("lights off (%d writes), dark", commits_);
  const uint8_t* one = records_.data();
  const uint8_t* five = records_.data() + 4 * kRecordSize;
  return Format(
      "record 1: full colour %d light %d speed %d; record 5: colour #%02X%02X%02X full colour %d light %d "
      "speed %d (%d writes)",
      one[8], one[9], one[10], five[1], five[2], five[3], five[8], five[9], five[10], commits_);
}

}  // namespace vundro::emu
