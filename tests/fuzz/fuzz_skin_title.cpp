// skins/mak.skn through the start-up title check, against the shipped title.
#include "app/startup.h"
#include "base/config.h"
#include "base/globals.h"
#include "fuzz_support.h"

using namespace vundro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Environment env;
  gszExeDir = fuzz::ScratchDir();
  gVar.pszTitle = "Vundro Sync";
  fuzz::WriteScratch("skins/mak.skn", fuzz::AsText(data, size));
  (void)IfMatch();
  return 0;
}
