#include "devices/hid_access.h"

#include <functional>
#include <new>

#include "base/log.h"
#include "platform/system.h"
#include "platform/text.h"

namespace vundro {
namespace {

thread_local InterfaceListingScope* tListing = nullptr;

// A listing taken earlier, read as the system's own set is.
class ListedInterfaces : public HidInterfaceSet {
 public:
  explicit ListedInterfaces(const std::vector<std::pair<HidEnumResult, std::string>>& entries) : entries_(entries) {}
  HidEnumResult GetInterfacePath(uint32_t index, std::string* path) override {
    if (index >= entries_.size()) return HidEnumResult::kNoMore;
    *path = entries_[index].second;
    return entries_[index].first;
  }

 private:
  const std::vector<std::pair<HidEnumResult, std::string>>& entries_;
};

using TakeInterface = std::function<bool(HidHandle handle, const std::string& path, const HidCaps& caps)>;

// Opens every present interface whose path contains pathText and whose capabilities can be read,
// and offers it to take. A handle that take keeps ends the walk and is returned; any other is
// closed before the next interface is tried.
HidHandle WalkInterfaces(const char* pathText, uint32_t desiredAccess, uint32_t flagsAndAttributes, int logFlag,
                         const TakeInterface& take) {
  HidSystem& hid = GetHidSystem();
  HidHandle handle = 0;
  // Always overlapped: only then can a report call that the device never answers be given up
  // after its time-out (on a synchronous handle Windows returns when the device does).
  flagsAndAttributes |= kHidFlagOverlapped;
  try {
    const std::unique_ptr<HidInterfaceSet> set = OpenPresentInterfaces();
    if (!set) return 0;
    const std::string needle = pathText ? ToLowerAscii(pathText) : std::string();
    for (uint32_t index = 0;; ++index) {
      std::string path;
      const HidEnumResult found = set->GetInterfacePath(index, &path);
      if (found == HidEnumResult::kNoMore) break;
      if (found == HidEnumResult::kDetailFailed || Utf16Length(path) >= kMaxHidPathUnits) continue;
      if (logFlag) DebugOutput(path);
      if (pathText && ToLowerAscii(path).find(needle) == std::string::npos) continue;
      handle = hid.Open(path, desiredAccess, flagsAndAttributes);
      if (logFlag)
        pfnLog("0x%x = CreateFile:(%s, dwDesiredAccess=0x%x, dwShareMode=0x%x, 0, OPEN_EXISTING, 0x%x, 0)",
               static_cast<unsigned>(handle), path.c_str(), desiredAccess, kHidShareReadWrite, flagsAndAttributes);
      if (!handle) continue;
      HidCaps caps;
      if (hid.GetCaps(handle, &caps)) {
        if (logFlag)
          pfnLog("    UsagePage=0x%x, Usage=0x%x, InputLength=%d, OutputLength=%d, FeatureLength=%d", caps.usagePage,
                 caps.usage, caps.inputLength, caps.outputLength, caps.featureLength);
        if (take(handle, path, caps)) return handle;
      }
      hid.Close(handle);
      handle = 0;
    }
  } catch (const std::bad_alloc&) {
    // Out of memory counts as nothing found; an interface opened on the way is not kept.
    if (handle) hid.Close(handle);
  }
  return 0;
}

}  // namespace

InterfaceListingScope::InterfaceListingScope() : previous_(tListing) { tListing = this; }

InterfaceListingScope::~InterfaceListingScope() { tListing = previous_; }

std::unique_ptr<HidInterfaceSet> OpenPresentInterfaces() {
  InterfaceListingScope* listing = tListing;
  if (!listing) return GetHidSystem().OpenInterfaceSet();
  if (!listing->taken_) {
    const std::unique_ptr<HidInterfaceSet> set = GetHidSystem().OpenInterfaceSet();
    if (!set) return nullptr;  // nothing listed: the next search asks again
    for (uint32_t index = 0;; ++index) {
      std::string path;
      const HidEnumResult found = set->GetInterfacePath(index, &path);
      if (found == HidEnumResult::kNoMore) break;
      listing->entries_.emplace_back(found, std::move(path));
    }
    listing->taken_ = true;
  }
  return std::make_unique<ListedInterfaces>(listing->entries_);
}

HidHandle FindHidInterface(CHidDev* driver, unsigned* counter, const char* pathText, uint16_t usagePage, uint16_t usage,
                           HidAnalyser analyser, int logFlag, uint32_t desiredAccess, uint32_t flagsAndAttributes) {
  return WalkInterfaces(
      pathText, desiredAccess, flagsAndAttributes, logFlag,
      [&](HidHandle handle, const std::string&, const HidCaps& caps) {
        if (caps.usagePage != usagePage || caps.usage != usage) return false;
        if (analyser && !analyser(handle, caps.inputLength, caps.outputLength, caps.featureLength, driver))
          return false;
        if (!counter) return true;
        ++*counter;
        return false;
      });
}

std::string MakeVidPidText(uint16_t vid, uint16_t pid) { return Format("VID_%04x&PID_%04x", vid, pid); }

void CloseHidHandle(HidHandle& handle) {
  if (!handle) return;
  GetHidSystem().Close(handle);
  handle = 0;
}

std::optional<std::string> ReadProductString(HidHandle handle, size_t bufferBytes) {
  std::string product;
  if (!GetHidSystem().GetProductString(handle, bufferBytes, &product)) return std::nullopt;
  return product;
}

bool EqualsNoCaseUpTo(std::string_view a, std::string_view b, size_t maxUnits) {
  return EqualsNoCase(TruncateUtf16Units(a, maxUnits), TruncateUtf16Units(b, maxUnits));
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  return ToLowerAscii(text).find(ToLowerAscii(part)) != std::string::npos;
}

std::vector<HidInterfaceInfo> ListHidInterfaces() {
  std::vector<HidInterfaceInfo> list;
  WalkInterfaces(nullptr, 0, 0, 0, [&](HidHandle handle, const std::string& path, const HidCaps& caps) {
    // 254 bytes hold the longest string a USB string descriptor can carry.
    list.push_back({path, caps, ReadProductString(handle, 254)});
    return false;
  });
  return list;
}

std::string FormatHidInterface(const HidInterfaceInfo& info) {
  return Format("%s  usage page 0x%04x  usage 0x%04x  input %d  output %d  feature %d  product %s", info.path.c_str(),
                info.caps.usagePage, info.caps.usage, info.caps.inputLength, info.caps.outputLength,
                info.caps.featureLength, info.product ? ("\"" + *info.product + "\"").c_str() : "(unreadable)");
}

}  // namespace vundro
