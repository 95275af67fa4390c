#include "devices/fan/dev_fan.h"

namespace vundro {

int AnalyzeFan(HidHandle, int inputLength, int outputLength, int, CHidDev*) {
  return inputLength == 65 && outputLength == 65;
}

}  // namespace vundro
