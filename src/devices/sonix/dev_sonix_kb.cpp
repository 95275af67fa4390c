/*
 * Writes the lighting of Sonix keyboards. ApplySetting turns the profile's sync effect into
 * hardware speed and brightness bytes through the definition's level tables. BuildSonixTable then
 * fills a table of fixed-size records. SendLighting pushes that table as a fixed sequence: wake,
 * layout, begin, table, end block and commit. Each step goes through SetCMD, which sends a command
 * block, reads an answer, then sends any payload one block per feature report.
 */
#include "devices/sonix/dev_sonix_kb.h"

#include <cstring>

#include "base/log.h"
#include "catalogue/definition.h"
#include "catalogue/profile.h"
#include "devices/apply_steps.h"
#include "devices/hid_access.h"
#include "devices/led_defaults.h"
#include "platform/clock.h"

namespace vundro {

// The layout block must describe the table this driver builds.
static_assert(kSonixLayoutBlock.size() == kSonixBlockSize && kSonixLayoutBlock[1] == kSonixRecords &&
              kSonixLayoutBlock[2] == kSonixRecordSize && kSonixLayoutBlock[3] == (kSonixTableSize & 0xFF) &&
              kSonixLayoutBlock[4] == (kSonixTableSize >> 8) &&
              kSonixLayoutBlock[5] == kSonixTableSize / kSonixBlockSize);

namespace {

// Record fields.
enum : size_t { kRecNumber = 0, kRecRed = 1, kRecFullColour = 8, kRecLight = 9, kRecSpeed = 10, kRecMark = 14 };

// Records are numbered from 1, so record n starts at (n - 1) * kSonixRecordSize, and record 1
// starts at offset 0.
uint8_t* Record(SonixTable* table, int n) { return table->data() + kSonixRecordSize * (n - 1); }

// For example, 0x0000FF puts 0xFF at kRecRed and zero in the two bytes after it.
void SetColour(uint8_t* record, uint32_t colour) {
  record[kRecRed] = static_cast<uint8_t>(colour);
  record[kRecRed + 1] = static_cast<uint8_t>(colour >> 8);
  record[kRecRed + 2] = static_cast<uint8_t>(colour >> 16);
}

std::array<uint8_t, kSonixBlockSize> Command(uint8_t code) {
  std::array<uint8_t, kSonixBlockSize> block{};
  block[0] = kSonixBlockMark;
  block[1] = code;
  return block;
}

}  // namespace

int BuildSonixTable(int choice, const SyncEffect& effect, uint8_t speed, uint8_t light, SonixTable* table) {
  // Zeroed first so that bytes beyond the records stay zero.
  table->fill(0);
  // Every record starts as its number, colour 0x0000FF, the full-colour flag, light and speed
  // 0x10, and the 0xAA 0x55 end markers.
  for (int n = 1; n <= kSonixRecords; ++n) {
    uint8_t* r = Record(table, n);
    r[kRecNumber] = static_cast<uint8_t>(n);
    SetColour(r, 0x0000FF);
    r[kRecFullColour] = 1;
    r[kRecLight] = 0x10;
    r[kRecSpeed] = 0x10;
    r[kRecMark] = 0xAA;
    r[kRecMark + 1] = 0x55;
  }
  uint8_t* one = Record(table, 1);
  uint8_t* five = Record(table, 5);
  // The return value is the number of the record the choice changed, which ApplySetting logs.
  switch (choice) {
    case 0:
      one[kRecFullColour] = 1;
      one[kRecLight] = light;
      one[kRecSpeed] = speed;
      return 1;
    case 1:
    case 2:
      SetColour(five, effect.clrColors[0]);
      five[kRecFullColour] = 0;
      five[kRecLight] = light;
      // Choice 2 sends speed 0. Choice 1 sends at least 2, so a speed of 0 or 1 becomes 2 while 3
      // stays 3.
      five[kRecSpeed] = choice == 2 ? 0 : speed > 1 ? speed : 2;
      return 5;
    case 3:
      // Lights off: only the end markers stay.
      for (int n = 1; n <= kSonixRecords; ++n) std::memset(Record(table, n), 0, kRecMark);
      return 1;
    // An unknown choice keeps the defaults and reports record 1.
    default: return 1;
  }
}

int CDevSonixKB::FindDev(int, int) {
  if (!m_pDefinition || !m_pDefinition->pCaps) return 0;
  const std::string path = MakeVidPidText(m_pDefinition->VID, m_pDefinition->PID);
  pfnLog("CDevSonixKB  FindDev: looking for %s", path.c_str());
  CloseDev();
  // Usage page 1, usage 6 is the HID generic desktop keyboard.
  m_hCmd = FindHidInterface(this, nullptr, path.c_str(), 1, 6, AnalyzeSonixKB, 0, 0, 0);
  pfnLog("m_hCmd=0x%x", static_cast<unsigned>(m_hCmd));
  if (m_hCmd) return 1;
  CloseDev();
  return 0;
}

void CDevSonixKB::LoadDefault(DeviceProfile* block) {
  if (!m_pDefinition || !m_pDefinition->pCaps) return ClearModeSettings(block);
  const KeyboardCaps& caps = m_pDefinition->pCaps->keyboard;
  // For this family a highest-level default becomes speed 12 and optionB 1, and light and optionA
  // become 0.
  LoadLedDefaults(block, caps.DefEffect, caps.EffectNum, caps.effects, {.speed = 12, .optionB = 1});
}

int CDevSonixKB::SetCMD(const uint8_t* block, const uint8_t* payload, size_t payloadLength) {
  // A payload that is not whole blocks fails before anything is sent; a null payload skips this
  // check.
  if (payload && payloadLength % kSonixBlockSize != 0) return 0;
  HidSystem& hid = GetHidSystem();
  Clock& clock = GetClock();
  uint8_t report[kSonixReportSize] = {};
  // Byte 0 stays 0 as the report ID. Byte 1 is overwritten with the mark, so every command block
  // carries it whatever the caller's block held.
  std::memcpy(report + 1, block, kSonixBlockSize);
  report[1] = kSonixBlockMark;
  if (!hid.SetFeature(m_hCmd, report, sizeof report)) {
    pfnLog("CDevSonixKB::SetCMD, Set Err=0x%x", hid.LastError());
    return 0;
  }
  // The answer's content is not checked; only the read has to succeed.
  clock.Sleep(20);
  uint8_t answer[kSonixReportSize] = {};
  if (!hid.GetFeature(m_hCmd, answer, sizeof answer)) {
    pfnLog("CDevSonixKB::SetCMD, Get Err=0x%x", hid.LastError());
    return 0;
  }
  // Each block goes in its own report after 35 ms, and the first failure stops the rest. Payload
  // blocks are sent as given, with no mark added.
  for (size_t offset = 0; payload && offset < payloadLength; offset += kSonixBlockSize) {
    clock.Sleep(35);
    uint8_t chunk[kSonixReportSize] = {};
    std::memcpy(chunk + 1, payload + offset, kSonixBlockSize);
    if (!hid.SetFeature(m_hCmd, chunk, sizeof chunk)) {
      pfnLog("CDevSonixKB::SetCMD, Set payload Err=0x%x", hid.LastError());
      return 0;
    }
  }
  return 1;
}

int CDevSonixKB::SendLighting(const SonixTable& table) {
  Clock& clock = GetClock();
  // The wake-up command may go unanswered by a keyboard that is already awake.
  SetCMD(Command(kSonixCmdWake).data(), nullptr, 0);
  clock.Sleep(100);
  clock.Sleep(30);
  if (!SetCMD(Command(kSonixCmdLayout).data(), kSonixLayoutBlock.data(), kSonixLayoutBlock.size())) return 0;
  clock.Sleep(30);
  if (!SetCMD(Command(kSonixCmdBegin).data(), nullptr, 0)) return 0;
  clock.Sleep(30);
  std::array<uint8_t, kSonixBlockSize> tableCommand = Command(kSonixCmdTable);
  tableCommand[8] = 0x12;
  if (!SetCMD(tableCommand.data(), table.data(), table.size())) return 0;
  clock.Sleep(30);
  // The end block goes out as a payload, so it carries 0xF0 in byte 1 and no block mark.
  std::array<uint8_t, kSonixBlockSize> end{};
  end[1] = 0xF0;
  if (!SetCMD(Command(kSonixCmdBegin).data(), end.data(), end.size())) return 0;
  clock.Sleep(20);
  // The commit result is the result of the whole sequence.
  return SetCMD(Command(kSonixCmdCommit).data(), nullptr, 0);
}

int CDevSonixKB::ApplySetting(Profile* profile, WindowHandle, unsigned, uint32_t) {
  ResetFlagGuard guard(*this);
  LogApplyStart({"CDevSonixKB::ApplySetting"}, m_pDefinition);
  Profile* current = ProfileStore.GetCurrent();
  // The apply worker hands over a copy of the current profile taken whole; reading that copy
  // keeps a choice the window changes meanwhile from being read half old, half new.
  if (current && profile) current = profile;
  const SyncEffect* effect = CurrentSyncEffect(current);
  if (!effect || !m_pDefinition || !m_pDefinition->pCaps) return 0;
  // The speed and light indexes select entries of the three-entry sync tables, so any other value
  // rejects before anything is sent.
  if (effect->nSpeed < 0 || effect->nSpeed > 2 || effect->nLight < 0 || effect->nLight > 2) return 0;

  const DeviceCaps& caps = *m_pDefinition->pCaps;
  const KeyboardCaps& kb = caps.keyboard;
  // Two lookups: the sync index picks a level from the header, and LevelAt turns that level into
  // the hardware byte, or 0 out of range. For example, nSpeed 1 with SyncSpeed[1] of 3 sends
  // SpeedHW[3].
  const uint8_t speed = LevelAt(kb.SpeedHW, sizeof kb.SpeedHW, caps.header.SyncSpeed[effect->nSpeed]);
  const uint8_t light = LevelAt(kb.LightHW, sizeof kb.LightHW, caps.header.SyncLight[effect->nLight]);
  SonixTable table;
  const int changed = BuildSonixTable(current->nSyncChoice, *effect, speed, light, &table);

  pfnLog("LED -------------");
  LogHexDump(table.data(), kSonixRecords * kSonixRecordSize, 16, nullptr);
  // The changed record is 1 or 5, so this points inside the table.
  const uint8_t* r = table.data() + kSonixRecordSize * (changed - 1);
  pfnLog("Current LED -------------, light=%d, speed=%d, fullcolor=%d, color=%x,%x,%x", r[kRecLight], r[kRecSpeed],
         r[kRecFullColour], r[kRecRed], r[kRecRed + 1], r[kRecRed + 2]);
  LogHexDump(r, kSonixRecordSize, 16, nullptr);

  if (!SendLighting(table)) {
    pfnLog("SetLight failed.");
    return 0;
  }
  return 1;
}

int AnalyzeSonixKB(HidHandle handle, int inputLength, int, int featureLength, CHidDev* driver) {
  // An interface without a 9-byte input report and a 65-byte feature report is rejected.
  if (inputLength != 9 || featureLength != 65) return 0;
  const auto* self = dynamic_cast<CDevSonixKB*>(driver);
  const std::optional<std::string> product = ReadProductString(handle, 60);
  // Unlike the MS2 check, an unreadable product string rejects here.
  if (!self || !self->m_pDefinition || !product) return 0;
  // The trimmed product string is compared with the definition's Name, not USBString, up to 30
  // characters.
  return EqualsNoCaseUpTo(TrimSpaces(*product), self->m_pDefinition->Name, 30);
}

}  // namespace vundro
