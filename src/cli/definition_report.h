#pragma once
// The definition check of vundroctl: the Dev tree of a program folder scanned as the program
// scans it, reported as JSON with every message box the scan would have shown.
#include <string>

namespace vundro {

// Scans programFolder's Dev tree into a list of its own, collecting the boxes instead of showing
// them, and writes the JSON report. Paths in the report are relative to the program folder with
// "/" separators, so the report reads the same on every platform. Returns 0, or 1 (and no
// report) when the folder does not exist.
int ReportDefinitions(const std::string& programFolder, std::string& json);

}  // namespace vundro
