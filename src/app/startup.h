#pragma once
// Start-up steps that do not need a window.
#include <cstdint>
#include <functional>
#include <string>

#include "base/language_choice.h"  // TextFilePath
#include "platform/clock.h"

namespace vundro {

// Forms gszAppDataDir from the local application-data folder and appdir, and creates it
// (one level; a failure is not reported).
void CreateAppDataDir();
// The log level of options.ini's [Diagnostics] when it asks for more than cfg.ini does.
void UseUserDiagnostics();

// Fills an empty title with tc_title and puts tc_version in front of a configured version.
void CompleteTitleAndVersion();

// The "Launch ..." lines that mark the start of a run in the log.
void LogLaunch();

// The skin title test: 1 when skins/mak.skn holds the configured title, else 0 (the reason is
// logged).
int IfMatch();

// Pauses before the further tries of a start that could make no window at all (the desktop
// was not ready for it): about 2 s in all, short enough that the user hardly notices.
inline constexpr uint32_t kWindowRetryPausesMs[] = {100, 300, 600, 1000};

// Runs makeWindow until it made its window (true) or the pauses are used up; makeWindow
// gets the number of the try (0 first) and returns false only when no window could be made
// at all. beforeRetry runs after each pause, before the next try. True when a window was made.
bool MakeWindowWithRetries(Clock& clock, const std::function<bool(int attempt)>& makeWindow,
                           const std::function<void()>& beforeRetry);

// 4K layout for a primary screen of this width.
inline int Is4KScreenWidth(int width) { return width >= 3000 ? 1 : 0; }

}  // namespace vundro
