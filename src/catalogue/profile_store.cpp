#include "catalogue/profile_store.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/globals.h"
#include "base/log.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/text.h"

namespace vundro {
namespace {

std::atomic<BeforeReplaceHook> gBeforeReplace{nullptr};

// A backup tool or a virus scan holds a file for a moment: the replace is tried this often,
// this far apart, before the save writes the file in place instead.
constexpr int kReplaceAttempts = 10;
constexpr uint32_t kReplaceRetryMs = 50;

enum class SaveStep { kDone, kCreateFailed, kWriteFailed, kAbandoned };

struct SaveResult {
  SaveStep step = SaveStep::kDone;
  int systemError = 0;
  // Not 0 when the file could not be replaced and was written in place: why the replace failed.
  int replaceError = 0;
};

// Creates the file anew with the bytes, flushed to the disk; a failed write removes it again.
SaveResult WriteNewFile(const std::string& path, const void* data, size_t size) {
  std::FILE* f = OpenFile(path, "wb");
  if (!f) return {SaveStep::kCreateFailed, LastSystemError()};
  bool written = std::fwrite(data, 1, size, f) == size && FlushFileToDisk(f);
  int error = written ? 0 : LastSystemError();
  if (std::fclose(f) != 0 && written) {
    written = false;
    error = LastSystemError();
  }
  if (written) return {};
  RemoveFile(path);
  return {SaveStep::kWriteFailed, error};
}

// Copies the stored file, when it is whole, to its backup before it is written in place, so
// that a crash during that write still leaves something to load. A damaged stored file leaves
// an earlier backup as it is.
void KeepBackup(const std::string& target, const std::string& backup, size_t size) {
  const auto old = ReadFileBytes(target, size + 1);
  if (!old || old->size() != size) return;
  WriteNewFile(backup, old->data(), size);
}

// Writes the bytes to name + ".tmp" in the folder and lets that file replace the named one, so
// the named file is either the old one or the complete new one. While another program holds the
// named file open the replace is retried for a moment; after that the file is written in place
// (the new bytes would otherwise be lost), with a backup of the old file kept meanwhile.
SaveResult WriteFileSafely(const std::string& dir, const char* name, const void* data, size_t size) {
  const std::string target = dir + name;
  const std::string temp = target + ".tmp";
  const std::string backup = target + kBackupSuffix;
  if (const SaveResult created = WriteNewFile(temp, data, size); created.step != SaveStep::kDone) return created;
  const BeforeReplaceHook hook = gBeforeReplace.load();
  if (hook && !hook(temp, target)) return {SaveStep::kAbandoned, 0};
  int replaceError = 0;
  for (int attempt = 1;; ++attempt) {
    if (ReplaceFile(temp, target)) {
      // The stored file is whole again: an older backup would only mislead a later load.
      if (FileExists(backup)) RemoveFile(backup);
      return {};
    }
    replaceError = LastSystemError();
    if (attempt == kReplaceAttempts) break;
    GetClock().Sleep(kReplaceRetryMs);
  }
  KeepBackup(target, backup, size);
  if (hook && !hook(temp, target)) return {SaveStep::kAbandoned, 0, replaceError};
  const InPlaceWrite written = WriteFileInPlace(target, data, size);
  const int error = written == InPlaceWrite::kDone ? 0 : LastSystemError();
  RemoveFile(temp);
  switch (written) {
    case InPlaceWrite::kDone: RemoveFile(backup); return {SaveStep::kDone, 0, replaceError};
    case InPlaceWrite::kOpenFailed: return {SaveStep::kCreateFailed, error, replaceError};
    case InPlaceWrite::kWriteFailed: return {SaveStep::kWriteFailed, error, replaceError};
  }
  return {SaveStep::kWriteFailed, error, replaceError};
}

}  // namespace

void SetBeforeReplaceHook(BeforeReplaceHook hook) { gBeforeReplace.store(hook); }

std::string StoredFilePath(const std::string& dir, const char* name, size_t wholeSize) {
  const std::string path = dir + name;
  const auto size = FileSize(path);
  if (!size || *size == wholeSize) return path;
  const std::string backup = path + kBackupSuffix;
  const auto backupSize = FileSize(backup);
  return backupSize && *backupSize == wholeSize ? backup : path;
}

ProfileFile ReadProfileFile(const std::string& dir) {
  ProfileFile file;
  file.path = StoredFilePath(dir, kProfileFileName, kProfileFileSize);
  file.bytes.reset(new (std::nothrow) uint8_t[kProfileFileSize]);
  if (!file.bytes) return file;
  std::FILE* f = OpenFileForReading(file.path);
  if (!f) {
    file.systemError = LastSystemError();
    file.status = ProfileFileStatus::kOpenFailed;
    return file;
  }
  const bool sizeOk = std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) == static_cast<long>(kProfileFileSize) &&
                      std::fseek(f, 0, SEEK_SET) == 0;
  if (!sizeOk) {
    file.status = ProfileFileStatus::kWrongSize;
  } else {
    const size_t n = std::fread(file.bytes.get(), 1, kProfileFileSize, f);
    file.status = n == kProfileFileSize ? ProfileFileStatus::kOk : ProfileFileStatus::kShortRead;
  }
  std::fclose(f);
  return file;
}

bool IsProfileSlot(const uint8_t* slot) {
  uint32_t magic = 0, id = 0;
  std::memcpy(&magic, slot + offsetof(Profile, dwMagic), sizeof magic);
  std::memcpy(&id, slot + offsetof(Profile, dwId), sizeof id);
  return magic == kProfileMagic && id != 0;
}

std::unique_ptr<Profile> CopyProfileSlot(const uint8_t* slot) {
  std::unique_ptr<Profile> p(new (std::nothrow) Profile);
  if (!p) return p;
  std::memcpy(p.get(), slot, sizeof(Profile));
  RepairProfile(p.get());
  return p;
}

int LoadProfiles(CProList& store, const std::string& dir) {
  const ProfileFile file = ReadProfileFile(dir);
  switch (file.status) {
    case ProfileFileStatus::kOk: break;
    case ProfileFileStatus::kOpenFailed: pfnLog("Open pro file err=%d", file.systemError); return 0;
    case ProfileFileStatus::kWrongSize: pfnLog("Profile has wrong size"); return 0;
    default: return 0;
  }
  if (file.path != dir + kProfileFileName) pfnLog("Profile damaged, loaded its backup");
  store.RemoveAll();
  int count = 0;
  for (int k = 0; k < kProfileFileSlots; ++k) {
    if (!IsProfileSlot(file.Slot(k))) continue;
    if (store.Append(CopyProfileSlot(file.Slot(k)))) ++count;
  }
  return count;
}

int SaveProfiles(const CProList& store, const std::string& dir) {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kProfileFileSize]);
  if (!buffer) return 0;
  std::memset(buffer.get(), 0, kProfileFileSize);
  int copied = 0;
  for (const Profile* p : store) {
    if (copied == kProfileFileSlots) break;
    if (p->dwId == 0) continue;
    std::memcpy(buffer.get() + sizeof(Profile) * static_cast<size_t>(copied), p, sizeof(Profile));
    ++copied;
  }
  if (copied == 0) return 1;
  const SaveResult r = WriteFileSafely(dir, kProfileFileName, buffer.get(), kProfileFileSize);
  if (r.replaceError != 0) pfnLog("Save pro: replace err=%d, writing in place", r.replaceError);
  switch (r.step) {
    case SaveStep::kDone: return 1;
    case SaveStep::kCreateFailed: pfnLog("Save pro: CreateFile err=%d", r.systemError); return 0;
    case SaveStep::kWriteFailed: pfnLog("Save pro: WriteFile err=%d", r.systemError); return 0;
    case SaveStep::kAbandoned: return 0;
  }
  return 0;
}

uint32_t LoadCurrentId(const std::string& dir) {
  const auto bytes = ReadFileBytes(StoredFilePath(dir, kCurrentIdFileName, 4), 4);
  if (!bytes) return 0;
  uint32_t id = 0;
  for (size_t i = 0; i < bytes->size(); ++i) id |= static_cast<uint32_t>(static_cast<uint8_t>((*bytes)[i])) << (8 * i);
  return id;
}

int SaveCurrentId(const CProList& store, const std::string& dir) {
  const Profile* current = store.GetCurrent();
  if (!current) return 0;
  const uint32_t id = current->dwId;
  const uint8_t bytes[4] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id >> 16),
                            static_cast<uint8_t>(id >> 24)};
  return WriteFileSafely(dir, kCurrentIdFileName, bytes, sizeof bytes).step == SaveStep::kDone ? 1 : 0;
}

Profile* OpenProfileStore(CProList& store, const std::string& dir, const std::string& profileTitle) {
  store.RemoveAll();
  LoadProfiles(store, dir);
  const uint32_t id = LoadCurrentId(dir);
  // The stored profiles stay; defaults, named by their place, only make up five.
  for (size_t k = store.GetCount() + 1; k <= kProfileFileSlots; ++k) {
    std::unique_ptr<Profile> p = NewProfile();
    if (!p) break;
    InitProfile(p.get(), Format("%s%d", profileTitle.c_str(), static_cast<int>(k)));
    SetSyncDefaults(p.get());
    store.Append(std::move(p));
  }
  Profile* current = id != 0 ? store.FindById(id) : nullptr;
  store.SetCurrent(current ? current : store.GetAt(0));
  return store.GetCurrent();
}

int RenameDefaultProfiles(CProList& store, const std::string& oldTitle, const std::string& newTitle) {
  if (oldTitle == newTitle) return 0;
  int renamed = 0;
  for (size_t k = 0; k < store.GetCount(); ++k) {
    Profile* p = store.GetAt(k);
    const std::string number = std::to_string(k + 1);
    // Compared as the defaults were made: cut to what a name holds.
    if (ProfileName(*p) != TruncateUtf16Units(oldTitle + number, kProfileNameUnits - 1)) continue;
    CopyToFixed(p->szName, kProfileNameUnits, TruncateUtf16Units(newTitle + number, kProfileNameUnits - 1));
    ++renamed;
  }
  return renamed;
}

Profile* FindProfile(const CProList& store, const std::string& numberOrName, size_t* index) {
  const std::string what = numberOrName;
  size_t at = store.GetCount();
  if (!what.empty() && what.size() <= 3 && what.find_first_not_of("0123456789") == std::string::npos) {
    const size_t number = static_cast<size_t>(std::stoul(what));
    if (number >= 1 && number <= store.GetCount()) at = number - 1;
  } else {
    for (size_t k = 0; k < store.GetCount() && at == store.GetCount(); ++k)
      if (EqualsNoCase(ProfileName(*store.GetAt(k)), what)) at = k;
  }
  if (at == store.GetCount()) return nullptr;
  if (index) *index = at;
  return store.GetAt(at);
}

int LoadProfiles() { return LoadProfiles(ProfileStore, gszAppDataDir); }
int SaveProfiles() { return SaveProfiles(ProfileStore, gszAppDataDir); }
uint32_t LoadCurrentId() { return LoadCurrentId(gszAppDataDir); }
int SaveCurrentId() { return SaveCurrentId(ProfileStore, gszAppDataDir); }
Profile* OpenProfileStore(const std::string& profileTitle) {
  return OpenProfileStore(ProfileStore, gszAppDataDir, profileTitle);
}

}  // namespace vundro
