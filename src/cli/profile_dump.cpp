/*
 * Turns the profile files of an application-data folder into JSON text for vundroctl.
 * DescribeProfiles first checks the current-ID file and the profile file. It then reads the
 * profile file through the store, copies each slot that holds a profile, and picks the current one
 * by the stored ID. Last it joins the texts that the helpers below build for each profile, device
 * and sync effect. The helpers only format text; every check and every failure message is in
 * DescribeProfiles.
 */
#include "cli/profile_dump.h"

#include <memory>
#include <vector>

#include "catalogue/profile_store.h"
#include "cli/json_writer.h"
#include "platform/system.h"
#include "platform/text.h"

namespace vundro {
namespace {

// COLORREF (red in the low byte) as "#rrggbb".
std::string ColorText(uint32_t c) { return Format("\"#%02x%02x%02x\"", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Lists all kSyncColorCount colours in order, separated by commas, as the colours array of one
// sync effect.
std::string DescribeSync(const SyncEffect& e) {
  std::string colors;
  for (int i = 0; i < kSyncColorCount; ++i) colors += (i ? ", " : "") + ColorText(e.clrColors[i]);
  return Format("{\"speed\": %d, \"brightness\": %d, \"option\": %d, \"colors\": [%s]}", e.nSpeed, e.nLight, e.nOption,
                colors.c_str());
}

// Packs the four DevCode bytes with DevCode[0] as the lowest byte, so bytes 12 34 56 78 print as
// devCode "78563412". Only the first mode's current effect is shown.
std::string DescribeDevice(int slot, const DeviceProfile& b) {
  const uint32_t code = static_cast<uint32_t>(b.DevCode[0]) | (static_cast<uint32_t>(b.DevCode[1]) << 8) |
                        (static_cast<uint32_t>(b.DevCode[2]) << 16) | (static_cast<uint32_t>(b.DevCode[3]) << 24);
  return Format(
      "{\"slot\": %d, \"vid\": \"%04X\", \"pid\": \"%04X\", \"devCode\": \"%08X\", \"devCodeExt\": \"%02X%02X\", "
      "\"devType\": %u, \"mode\": %d, \"useCount\": %d, \"effect\": %d}",
      slot, b.VID, b.PID, code, b.DevCodeExt[0], b.DevCodeExt[1], static_cast<unsigned>(b.DevType), b.nCurMode,
      b.nUseCount, b.modes[0].nCurEffect);
}

// Every sync effect is listed, but only the device slots that are not free. Each device keeps its
// slot number, so gaps stay visible. The line break before the closing bracket is added only when
// there is a device, so an empty list prints as [].
std::string DescribeProfile(int slot, const Profile& p, bool current) {
  std::string sync;
  for (int i = 0; i < kSyncChoiceCount; ++i)
    sync += Format("%s\n        %s", i ? "," : "", DescribeSync(p.sync[i]).c_str());
  std::string devices;
  for (int i = 0; i < kDeviceSlots; ++i) {
    if (p.devices[i].IsFree()) continue;
    devices += Format("%s\n        %s", devices.empty() ? "" : ",", DescribeDevice(i, p.devices[i]).c_str());
  }
  return Format(
      "    {\n      \"slot\": %d,\n      \"id\": %u,\n      \"name\": %s,\n      \"current\": %s,\n"
      "      \"syncChoice\": %d,\n      \"syncEffects\": [%s\n      ],\n      \"devices\": [%s%s]\n    }",
      slot, p.dwId, JsonQuote(FixedToUtf8(p.szName, kProfileNameUnits)).c_str(), current ? "true" : "false",
      p.nSyncChoice, sync.c_str(), devices.c_str(), devices.empty() ? "" : "\n      ");
}

}  // namespace

bool DescribeProfiles(const std::string& dir, std::string& json, std::string& error) {
  // The files the program would load, a backup in place of a file that a save left damaged.
  const std::string idPath = StoredFilePath(dir, kCurrentIdFileName, 4);
  // When neither file has a size, the folder counts as not yet used. Only when the ID file alone
  // has no size is it reported missing.
  const auto idSize = FileSize(idPath);
  if (!idSize && !FileSize(StoredFilePath(dir, kProfileFileName, kProfileFileSize))) {
    // Before the program's first start: no profiles yet, which is no fault.
    json = "{\n  \"currentId\": 0,\n  \"profiles\": []\n}\n";
    error = "no profiles yet: the program has not saved any in " + dir;
    return true;
  }
  if (!idSize) {
    error = Format("%s: file not found", idPath.c_str());
    return false;
  }
  // The ID file must hold exactly one 4-byte ID.
  if (*idSize != 4) {
    error = Format("%s: %llu bytes, expected 4", idPath.c_str(), static_cast<unsigned long long>(*idSize));
    return false;
  }
  const ProfileFile file = ReadProfileFile(dir);
  const std::string& proPath = file.path;
  // Each status other than kOk ends with a message naming file.path, the path that the read used.
  switch (file.status) {
    case ProfileFileStatus::kOk: break;
    case ProfileFileStatus::kOpenFailed:
      error = Format("%s: cannot be opened (error %d)", proPath.c_str(), file.systemError);
      return false;
    case ProfileFileStatus::kWrongSize:
    case ProfileFileStatus::kShortRead: {
      // The size is measured again for the message, and shows as 0 when it cannot be read.
      const auto size = FileSize(proPath);
      error =
          Format("%s: %llu bytes, expected %llu", proPath.c_str(), static_cast<unsigned long long>(size.value_or(0)),
                 static_cast<unsigned long long>(kProfileFileSize));
      return false;
    }
    case ProfileFileStatus::kNoMemory: error = "out of memory"; return false;
  }

  struct Loaded {
    int slot;
    std::unique_ptr<Profile> profile;
  };
  std::vector<Loaded> loaded;
  // Slots rejected by IsProfileSlot are skipped, but each kept profile carries its file slot
  // number k into the JSON, so slot numbers can jump.
  for (int k = 0; k < kProfileFileSlots; ++k) {
    if (!IsProfileSlot(file.Slot(k))) continue;
    std::unique_ptr<Profile> p = CopyProfileSlot(file.Slot(k));
    if (!p) {
      error = "out of memory";
      return false;
    }
    loaded.push_back({k, std::move(p)});
  }
  // The same choice as the program makes: the first profile with the stored ID, else the first.
  const uint32_t id = LoadCurrentId(dir);
  // When no profile has the ID, current stays 0 and the first loaded profile is marked current.
  // With none loaded, nothing is marked.
  size_t current = 0;
  for (size_t i = 0; i < loaded.size(); ++i) {
    if (loaded[i].profile->dwId == id) {
      current = i;
      break;
    }
  }
  std::string profiles;
  for (size_t i = 0; i < loaded.size(); ++i)
    profiles +=
        Format("%s\n%s", i ? "," : "", DescribeProfile(loaded[i].slot, *loaded[i].profile, i == current).c_str());
  // currentId is the stored ID, even when no profile carries it.
  json = Format("{\n  \"currentId\": %u,\n  \"profiles\": [%s%s]\n}\n", id, profiles.c_str(),
                profiles.empty() ? "" : "\n  ");
  return true;
}

}  // namespace vundro
