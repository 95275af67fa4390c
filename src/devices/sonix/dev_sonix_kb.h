#pragma once
// Keyboards of the Sonix families (10 to 13): 65-byte feature reports on the keyboard interface.
// The lighting written is the profile's shared lighting choice, as a 1152-byte table sent inside
// a fixed sequence of six commands.
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/sonix_layout_block.h"
#include "devices/kb_dev.h"

namespace vundro {

struct KeyboardCaps;
struct SyncEffect;

constexpr size_t kSonixBlockSize = 64;
constexpr size_t kSonixReportSize = kSonixBlockSize + 1;  // report ID 0 in front
constexpr size_t kSonixTableSize = 1152;
constexpr int kSonixRecords = 6;
constexpr size_t kSonixRecordSize = 16;

enum : uint8_t {
  kSonixBlockMark = 0x04,  // byte 0 of every command block
  kSonixCmdWake = 0x19,
  kSonixCmdLayout = 0xAB,
  kSonixCmdBegin = 0x02,
  kSonixCmdTable = 0x13,
  kSonixCmdCommit = 0x18,
};

using SonixTable = std::array<uint8_t, kSonixTableSize>;

// The lighting table for a shared lighting choice (0 to 3; others keep the defaults), with the
// hardware speed and brightness codes already looked up. Returns the record changed (1 or 5).
int BuildSonixTable(int choice, const SyncEffect& effect, uint8_t speed, uint8_t light, SonixTable* table);

class CDevSonixKB : public CDevKeyboardBase {
 public:
  explicit CDevSonixKB(DeviceDefinition* definition) : CDevKeyboardBase(definition) {}

  int FindDev(int reserved1 = 0, int reserved2 = 0) override;
  void LoadDefault(DeviceProfile* block) override;
  // Writes the shared lighting choice of the store's current profile; the arguments are not used.
  int ApplySetting(Profile* profile, WindowHandle progress, unsigned progressMessage, uint32_t flags) override;

  // Sends a command block and reads the answer, then the payload in 64-byte chunks (length a
  // multiple of 64). 1 success, 0 failure.
  int SetCMD(const uint8_t* block, const uint8_t* payload, size_t payloadLength);

 private:
  // The six commands around the table; 1 when every step from the second on succeeded.
  int SendLighting(const SonixTable& table);
};

// Input length 9, feature length 65, and the product string, without leading and trailing
// blanks, equal to the definition's Name.
int AnalyzeSonixKB(HidHandle handle, int inputLength, int outputLength, int featureLength, CHidDev* driver);

}  // namespace vundro
