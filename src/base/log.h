#pragma once
// The diagnostic log: one process-wide function that every module reports through. The Debug
// key decides once, at start-up, where entries go: nowhere (0), Log.txt on the desktop (2),
// or the debugger output (anything else).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text.h"

namespace vundro {

using LogFunction = void (*)(const char* format, ...);

// The active logging function: printf-style, UTF-8, `%s` takes a UTF-8 string.
extern LogFunction pfnLog;

// The Debug key as read; lives with the log, outside the configuration record.
int GetDebugValue();
void SetDebugValue(int value);

// Chooses pfnLog from the Debug value; empties Log.txt when it has grown past 512000 bytes.
void InitLog();
std::string LogFilePath();

void LogToDebugger(const char* format, ...) VUNDRO_PRINTF(1, 2);
void LogToFile(const char* format, ...) VUNDRO_PRINTF(1, 2);

// Logs bytes as "%02x " groups, bytesPerLine to a line (0: one long line), each line
// starting with the prefix when one is given.
void LogHexDump(const uint8_t* data, size_t length, int bytesPerLine, const char* prefix);
// Logs the first 576 bytes of a settings block, 40 to a line in groups of four.
void LogBlockDump(const uint8_t* data);

}  // namespace vundro
