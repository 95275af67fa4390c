#pragma once
// The catalogue of supported device models: the definition files below Dev in the program
// folder, read once into the process-wide CSupportDevList.
#include <functional>
#include <string>

#include "catalogue/definition.h"
#include "catalogue/my_list.h"

namespace vundro {

// How a definition's driver is freed. The catalogue knows no driver class: the drivers' layer
// sets this when it is linked in (every program that makes drivers has it).
using DriverRelease = void (*)(CHidDev* driver);
void SetDriverRelease(DriverRelease release);

// The list's release callback: frees the driver and the capability block, then ends the record
// (whose memory the list frees).
void ReleaseDefinition(void* definition);

// A new zero-filled capability block, or null when memory runs out; owned by a definition and
// released with it.
DeviceCaps* AllocDeviceCaps();
// Copies a definition into a new record that an owning CMyList can free; null when memory runs out.
DeviceDefinition* NewDefinitionRecord(const DeviceDefinition& def);

// The definitions in reading order; owns them.
class CSupportDevList {
 public:
  CSupportDevList() : m_list(kListOwnsItems, ReleaseDefinition) {}
  // Takes the record (from NewDefinitionRecord); 0 when no node could be allocated, and the
  // record is then released.
  int Add(DeviceDefinition* def);
  int GetCount() const { return m_list.GetCount(); }
  DeviceDefinition* GetTail() const;
  CMyList::ItemRange<DeviceDefinition> Items() const { return m_list.Items<DeviceDefinition>(); }
  void RemoveAll() { m_list.RemoveAll(); }

 private:
  CMyList m_list;
};

extern CSupportDevList gSupportDevList;

// A reader turns one definition file into at most one definition appended to the list. It returns
// 0 only when the capability block could not be allocated, else 1.
using DefinitionReader = int (*)(const std::string& path, CSupportDevList& list);

int ReadMouseIni(const std::string& path, CSupportDevList& list = gSupportDevList);
int ReadKeyboardIni(const std::string& path, CSupportDevList& list = gSupportDevList);
int ReadFanIni(const std::string& path, CSupportDevList& list = gSupportDevList);
int ReadHeadsetIni(const std::string& path, CSupportDevList& list = gSupportDevList);

// Calls the reader for every definition file (name with ".ini" after its last dot, lower case)
// in the folder and, depth first, in its subfolders, skipping folders whose names begin with "."
// or "$". Always 1; a folder path of 257 characters or more is not scanned.
int ScanIniFolder(const std::string& folder, const std::function<int(const std::string& path)>& reader);

// Called with each definition file's path before it is read.
using ScanObserver = std::function<void(const std::string& path)>;

// Reads Dev/ms, Dev/kb, Dev/fan and Dev/headset below exeDir (which ends with the separator),
// in this order, into the list.
void ScanDefinitions(const std::string& exeDir, CSupportDevList& list, const ScanObserver& observer = {});
// The program's catalogue: gszExeDir into gSupportDevList.
void ScanDefinitions();

// "%04X%04X%02X%02X%02X%02X" of VID, PID and the DevCode bytes.
std::string DeviceIdText(const DeviceDefinition& def);

}  // namespace vundro
