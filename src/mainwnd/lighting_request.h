#pragma once
// A change of the shared lighting choice asked for from outside the window (vundroctl, or
// vundroctl through the running program): the values given replace the stored ones of the
// chosen mode, the others stay, as the window's controls would leave them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vundro {

struct Profile;
struct DeviceDefinition;

struct LightingRequest {
  std::optional<int> mode;         // 0 to 3
  std::optional<uint32_t> colour;  // COLORREF
  std::optional<int> brightness;   // 0 to 2
  std::optional<int> speed;        // 0 to 2
};

// One option's value: "--mode" takes 0 to 3 or a mode's name (the tc_led0 to tc_led3 texts,
// any case), "--colour" RRGGBB (six hex digits), "--brightness" and "--speed" 0 to 2. False with
// the reason when the name is unknown or the value is bad.
bool ParseLightingOption(const std::string& name, const std::string& value, LightingRequest* request,
                         std::string* error);

// The request as lines "key=value", for the running program, and back. Decoding checks every
// value as the options are checked; false for anything else.
std::string EncodeLightingRequest(const LightingRequest& request);
bool DecodeLightingRequest(const std::string& text, LightingRequest* request);

// Makes the request the current profile's choice: the mode becomes the lighting choice, and
// that mode's record takes the values given, with the option value the window stores for it.
// False without a profile. The caller holds ProfileWriteLock while the apply worker may run.
bool ApplyLightingRequest(Profile* profile, const LightingRequest& request);

// The result lines of an apply, "<device name>: <reason>", one per device that failed; the
// running program answers them and vundroctl prints them.
struct ApplyReport {
  int written = 0;
  std::vector<std::string> failures;
};
std::string EncodeApplyReport(const ApplyReport& report);
ApplyReport DecodeApplyReport(const std::string& text);

// The running program's answer to vundroctl lights and profile: "ok" or "error", a line that
// says what happened, then the report of the writes it waited for (none: nothing was written).
struct ProgramAnswer {
  bool ok = false;
  std::string headline;
  ApplyReport report;
};
std::string EncodeProgramAnswer(const ProgramAnswer& answer);
ProgramAnswer DecodeProgramAnswer(const std::string& text);
// What vundroctl prints of it, as apply does: the headline, each failure on stderr, the
// command's name before an error; 0 when nothing failed, else 1.
int PrintProgramAnswer(const char* command, const ProgramAnswer& answer);

// "JX wired mouse", "Sonix keyboard", ...: the family a definition's driver serves.
std::string FamilyName(const DeviceDefinition& definition);
// One line of the device listing (`vundroctl devices`, from the running program or not).
std::string DescribeDevice(const DeviceDefinition& definition);

// At most this many requests wait for the running program's apply (those of the apply that runs
// included); more are answered at once with kRequestQueueFullReason.
inline constexpr size_t kMaxWaitingRequests = 8;
inline constexpr const char* kRequestQueueFullReason =
    "program: too many requests are waiting; try again when they are done";

// A text another program sent, for the log: the first maxBytes, bytes other than printable
// ASCII as \xNN, and the whole length when it was cut.
std::string LogExcerpt(const std::string& text, size_t maxBytes = 64);

}  // namespace vundro
