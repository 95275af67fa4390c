// One definition file in an otherwise empty Dev tree, read by the catalogue scan as at start-up.
// The first byte picks the folder (ms, kb, fan, headset), and so the family's reader.
#include <string>

#include "base/config.h"
#include "catalogue/catalogue.h"
#include "catalogue/sensors.h"
#include "devices/init_hid_dev.h"
#include "fuzz_support.h"

using namespace vundro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::DefinitionEnvironment env;
  static const char* const kFolders[] = {"ms", "kb", "fan", "headset"};
  const std::string folder = kFolders[data[0] % 4];
  fuzz::RemoveScratch("Dev");
  fuzz::WriteScratch("Dev/" + folder + "/Model/Model.ini", fuzz::AsText(data + 1, size - 1));
  CSupportDevList list;
  ScanDefinitions(fuzz::ScratchDir(), list);
  // What detection does next with a definition: choose and create its driver.
  for (DeviceDefinition* def : list.Items()) {
    (void)DeviceIdText(*def);
    (void)InitHidDev(def);
  }
  list.RemoveAll();
  return 0;
}
