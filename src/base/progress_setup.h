#pragma once
// What the Apply and Restore commands hand the progress dialog.
#include <string>

#include "base/config.h"

namespace vundro {

// What the progress dialog is given before it runs.
struct ProgressDialogSetup {
  std::string background;  // file of the background picture
  std::string fill;        // file of the fill picture
  Rect32 bar;              // only left and right are used
  std::string text;
  Rect32 textRect;
  int minimum = 0;
  int maximum = 100;
  int trace = 0;
};

}  // namespace vundro
