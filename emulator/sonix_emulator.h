#pragma once
// The Sonix keyboard: 65-byte feature reports (report ID 0) on the keyboard interface. A
// lighting write is a fixed sequence of commands with their payload chunks; the keyboard takes
// the lighting table when the last command of a complete, ordered sequence arrives.
#include <array>
#include <cstdint>
#include <vector>

#include "device_identity.h"
#include "emulated_device.h"

namespace vundro::emu {

class SonixEmulator : public EmulatedDevice {
 public:
  // The product string is the definition's Name.
  explicit SonixEmulator(const DeviceIdentity& identity);
  template <typename Record>
  explicit SonixEmulator(const Record& definition) : SonixEmulator(DeviceIdentity::Of(definition)) {}

  // Six lighting records of 16 bytes.
  static constexpr size_t kRecordBytes = 6 * 16;

  bool OnSetFeature(int interfaceIndex, const uint8_t* data, size_t length) override;
  bool OnGetFeature(int interfaceIndex, uint8_t* data, size_t length) override;
  std::string DescribeState() const override;
  void OnPowerOnLocked() override {
    Restart();
    pending_ = {};
    records_ = {};
  }
  const char* Family() const override { return "Sonix keyboard"; }

  // Read while no report call runs. The six lighting records (96 bytes) the keyboard shows.
  const std::array<uint8_t, kRecordBytes>& records() const { return records_; }
  int commits() const { return commits_; }
  // Commands and chunks that broke the sequence; each rejected report failed.
  int rejected() const { return rejected_; }
  // Fault: the set of this command code fails without the keyboard taking it; -1 none.
  int failCommand = -1;

 private:
  bool Take(const uint8_t* block);
  bool TakeCommand(const uint8_t* block);
  void Restart();

  int keyboardInterface_ = 0;
  int step_ = 0;          // position in the sequence: the next command expected
  size_t chunksDue_ = 0;  // payload chunks still expected for the last command
  std::vector<uint8_t> payload_;
  std::array<uint8_t, kRecordBytes> pending_{};  // the table until its commit
  std::array<uint8_t, kRecordBytes> records_{};
  int commits_ = 0;
  int rejected_ = 0;
};

}  // namespace vundro::emu
