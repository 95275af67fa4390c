#pragma once
#include <functional>
#include <string>

namespace vundro {

// A device's name for a row too narrow for it: the whole name when it fits, else the name without
// its leading words, one at a time, so that the model (the last word) always stays whole and
// two models of one line can be told apart.
std::wstring FitDeviceName(const std::wstring& name, const std::function<bool(const std::wstring&)>& fits);

}  // namespace vundro
