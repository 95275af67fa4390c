/*
 * Turns vundroctl's lighting options into a LightingRequest and carries it between processes. The
 * request is encoded as key=value lines, and the receiver decodes them through the same option
 * parser. ApplyLightingRequest then writes it into the profile's chosen mode. The program's answer
 * goes back as a status line, a one-line headline and an apply report, and PrintProgramAnswer
 * turns it into output and an exit status. Small helpers describe devices and make printable log
 * excerpts.
 */
#include "mainwnd/lighting_request.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "base/texts.h"
#include "catalogue/definition.h"
#include "catalogue/profile.h"
#include "devices/init_hid_dev.h"
#include "platform/text.h"

namespace vundro {
namespace {

// Only a single digit 0 to maximum: "10", "-1" or, with maximum 3, "4" give nothing.
std::optional<int> SmallNumber(const std::string& value, int maximum) {
  if (value.size() != 1 || value[0] < '0' || value[0] > '9') return std::nullopt;
  const int n = value[0] - '0';
  if (n > maximum) return std::nullopt;
  return n;
}

// Takes an optional '#' and exactly six hex digits in either case.
std::optional<uint32_t> HexColour(std::string value) {
  if (!value.empty() && value[0] == '#') value.erase(0, 1);
  if (value.size() != 6) return std::nullopt;
  uint32_t rgb = 0;
  for (const char c : value) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
      digit = (c | 0x20) - 'a' + 10;
    } else {
      return std::nullopt;
    }
    rgb = rgb << 4 | static_cast<uint32_t>(digit);
  }
  // RRGGBB as written; the profile keeps red in the low byte.
  return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

// The inverse of HexColour: 0x0080FF gives "FF8000". Bits above the low 24 are dropped.
std::string ColourText(uint32_t colour) {
  return Format("%02X%02X%02X", static_cast<unsigned>(colour & 0xFF), static_cast<unsigned>(colour >> 8 & 0xFF),
                static_cast<unsigned>(colour >> 16 & 0xFF));
}

}  // namespace

bool ParseLightingOption(const std::string& name, const std::string& value, LightingRequest* request,
                         std::string* error) {
  // error may be null; the message names the option, what it wants and the value given.
  auto bad = [&](const char* what) {
    if (error) *error = Format("%s: %s, not \"%s\"", name.c_str(), what, value.c_str());
    return false;
  };
  if (name == "--mode") {
    // A digit is tried first, then the mode names of tc_led without regard to case; empty names
    // never match.
    std::optional<int> mode = SmallNumber(value, kSyncChoiceCount - 1);
    for (int m = 0; m < kSyncChoiceCount && !mode; ++m) {
      const std::string& text = tc_led[static_cast<size_t>(m)];
      if (!text.empty() && EqualsNoCase(text, value)) mode = m;
    }
    // On any failure, request keeps what earlier options set.
    if (!mode) return bad("a mode 0 to 3 or its name");
    request->mode = mode;
  } else if (name == "--colour" || name == "--color") {
    const auto colour = HexColour(value);
    if (!colour) return bad("a colour RRGGBB");
    request->colour = colour;
  } else if (name == "--brightness" || name == "--speed") {
    const auto step = SmallNumber(value, kSyncStepCount - 1);
    if (!step) return bad("a step 0 to 2");
    (name == "--speed" ? request->speed : request->brightness) = step;
  } else {
    if (error) *error = "unknown option " + name;
    return false;
  }
  return true;
}

// Only set fields, in a fixed order, one newline-ended line each; an empty request gives an empty
// string.
std::string EncodeLightingRequest(const LightingRequest& request) {
  std::string text;
  if (request.mode) text += Format("mode=%d\n", *request.mode);
  if (request.colour) text += "colour=" + ColourText(*request.colour) + "\n";
  if (request.brightness) text += Format("brightness=%d\n", *request.brightness);
  if (request.speed) text += Format("speed=%d\n", *request.speed);
  return text;
}

bool DecodeLightingRequest(const std::string& text, LightingRequest* request) {
  // Decoding goes into a local, so request is changed only when every line is valid; a repeated
  // key keeps its last value.
  LightingRequest decoded;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    const size_t equals = line.find('=');
    // Any non-empty line without '=' fails the whole text.
    if (equals == std::string::npos) return false;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    // Only the numbers and colours the encoder writes; names are resolved by the sender.
    if (key == "mode" && !SmallNumber(value, kSyncChoiceCount - 1)) return false;
    // "color" is rejected here even though the option parser accepts "--color".
    if (key != "mode" && key != "colour" && key != "brightness" && key != "speed") return false;
    if (!ParseLightingOption("--" + key, value, &decoded, nullptr)) return false;
  }
  *request = decoded;
  return true;
}

bool ApplyLightingRequest(Profile* profile, const LightingRequest& request) {
  if (!profile) return false;
  if (request.mode) profile->nSyncChoice = *request.mode;
  // A profile whose stored choice is outside 0 to 3, with no mode in the request, returns false
  // with nothing written.
  const int choice = profile->nSyncChoice;
  if (choice < 0 || choice >= kSyncChoiceCount) return false;
  SyncEffect& effect = profile->sync[choice];
  if (request.brightness) effect.nLight = *request.brightness;
  if (request.speed) effect.nSpeed = *request.speed;
  if (request.colour) effect.clrColors[0] = *request.colour;
  // Sets nOption the same way ReadSyncUI does.
  effect.nOption = choice == 0 ? 1 : 0;
  return true;
}

std::string EncodeProgramAnswer(const ProgramAnswer& answer) {
  // The headline is one line: a name in it cannot start a report line of its own.
  std::string headline = answer.headline;
  std::replace(headline.begin(), headline.end(), '\n', ' ');
  std::replace(headline.begin(), headline.end(), '\r', ' ');
  return (answer.ok ? "ok\n" : "error\n") + headline + "\n" + EncodeApplyReport(answer.report);
}

ProgramAnswer DecodeProgramAnswer(const std::string& text) {
  ProgramAnswer answer;
  const size_t first = text.find('\n');
  // ok only when the first line is exactly "ok"; text without a newline gives a headline and
  // report that are empty.
  answer.ok = text.compare(0, first, "ok") == 0;
  if (first == std::string::npos) return answer;
  const size_t second = text.find('\n', first + 1);
  answer.headline = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  if (second != std::string::npos) answer.report = DecodeApplyReport(text.substr(second + 1));
  return answer;
}

// Returns 1 when the answer is an error or any device failed, 0 otherwise; the headline and
// failures go to stdout and stderr respectively.
int PrintProgramAnswer(const char* command, const ProgramAnswer& answer) {
  if (!answer.ok) {
    std::fprintf(stderr, "vundroctl %s: %s\n", command, answer.headline.c_str());
    return 1;
  }
  std::printf("%s\n", answer.headline.c_str());
  for (const std::string& failure : answer.report.failures) std::fprintf(stderr, "%s\n", failure.c_str());
  return answer.report.failures.empty() ? 0 : 1;
}

std::string EncodeApplyReport(const ApplyReport& report) {
  std::string text = Format("written=%d\n", report.written);
  for (const std::string& failure : report.failures) text += "failed=" + failure + "\n";
  return text;
}

ApplyReport DecodeApplyReport(const std::string& text) {
  ApplyReport report;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // atoi gives 0 for a value that is not a number; lines with other keys are skipped and failed=
    // may repeat.
    if (line.rfind("written=", 0) == 0) report.written = std::atoi(line.c_str() + 8);
    if (line.rfind("failed=", 0) == 0) report.failures.push_back(line.substr(7));
  }
  return report;
}

std::string FamilyName(const DeviceDefinition& definition) {
  switch (ChooseDriverClass(definition)) {
    // Variant 5 of the JX mouse class is the 2.4 GHz model.
    case DriverClass::kJXMS_8948: return definition.JxVariant() == 5 ? "JX 2.4 GHz mouse" : "JX wired mouse";
    case DriverClass::kJXKB_816: return "JX keyboard";
    case DriverClass::kWismicroKB: return "Wismicro keyboard";
    case DriverClass::kSonixKB: return "Sonix keyboard";
    case DriverClass::kFan: return "fan controller";
    case DriverClass::kMS2: return "MS2 mouse";
    case DriverClass::kHeadset: return "headset";
    case DriverClass::kNone: break;
  }
  return "unsupported";
}

// Tab-separated: name, family, VID:PID as four upper-case hex digits each, and whether lighting is
// written.
std::string DescribeDevice(const DeviceDefinition& definition) {
  return Format("%s\t%s\t%04X:%04X\tlighting %s", definition.Name.c_str(), FamilyName(definition).c_str(),
                definition.VID, definition.PID, WritesLighting(definition) ? "yes" : "no");
}

// Printable ASCII except backslash is kept and the rest becomes \xNN, so a literal backslash
// cannot be confused with an escape; e.g. "a\nb" gives "a\x0Ab".
std::string LogExcerpt(const std::string& text, size_t maxBytes) {
  std::string excerpt;
  for (size_t i = 0; i < text.size() && i < maxBytes; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      excerpt += static_cast<char>(c);
    } else {
      excerpt += Format("\\x%02X", c);
    }
  }
  // Past maxBytes the excerpt is cut and the full size is appended; maxBytes 0 with text gives
  // only that suffix.
  if (text.size() > maxBytes) excerpt += Format("... (%u bytes)", static_cast<unsigned>(text.size()));
  return excerpt;
}

}  // namespace vundro
