#pragma once
// Process-wide values set once during start-up and read everywhere afterwards.
#include <string>

namespace vundro {

// Program folder, ending with the path separator.
extern std::string gszExeDir;
// Application-data folder (local application data, appdir), ending with the separator.
extern std::string gszAppDataDir;
// 1 when the primary screen is at least 3000 pixels wide.
extern int gb4K;

}  // namespace vundro
