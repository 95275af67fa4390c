#pragma once
// A readable description of the profile files of an application-data folder, for vundroctl.
#include <string>

namespace vundro {

// Reads pro.dct and curid.dct of the folder (ending with the separator) as the program does and
// describes them as JSON. False with a message in `error` when either file is missing or has
// the wrong size; when neither exists yet (before the first start) true with an empty list and
// a note in `error`.
bool DescribeProfiles(const std::string& dir, std::string& json, std::string& error);

}  // namespace vundro
