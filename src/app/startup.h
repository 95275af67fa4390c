#pragma once
// Start-up steps that do not need a window.
#include <string>

namespace vundro {

// Forms gszAppDataDir from the local application-data folder and appdir, and creates it
// (one level; a failure is not reported).
void CreateAppDataDir();

// The text.xml of the selected language ("Text/<folder>/text.xml" below the program folder),
// or the program folder's own text.xml when no language is configured.
std::string TextFilePath();

// Fills an empty title with tc_title and puts tc_version in front of a configured version.
void CompleteTitleAndVersion();

// The "Launch ..." lines that mark the start of a run in the log.
void LogLaunch();

// The skin title test: 1 when skins/mak.skn holds the configured title, else 0 (the reason is
// logged).
int IfMatch();

// 4K layout for a primary screen of this width.
inline int Is4KScreenWidth(int width) { return width >= 3000 ? 1 : 0; }

}  // namespace vundro
