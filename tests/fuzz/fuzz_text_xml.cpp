// text.xml as start-up loads it into the language texts.
#include "base/texts.h"
#include "fuzz_support.h"

using namespace vundro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Environment env;
  LoadTexts(fuzz::WriteScratch("text.xml", fuzz::AsText(data, size)));
  return 0;
}
