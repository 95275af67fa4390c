#include "base/app_font_win.h"

namespace vundro {

HFONT gAppFont = nullptr;

}  // namespace vundro
