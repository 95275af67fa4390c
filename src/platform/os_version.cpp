/*
 * Maps a version triple to a code by fixed rules, 0 otherwise: platform 2, version 6.1 gives 6.
 */
#include "platform/system.h"

namespace vundro {

int OsVersionCode(unsigned long platformId, unsigned long major, unsigned long minor) {
  if (platformId == 2) {
    if (major == 5) return minor == 0 ? 3 : 4;
    if (major == 6 && minor <= 2) return static_cast<int>(5 + minor);
    return 0;
  }
  if (platformId == 1 && major == 4) return minor < 90 ? 1 : 2;
  return 0;
}

}  // namespace vundro
