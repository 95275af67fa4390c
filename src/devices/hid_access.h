#pragma once
// Finding and opening the HID interface a driver needs.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/hid_system.h"
#include "platform/text.h"

namespace vundro {

class CHidDev;

// Extra test of an opened interface: its input, output and feature report lengths and the
// driver that asked. Non-zero accepts.
using HidAnalyser = int (*)(HidHandle handle, int inputLength, int outputLength, int featureLength, CHidDev* driver);

// The present interfaces, as the HID system lists them; inside an InterfaceListingScope of this
// thread, the listing that scope took.
std::unique_ptr<HidInterfaceSet> OpenPresentInterfaces();

// A detection pass of many drivers walks one listing of the present interfaces: while the scope
// lives, searches on its thread read the listing taken at the first of them instead of asking
// the system again, which costs a whole enumeration each time.
class InterfaceListingScope {
 public:
  InterfaceListingScope();
  ~InterfaceListingScope();
  InterfaceListingScope(const InterfaceListingScope&) = delete;
  InterfaceListingScope& operator=(const InterfaceListingScope&) = delete;

 private:
  friend std::unique_ptr<HidInterfaceSet> OpenPresentInterfaces();
  InterfaceListingScope* previous_;
  bool taken_ = false;
  std::vector<std::pair<HidEnumResult, std::string>> entries_;
};

// Interface paths of this many UTF-16 units or more do not fit the path buffers and are skipped.
constexpr size_t kMaxHidPathUnits = 260;

// Walks the present HID interfaces and opens the first whose path contains pathText (ignoring
// case; null: any path), whose top-level collection has the usage page and usage, and which the
// analyser (when given) accepts. Returns its handle, or 0. With a counter, every interface that
// passes is counted and closed, and 0 is returned. logFlag non-zero logs each candidate.
HidHandle FindHidInterface(CHidDev* driver, unsigned* counter, const char* pathText, uint16_t usagePage, uint16_t usage,
                           HidAnalyser analyser, int logFlag, uint32_t desiredAccess, uint32_t flagsAndAttributes);

// The path text every driver searches for: "VID_%04x&PID_%04x".
std::string MakeVidPidText(uint16_t vid, uint16_t pid);

// Closes a driver's handle and sets the field to 0; a field that is 0 is left alone.
void CloseHidHandle(HidHandle& handle);

// The product string of an open interface read into a buffer of bufferBytes bytes; nothing when
// it cannot be read.
std::optional<std::string> ReadProductString(HidHandle handle, size_t bufferBytes);

// Case-insensitive comparisons of product strings with definition texts, over the first
// maxUnits UTF-16 units of each.
bool EqualsNoCaseUpTo(std::string_view a, std::string_view b, size_t maxUnits);
bool ContainsNoCase(std::string_view text, std::string_view part);

// One present interface as FindHidInterface sees it: opened without access, capabilities read.
struct HidInterfaceInfo {
  std::string path;
  HidCaps caps;
  std::optional<std::string> product;
};

// Every present interface that can be opened and whose capabilities can be read, in the order
// of the system's enumeration.
std::vector<HidInterfaceInfo> ListHidInterfaces();
// One line of the list: path, usage page, usage, the three lengths and the product string.
std::string FormatHidInterface(const HidInterfaceInfo& info);

}  // namespace vundro
