/*
 * Holds the global list of supported device definitions and fills it by walking the ms, kb, fan
 * and headset subfolders under Dev. Each .ini file found is handed to that folder's reader, which
 * adds records to the list. NewDefinitionRecord builds records in malloc'd memory, and
 * ReleaseDefinition tears one down, passing its driver to the function SetDriverRelease installed.
 * That function has to be installed before any record is released for its driver to be handed
 * back.
 */
#include "catalogue/catalogue.h"

#include <cstdlib>
#include <new>

#include "base/globals.h"
#include "platform/system.h"
#include "platform/text.h"

namespace vundro {

CSupportDevList gSupportDevList;

namespace {
// Constant-initialised, so it is set before any list can release a definition.
DriverRelease gDriverRelease = nullptr;
}  // namespace

void SetDriverRelease(DriverRelease release) { gDriverRelease = release; }

// Destroys the record in place but leaves its memory allocated, so the caller must free() it
// afterwards, as Add does; without a release function the driver pointer is simply dropped.
void ReleaseDefinition(void* definition) {
  auto* def = static_cast<DeviceDefinition*>(definition);
  if (def->pDriver && gDriverRelease) gDriverRelease(def->pDriver);
  def->pDriver = nullptr;
  delete def->pCaps;
  def->pCaps = nullptr;
  def->~DeviceDefinition();
}

DeviceCaps* AllocDeviceCaps() { return new (std::nothrow) DeviceCaps(); }

DeviceDefinition* NewDefinitionRecord(const DeviceDefinition& def) {
  // The list frees its items with free(): the record lives in malloc'd memory.
  void* memory = std::malloc(sizeof(DeviceDefinition));
  if (!memory) return nullptr;
  return new (memory) DeviceDefinition(def);
}

// Returns 1 once the list holds def and 0 otherwise; on failure def is released and freed here, so
// the caller must not touch it after a 0.
int CSupportDevList::Add(DeviceDefinition* def) {
  if (m_list.AddTail(def)) return 1;
  ReleaseDefinition(def);
  std::free(def);
  return 0;
}

DeviceDefinition* CSupportDevList::GetTail() const {
  const CMyListNode* tail = m_list.GetTail();
  return tail ? static_cast<DeviceDefinition*>(tail->pData) : nullptr;
}

namespace {

// The three characters after the last dot must be "ini" exactly, with case counting, so "a.INI"
// does not match.
bool IsDefinitionFileName(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && name.compare(dot + 1, 3, "ini") == 0;
}

}  // namespace

// Returns 1 in every case, even when the folder is empty, 257 or more UTF-16 units long, or cannot
// be listed. It recurses into subfolders unless their name starts with '.' or '$', and it ignores
// the reader's result.
int ScanIniFolder(const std::string& folder, const std::function<int(const std::string& path)>& reader) {
  if (folder.empty() || Utf16Length(folder) >= 257) return 1;
  std::string base = folder;
  if (base.empty() || base.back() != kPathSep) base += kPathSep;
  const auto entries = ListDirectory(base);
  if (!entries) return 1;
  for (const DirEntry& e : *entries) {
    if (e.isDirectory) {
      if (e.name.empty() || e.name[0] == '.' || e.name[0] == '$') continue;
      ScanIniFolder(base + e.name + kPathSep, reader);
    } else if (IsDefinitionFileName(e.name)) {
      reader(base + e.name);
    }
  }
  return 1;
}

void ScanDefinitions(const std::string& exeDir, CSupportDevList& list, const ScanObserver& observer) {
  struct Folder {
    const char* name;
    DefinitionReader reader;
  };
  static const Folder kFolders[] = {
      {"ms", ReadMouseIni}, {"kb", ReadKeyboardIni}, {"fan", ReadFanIni}, {"headset", ReadHeadsetIni}};
  for (const Folder& f : kFolders) {
    // The path is built by plain concatenation, so exeDir must already end with a path separator.
    const std::string folder = exeDir + "Dev" + kPathSep + f.name + kPathSep;
    ScanIniFolder(folder, [&](const std::string& path) {
      if (observer) observer(path);
      return f.reader(path, list);
    });
  }
}

void ScanDefinitions() { ScanDefinitions(gszExeDir, gSupportDevList); }

// Gives upper-case hex with fixed widths; VID 0x1234, PID 0xABCD and DevCode {1,2,3,4} give
// "1234ABCD01020304".
std::string DeviceIdText(const DeviceDefinition& def) {
  return Format("%04X%04X%02X%02X%02X%02X", def.VID, def.PID, def.DevCode[0], def.DevCode[1], def.DevCode[2],
                def.DevCode[3]);
}

}  // namespace vundro
