#include "base/user_options.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/ini_file.h"
#include "base/log.h"
#include "platform/system.h"
#include "platform/text.h"

namespace vundro {
namespace {

constexpr const char* kSection = "Options";
constexpr const char* kColourSection = "Colours";
constexpr const char* kWindowSection = "Window";

// The file with every section of that name dropped, as readers find sections, and the section
// with body (its keys, one "key=value\r\n" each) at the end; every other line kept. Written as
// UTF-8 with CR LF line ends whatever the file had (a byte order mark, UTF-16, CR alone).
std::string ReplaceSection(const std::string& file, const std::string& section, const std::string& body) {
  std::string out;
  bool skipping = false;
  for (const IniTextLine& line : SplitIniText(file)) {
    if (line.opensSection) skipping = EqualsNoCase(line.section, section);
    if (!skipping) out += line.text + "\r\n";
  }
  return out + "[" + section + "]\r\n" + body;
}

// True when every key of body reads back from the file with its value.
bool ReadsBack(const std::string& path, const std::string& section, const std::string& body) {
  const IniFile file = IniFile::Load(path);
  size_t at = 0;
  while (at < body.size()) {
    size_t end = body.find("\r\n", at);
    if (end == std::string::npos) end = body.size();
    const std::string line = body.substr(at, end - at);
    at = end + 2;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (!file.HasValue(section, key) || file.GetString(section, key, "", value.size() + 2) != value) return false;
  }
  return true;
}

bool WriteSection(const std::string& appDataDir, const std::string& section, const std::string& body) {
  if (appDataDir.empty()) return false;
  const std::string path = appDataDir + kOptionsFileName;
  std::string old;
  if (FileExists(path)) {
    // A file that is there but cannot be read is not taken for an empty one: rewriting it would
    // drop every other setting in it.
    const auto bytes = ReadFileBytes(path, kMaxIniFileBytes + 1);
    if (!bytes || bytes->size() > kMaxIniFileBytes) {
      pfnLog("Save %s skipped: the file cannot be read, err=%d", kOptionsFileName, bytes ? 0 : LastSystemError());
      return false;
    }
    old = *bytes;
  }
  int error = 0;
  if (!WriteFileAtomically(path, ReplaceSection(old, section, body), &error)) {
    pfnLog("Save %s failed, err=%d", kOptionsFileName, error);
    return false;
  }
  if (!ReadsBack(path, section, body)) {
    pfnLog("Save %s failed: [%s] does not read back as written", kOptionsFileName, section.c_str());
    return false;
  }
  return true;
}

// "r,g,b" as colours are written in INI files; nullopt for anything else.
std::optional<uint32_t> ParseColour(const std::string& text) {
  uint32_t parts[3] = {};
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    size_t digits = 0;
    uint32_t value = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
      value = value * 10 + static_cast<uint32_t>(text[at++] - '0');
      ++digits;
    }
    while (at < text.size() && text[at] == ' ') ++at;
    if (digits == 0 || value > 255) return std::nullopt;
    parts[i] = value;
    if (i < 2) {
      if (at >= text.size() || text[at] != ',') return std::nullopt;
      ++at;
    }
  }
  if (at != text.size()) return std::nullopt;
  return parts[0] | parts[1] << 8 | parts[2] << 16;
}

// A whole decimal number in int range; nullopt for anything else.
std::optional<int32_t> ParseCoordinate(const std::string& text) {
  if (text.empty() || text.size() > 11) return std::nullopt;
  size_t at = text[0] == '-' ? 1 : 0;
  if (at == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') return std::nullopt;
    value = value * 10 + (text[at] - '0');
  }
  if (text[0] == '-') value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

int64_t Overlap(const Rect32& a, const Rect32& b) {
  const int64_t w = std::min<int64_t>(a.right, b.right) - std::max<int64_t>(a.left, b.left);
  const int64_t h = std::min<int64_t>(a.bottom, b.bottom) - std::max<int64_t>(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// How far the rectangles are apart, across and down (0 when they touch or overlap); summed, not
// squared, so coordinates at the ends of their range cannot overflow.
int64_t Distance(const Rect32& a, const Rect32& b) {
  const int64_t dx = std::max<int64_t>({0, int64_t{b.left} - a.right, int64_t{a.left} - b.right});
  const int64_t dy = std::max<int64_t>({0, int64_t{b.top} - a.bottom, int64_t{a.top} - b.bottom});
  return dx + dy;
}

int32_t ClampAxis(int64_t start, int64_t size, int32_t low, int32_t high) {
  if (start + size > high) start = high - size;
  if (start < low) start = low;
  return static_cast<int32_t>(start);
}

// Exactly what the program writes for on: "0x1", "1.0" or a number that wraps to 1 is not a
// choice the user made here.
// A key the file does not have keeps the default.
bool IsOn(const IniFile& file, const char* key, bool byDefault) {
  if (!file.HasValue(kSection, key)) return byDefault;
  return file.GetString(kSection, key, "", 16) == "1";
}

}  // namespace

UserOptions LoadUserOptions(const std::string& appDataDir) {
  UserOptions options;
  if (appDataDir.empty()) return options;
  const IniFile file = IniFile::Load(appDataDir + kOptionsFileName);
  for (const UserOptionKey& k : kUserOptionKeys) options.*k.option = IsOn(file, k.key, options.*k.option);
  return options;
}

int LoadDiagnosticsLevel(const std::string& appDataDir) {
  if (appDataDir.empty()) return 0;
  const int level = IniFile::Load(appDataDir + kOptionsFileName).GetInt("Diagnostics", "Debug", 0);
  return level >= 0 && level <= 2 ? level : 0;
}

bool SaveUserOptions(const std::string& appDataDir, const UserOptions& options) {
  std::string body;
  for (const UserOptionKey& k : kUserOptionKeys)
    body += std::string(k.key) + "=" + (options.*k.option ? "1" : "0") + "\r\n";
  return WriteSection(appDataDir, kSection, body);
}

std::vector<uint32_t> LoadCustomColours(const std::string& appDataDir) {
  std::vector<uint32_t> colours;
  if (appDataDir.empty()) return colours;
  const IniFile file = IniFile::Load(appDataDir + kOptionsFileName);
  for (size_t i = 1; i <= kCustomColourSlots; ++i) {
    // A damaged entry is left out; the others keep their order.
    if (auto colour = ParseColour(file.GetString(kColourSection, "Custom" + std::to_string(i), "", 32)))
      colours.push_back(*colour);
  }
  return colours;
}

bool SaveCustomColours(const std::string& appDataDir, const std::vector<uint32_t>& colours) {
  std::string body;
  for (size_t i = 0; i < colours.size() && i < kCustomColourSlots; ++i) {
    const uint32_t c = colours[i];
    body += "Custom" + std::to_string(i + 1) + "=" + std::to_string(c & 0xFF) + "," + std::to_string(c >> 8 & 0xFF) +
            "," + std::to_string(c >> 16 & 0xFF) + "\r\n";
  }
  return WriteSection(appDataDir, kColourSection, body);
}

std::vector<uint32_t> WithRecentColour(std::vector<uint32_t> colours, uint32_t colour) {
  std::vector<uint32_t> out{colour & 0xFFFFFF};
  for (uint32_t c : colours)
    if (c != out[0] && out.size() < kCustomColourSlots) out.push_back(c);
  return out;
}

std::optional<Point32> LoadWindowPosition(const std::string& appDataDir) {
  if (appDataDir.empty()) return std::nullopt;
  const IniFile file = IniFile::Load(appDataDir + kOptionsFileName);
  const auto x = ParseCoordinate(file.GetString(kWindowSection, "X", "", 16));
  const auto y = ParseCoordinate(file.GetString(kWindowSection, "Y", "", 16));
  if (!x || !y) return std::nullopt;
  return Point32{*x, *y};
}

bool SaveWindowPosition(const std::string& appDataDir, Point32 topLeft) {
  return WriteSection(appDataDir, kWindowSection,
                      "X=" + std::to_string(topLeft.x) + "\r\nY=" + std::to_string(topLeft.y) + "\r\n");
}

std::optional<Point32> PlaceOnWorkAreas(Point32 topLeft, int width, int height, const std::vector<Rect32>& workAreas) {
  const Rect32 window{topLeft.x, topLeft.y,
                      static_cast<int32_t>(std::min<int64_t>(int64_t{topLeft.x} + width, INT32_MAX)),
                      static_cast<int32_t>(std::min<int64_t>(int64_t{topLeft.y} + height, INT32_MAX))};
  const auto holdsWhole = [&](const Rect32& area) {
    return int64_t{area.right} - area.left >= width && int64_t{area.bottom} - area.top >= height;
  };
  // The area it overlaps most, else the nearest; among the areas that hold it whole when there
  // are any, so that a small monitor never leaves it hanging off when another could hold it.
  const auto choose = [&](bool wholeOnly) {
    const Rect32* best = nullptr;
    int64_t bestOverlap = 0;
    for (const Rect32& area : workAreas) {
      if (wholeOnly && !holdsWhole(area)) continue;
      const int64_t overlap = Overlap(window, area);
      if (overlap > bestOverlap) {
        bestOverlap = overlap;
        best = &area;
      }
    }
    if (best) return best;
    int64_t bestDistance = INT64_MAX;
    for (const Rect32& area : workAreas) {
      if (wholeOnly && !holdsWhole(area)) continue;
      const int64_t distance = Distance(window, area);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = &area;
      }
    }
    return best;
  };
  const Rect32* best = choose(true);
  if (!best) best = choose(false);
  if (!best) return std::nullopt;
  return Point32{ClampAxis(topLeft.x, width, best->left, best->right),
                 ClampAxis(topLeft.y, height, best->top, best->bottom)};
}

}  // namespace vundro
