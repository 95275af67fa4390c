#pragma once
// The device side of a JX mouse: a command interface (feature report 0x05 of 6 bytes, 8 for
// the 2.4 GHz variant 5), a data interface (feature report of 520 bytes) and a notify interface
// (input report 7 of 8 bytes). The mouse answers the last command it received, keeps one 500-byte settings block
// per hardware mode and its current mode and debounce time.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "emulated_device.h"

namespace vundro::emu {

enum JxMouseInterface { kJxCommandInterface = 0, kJxDataInterface = 1, kJxNotifyInterface = 2 };

constexpr size_t kJxEmulatedBlockSize = 500;
using JxSettingsBlock = std::array<uint8_t, kJxEmulatedBlockSize>;

struct JxMouseSetup {
  int variant = 3;          // DevFlag bits 0-3: 2, 3 or 4; 5 for the 2.4 GHz mouse
  int sensorCode = 6;       // block byte 1, bits 0-5
  int mode = 1;             // what the mode query answers; 1 to 3 for a sane device
  int debounce = 4;         // what the debounce query answers
  uint32_t deviceCode = 0;  // what the device code query answers
  // Byte 1 of block 1 when it is not the sensor code (a receiver's second block need not name
  // the sensor); -1: the sensor code, as in every block.
  int block1SensorByte = -1;
};

class JxMouseEmulator : public EmulatedDevice {
 public:
  JxMouseEmulator(uint16_t vid, uint16_t pid, std::string name, const JxMouseSetup& setup);

  int variant() const { return variant_; }
  // The settings block of hardware mode 0 to 2.
  JxSettingsBlock Block(int modeIndex) const;
  void SetBlock(int modeIndex, const JxSettingsBlock& block);
  int Mode() const;
  void SetMode(int mode);
  void SetDebounce(int debounce);
  // Settings blocks the device took.
  int BlocksWritten() const;

  // Sends a notify report carrying the four bytes (report bytes 1 to 4).
  void Notify(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);

  bool OnSetFeature(int interfaceIndex, const uint8_t* data, size_t length) override;
  bool OnGetFeature(int interfaceIndex, uint8_t* data, size_t length) override;
  // Ends with ", dark" while the shown block's lighting bytes light nothing.
  std::string DescribeState() const override;
  const char* Family() const override { return "JX wired mouse"; }
  // The blocks are back to their seeds.
  void OnPowerOnLocked() override;

  // The seed of a block: sensor code, DPI bytes (level 1 of 6 enabled) and the variant's
  // lighting bytes.
  static JxSettingsBlock SeedBlock(int modeIndex, int sensorCode, int variant = 3);
  // The block as this device starts with it (SeedBlock with the setup's block 1 byte).
  JxSettingsBlock StartBlock(int modeIndex) const;
  // Where the variant's lighting keeps the current effect.
  static size_t EffectByte(int variant);

 protected:
  // The block whose lighting the mouse shows (0 to 2), or -1 for a confused mode; called
  // with the emulator's state locked.
  virtual int ShownBlockLocked() const;
  // The state line without the dark note, and whether the shown lighting is dark.
  std::string DescribeBlocks() const;
  bool ShowsDark() const;

 private:
  // Index 0 to 2 of a settings-block command, or -1.
  static int BlockOfCommand(uint8_t command);
  uint8_t DataReportId() const;
  uint8_t LengthCode() const;

  const int variant_;
  const int sensorCode_;
  const int block1SensorByte_;
  mutable std::mutex mutex_;  // the state below; hooks run with the system locked, then take it
  std::array<JxSettingsBlock, 3> blocks_;
  int mode_;
  int debounce_;
  uint32_t deviceCode_;
  std::array<uint8_t, 5> lastCommand_{};
  bool hasCommand_ = false;
  int blocksWritten_ = 0;
};

}  // namespace vundro::emu
