#pragma once
// pro.dct (five profile records back to back) and curid.dct (the current profile's ID) in the
// application-data folder. The calls without a folder use gszAppDataDir and ProfileStore.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "catalogue/profile.h"

namespace vundro {

constexpr int kProfileFileSlots = 5;
constexpr size_t kProfileFileSize = kProfileFileSlots * sizeof(Profile);
static_assert(kProfileFileSize == 3244440);
inline constexpr const char* kProfileFileName = "pro.dct";
inline constexpr const char* kCurrentIdFileName = "curid.dct";
// Appended to a file name for the copy of the old file that a save writing in place keeps.
inline constexpr const char* kBackupSuffix = ".bak";

// The file a load reads: dir + name, or the backup of it when a save that wrote it in place
// was cut short (the file has another size than wholeSize) and the backup is whole.
std::string StoredFilePath(const std::string& dir, const char* name, size_t wholeSize);

enum class ProfileFileStatus { kOk, kNoMemory, kOpenFailed, kWrongSize, kShortRead };

// The whole of pro.dct, checked for size; systemError gets the code of a failed open.
struct ProfileFile {
  ProfileFileStatus status = ProfileFileStatus::kNoMemory;
  int systemError = 0;
  std::string path;                  // the file read: pro.dct, or its backup (StoredFilePath)
  std::unique_ptr<uint8_t[]> bytes;  // kProfileFileSize bytes when status is kOk

  const uint8_t* Slot(int k) const { return bytes.get() + sizeof(Profile) * static_cast<size_t>(k); }
};
ProfileFile ReadProfileFile(const std::string& dir);

// A slot is a profile when its magic is right and its ID is not 0.
bool IsProfileSlot(const uint8_t* slot);
// A heap copy of a slot, with out-of-range values repaired (RepairProfile); null when out of memory.
std::unique_ptr<Profile> CopyProfileSlot(const uint8_t* slot);

// Empties the list and appends the profiles of pro.dct in file order; returns their number.
int LoadProfiles(CProList& store, const std::string& dir);
int LoadProfiles();
// Writes up to five profiles with a non-zero ID through a temporary file that then replaces
// pro.dct, so a failed save leaves the previous file as it was. When another program holds
// pro.dct open so that it cannot be replaced, the replace is retried for a moment and then the
// file is written in place, a backup of the old file kept until that write is done.
// 1 written or nothing to write, 0 not written.
int SaveProfiles(const CProList& store, const std::string& dir);
int SaveProfiles();
// The stored ID, or 0.
uint32_t LoadCurrentId(const std::string& dir);
uint32_t LoadCurrentId();
// Writes the current profile's ID the same safe way; failures are silent. 1 written.
int SaveCurrentId(const CProList& store, const std::string& dir);
int SaveCurrentId();
// Fills the store from both files and sets the current profile (the first when curid.dct names
// none); returns it. The profiles of pro.dct are kept and defaults named profileTitle + their
// number make up five. profileTitle is the tc_protitle text.
Profile* OpenProfileStore(CProList& store, const std::string& dir, const std::string& profileTitle);
Profile* OpenProfileStore(const std::string& profileTitle);

// Another language: a profile still named as the defaults name it (oldTitle and its number in
// the list) takes newTitle and that number; a name the user gave stays. The count renamed.
int RenameDefaultProfiles(CProList& store, const std::string& oldTitle, const std::string& newTitle);

// The profile a user names: its number (1 to the count) or, for anything but digits, its name
// in any ASCII case. Null when none; index gets its place in the list.
Profile* FindProfile(const CProList& store, const std::string& numberOrName, size_t* index = nullptr);

// Test seam: called once a save's temporary file is complete, right before it replaces the
// stored file, and when the replace cannot be done, again right before the file is written in
// place. Returning false abandons the save at that point, as a crash there would.
using BeforeReplaceHook = bool (*)(const std::string& tempPath, const std::string& finalPath);
void SetBeforeReplaceHook(BeforeReplaceHook hook);

}  // namespace vundro
