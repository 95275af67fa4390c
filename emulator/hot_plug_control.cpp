/*
 * Turns text into plug, unplug, reset and fault actions on emulated devices. ParseHotPlugEvent
 * reads the scheduled lines of the emulation file. Poll runs the events whose time has come, in
 * time order and each once, then takes the control file and runs each of its lines through Run.
 * Run finds the device by section or name and calls EmulatedHidSystem or the device. Start runs
 * Poll on a thread until Stop, and the destructor calls Stop, so the thread never outlives the
 * object.
 */
#include "hot_plug_control.h"

#include <algorithm>
#include <charconv>

#include "base/log.h"
#include "platform/system.h"
#include "platform/text.h"

namespace vundro::emu {
namespace {

// Spaces, tabs and the carriage returns of files written on Windows.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  // find_last_not_of cannot fail here because a non-blank character exists; " a " gives first 1
  // and last 1, so the length is 1.
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// "plug" or "unplug" and the rest of the text, trimmed.
bool SplitAction(std::string_view text, bool* plug, std::string* device) {
  text = Trim(text);
  // The verb ends at a space, tab or comma, so "unplug, Device2" and "unplug , Device2" both give
  // unplug. The second leaves ", Device2", whose comma is dropped below.
  const size_t space = text.find_first_of(" \t,");
  const std::string_view verb = text.substr(0, space);
  if (EqualsNoCase(verb, "plug")) {
    *plug = true;
  } else if (EqualsNoCase(verb, "unplug")) {
    *plug = false;
  } else {
    return false;
  }
  std::string_view rest = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  rest = Trim(rest);
  if (!rest.empty() && rest[0] == ',') rest = Trim(rest.substr(1));
  *device = std::string(rest);
  // A verb with no device after it fails.
  return !device->empty();
}

}  // namespace

bool ParseHotPlugEvent(const std::string& text, HotPlugEvent* event) {
  const std::string_view all = Trim(text);
  const size_t comma = all.find(',');
  if (comma == std::string_view::npos) return false;
  const std::string_view time = Trim(all.substr(0, comma));
  uint64_t ms = 0;
  // from_chars must consume the whole trimmed field, so "500ms" or "-5" is rejected instead of
  // being read as 500 or wrapped.
  const auto [end, ec] = std::from_chars(time.data(), time.data() + time.size(), ms);
  if (time.empty() || ec != std::errc() || end != time.data() + time.size()) return false;
  event->atMs = ms;
  return SplitAction(all.substr(comma + 1), &event->plug, &event->device);
}

HotPlugControl::HotPlugControl(EmulatedHidSystem& system, std::vector<AttachedDevice> devices,
                               std::vector<HotPlugEvent> events, std::string controlFile)
    : system_(system), devices_(std::move(devices)), events_(std::move(events)), controlFile_(std::move(controlFile)) {
  // stable_sort keeps events with equal times in the order the file gave them, so Poll runs them
  // in that order.
  std::stable_sort(events_.begin(), events_.end(),
                   [](const HotPlugEvent& a, const HotPlugEvent& b) { return a.atMs < b.atMs; });
}

HotPlugControl::~HotPlugControl() { Stop(); }

std::shared_ptr<EmulatedDevice> HotPlugControl::Lookup(const std::string& nameOrSection) const {
  // Sections are searched before names, so when one device's name equals another's section, the
  // section wins.
  for (const AttachedDevice& d : devices_)
    if (EqualsNoCase(d.section, nameOrSection)) return d.device;
  for (const AttachedDevice& d : devices_)
    if (EqualsNoCase(d.device->name(), nameOrSection)) return d.device;
  return nullptr;
}

bool HotPlugControl::RunFault(std::string_view args) {
  // "<device>, <k>, <fault>"
  std::vector<std::string_view> parts;
  // The text is split at every comma, so an extra comma changes the part count and the command is
  // refused.
  for (std::string_view rest = args;;) {
    const size_t comma = rest.find(',');
    parts.push_back(Trim(rest.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  int k = 0;
  ReportFault fault = ReportFault::kNone;
  bool number = false;
  if (parts.size() == 3) {
    const char* end = parts[1].data() + parts[1].size();
    const auto [ptr, ec] = std::from_chars(parts[1].data(), end, k);
    number = ec == std::errc() && ptr == end;
  }
  // With fewer or more than three parts, number stays false and the check stops before parts[2] is
  // read; k must be at least 1.
  if (!number || k < 1 || !ParseReportFault(parts[2], &fault)) {
    pfnLog("Emulation: unknown command \"fault %s\" (fault <device>, <report>, <kind>)", std::string(args).c_str());
    return false;
  }
  const std::shared_ptr<EmulatedDevice> device = Lookup(std::string(parts[0]));
  if (!device) {
    pfnLog("Emulation: no device \"%s\" to fault", std::string(parts[0]).c_str());
    return false;
  }
  pfnLog("Emulation: fault %s at report %d from now: %s", device->name().c_str(), k, ReportFaultName(fault));
  device->FaultAtReport(k, fault);
  return true;
}

bool HotPlugControl::Run(const std::string& command) {
  const std::string_view text = Trim(command);
  // The size check needs text after "fault " or "reset "; a bare "reset" falls through to
  // SplitAction and is logged as an unknown command.
  if (text.size() > 6 && EqualsNoCase(text.substr(0, 6), "fault ")) return RunFault(text.substr(6));
  if (text.size() > 6 && EqualsNoCase(text.substr(0, 6), "reset ")) {
    const std::string name(Trim(text.substr(6)));
    const std::shared_ptr<EmulatedDevice> device = Lookup(name);
    if (!device) {
      pfnLog("Emulation: no device \"%s\" to reset", name.c_str());
      return false;
    }
    pfnLog("Emulation: reset %s", device->name().c_str());
    system_.PowerCycle(device);
    return true;
  }
  bool plug = false;
  std::string name;
  if (!SplitAction(command, &plug, &name)) {
    pfnLog("Emulation: unknown command \"%s\" (plug <device> or unplug <device>)", command.c_str());
    return false;
  }
  const std::shared_ptr<EmulatedDevice> device = Lookup(name);
  if (!device) {
    pfnLog("Emulation: no device \"%s\" to %s", name.c_str(), plug ? "plug" : "unplug");
    return false;
  }
  pfnLog("Emulation: %s %s", plug ? "plug" : "unplug", device->name().c_str());
  if (plug)
    system_.Plug(device);
  else
    system_.Unplug(device);
  return true;
}

void HotPlugControl::RunEvent(const HotPlugEvent& event) {
  // The event is rebuilt as a command, so scheduled events share Run's lookup and logging.
  Run(std::string(event.plug ? "plug " : "unplug ") + event.device);
}

// Scheduled events run first. nextEvent_ only moves forward, so each event runs once, and every
// event due by elapsedMs runs within this call.
void HotPlugControl::Poll(uint64_t elapsedMs) {
  system_.Flush();  // a state file that could not be written last time
  while (nextEvent_ < events_.size() && events_[nextEvent_].atMs <= elapsedMs) RunEvent(events_[nextEvent_++]);
  if (controlFile_.empty() || !FileExists(controlFile_)) return;
  // Taken away first, so that a writer never adds to a file that is being read.
  const std::string taken = controlFile_ + ".taken";
  // If the rename fails, the file stays in place and the next poll tries again.
  if (!ReplaceFile(controlFile_, taken)) return;
  const std::optional<std::string> text = ReadFileBytes(taken, 64 * 1024);
  RemoveFile(taken);
  if (!text) return;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = Trim(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Blank lines and lines starting with ; or # are skipped.
    if (!line.empty() && line[0] != ';' && line[0] != '#') Run(std::string(line));
  }
}

void HotPlugControl::Start() {
  // A second Start while the thread runs does nothing.
  if (thread_.joinable()) return;
  Clock& clock = GetClock();
  const uint64_t start = clock.NowMs();
  // start is taken once, so elapsed time counts from Start. The do-while polls at 0 ms before the
  // first sleep, and the loop ends when SleepUnlessStopped returns false.
  thread_ = std::thread([this, &clock, start] {
    do {
      Poll(clock.NowMs() - start);
    } while (clock.SleepUnlessStopped(kPollMs, stop_));
  });
}

void HotPlugControl::Stop() {
  stop_.Stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace vundro::emu
