// Keyboard, fan and headset definitions (files below Dev/kb, Dev/fan and Dev/headset).
#include "catalogue/definition_reader.h"

namespace vundro {
namespace {

using namespace reader;

// Reads only the sync keys beyond what BeginDefinition handles, then appends the definition;
// returns 0 when out of memory and 1 both when read and when skipped.
int ReadCommonOnly(const std::string& path, uint16_t devType, CSupportDevList& list) {
  DefinitionFile file;
  switch (BeginDefinition(path, devType, file)) {
    case Begin::kNoMemory: return 0;
    case Begin::kSkipped: return 1;
    case Begin::kRead: break;
  }
  ReadSyncKeys(file);
  AppendDefinition(file, list);
  return 1;
}

}  // namespace

// The three readers differ only in the device type the definition is begun with.
int ReadKeyboardIni(const std::string& path, CSupportDevList& list) { return ReadCommonOnly(path, kDevTypeKeyboard, list); }
int ReadFanIni(const std::string& path, CSupportDevList& list) { return ReadCommonOnly(path, kDevTypeFan, list); }
int ReadHeadsetIni(const std::string& path, CSupportDevList& list) { return ReadCommonOnly(path, kDevTypeHeadset, list); }

}  // namespace vundro
