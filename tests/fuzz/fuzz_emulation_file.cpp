// The emulation file: read, its devices made and attached, their state described.
#include "emulated_hid_system.h"
#include "emulation_file.h"
#include "fuzz_support.h"

using namespace vundro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Environment env;
  const std::string path = fuzz::WriteScratch("emu/emulation.ini", fuzz::AsText(data, size));
  const emu::EmulationConfig config = emu::ReadEmulationFile(path, VUNDRO_PROGRAM_ASSETS "/");
  emu::EmulatedHidSystem hid;
  (void)emu::AttachDevices(hid, config);
  (void)hid.StateText();
  return 0;
}
