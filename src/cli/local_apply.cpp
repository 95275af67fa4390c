/*
 * Holds what the vundroctl commands share for working through the running program or alone.
 * LoadProgramSettings fills the program's globals from the folder's configuration and texts.
 * WithProgramOrAlone uses named mutexes and the main window to decide whether a request goes to
 * the program or runs here. Running here, WithAttachedDevices opens the profile store and an
 * AttachedDevices list, which keeps drivers only for found devices and deletes them when
 * destroyed; ApplyCurrentProfileLocally then writes the current profile and saves the profile
 * files.
 */
#include "cli/local_apply.h"

#include <cstdio>
#include <mutex>

#include "base/config.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/texts.h"
#include "catalogue/profile_store.h"
#include "devices/apply_steps.h"
#include "devices/device_blocks.h"
#include "devices/hid_access.h"
#include "devices/hid_dev.h"
#include "devices/init_hid_dev.h"
#include "mainwnd/lighting_sync.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/window_request.h"

namespace vundro::cli {
namespace {

// The program may be starting or closing when we come: it gets this long to be either.
constexpr uint32_t kProgramWaitMs = 5000;
constexpr uint32_t kProgramPollMs = 50;

}  // namespace

void LoadProgramSettings(const std::string& exeDir) {
  gszExeDir = exeDir;
  ReadConfig();
  // An empty appdir leaves gszAppDataDir empty, which the commands report as no appdir; otherwise
  // it is the local application-data folder, then appdir, then a trailing separator.
  gszAppDataDir = gVar.appdir.empty() ? std::string() : GetLocalAppDataDir() + kPathSep + gVar.appdir + kPathSep;
  // A fresh account may not have the parents yet either (~/.local/share natively).
  if (!gszAppDataDir.empty()) CreateDirWithParents(gszAppDataDir);
  const std::string folder = SelectedLangFolder();
  // Without a selected language folder, the text.xml beside the program is read.
  LoadTexts(folder.empty() ? exeDir + "text.xml" : exeDir + "Text" + kPathSep + folder + kPathSep + "text.xml");
  if (gVar.pszTitle.empty()) gVar.pszTitle = TruncateUtf16Units(tc_title, 49);
}

// Options come as --name=value or as a name followed by its value word. A last word with no value
// fails, with "needs a value" for an option and "unexpected argument" otherwise. --emulate is
// skipped here, with its value consumed, because the emulation choice reads it.
bool ParseApplyArguments(const std::vector<std::string>& args, LightingRequest* request, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    const size_t equals = name.find('=');
    if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      *error = name.rfind("--", 0) == 0 ? name + " needs a value" : "unexpected argument " + name;
      return false;
    }
    if (name == "--emulate") continue;  // taken by the emulation choice
    if (!ParseLightingOption(name, value, request, error)) return false;
  }
  return true;
}

// Stops and deletes each driver still attached, then empties the list; Detect has already deleted
// the drivers of absent devices.
AttachedDevices::~AttachedDevices() {
  for (DeviceDefinition* d : list_.Items()) {
    if (!d->pDriver) continue;
    d->pDriver->StopDev();
    delete d->pDriver;
    d->pDriver = nullptr;
  }
  list_.RemoveAll();
}

bool AttachedDevices::Detect(const std::string& exeDir, std::string* problem) {
  ScanDefinitions(exeDir, list_);
  const InterfaceListingScope listing;  // one enumeration for every definition's search
  for (DeviceDefinition* d : list_.Items()) {
    if (!InitHidDev(d)) continue;
    // More than one device of a model ends detection with a problem text; drivers made so far stay
    // attached, and the destructor cleans them up.
    const int n = d->pDriver->FindDev(0, 0);
    if (n > 1) {
      if (problem)
        *problem = Format("%d devices of the model %s are attached; only one is supported", n, d->Name.c_str());
      return false;
    }
    // A device counts as present when exactly one was found, or when Suwnd is non-zero, which
    // keeps the driver even if none was found.
    d->bPresent = n == 1 || gVar.Suwnd != 0 ? 1 : 0;
    if (!d->bPresent) {
      delete d->pDriver;
      d->pDriver = nullptr;
    }
  }
  return true;
}

std::vector<DeviceDefinition*> AttachedDevices::Present() const {
  std::vector<DeviceDefinition*> present;
  for (DeviceDefinition* d : list_.Items())
    if (d->bPresent == 1 && d->pDriver) present.push_back(d);
  return present;
}

int WithProgramOrAlone(const char* command, const std::function<int(WindowHandle)>& throughProgram,
                       const std::function<int()>& alone) {
  const uint64_t start = GetClock().NowMs();
  for (;;) {
    // The mark first: a program start that finds the mutex then knows to wait for us.
    const uintptr_t tool = OpenNamedMutex(kToolMutexName, nullptr);
    bool existed = false;
    // An instance mutex that did not exist before this call means no program runs; both handles
    // stay open until the local work has finished.
    const uintptr_t mutex = OpenNamedMutex(kInstanceMutexName, &existed);
    if (!existed) {
      const int status = alone();
      CloseNamedMutex(mutex);
      CloseNamedMutex(tool);
      return status;
    }
    CloseNamedMutex(mutex);
    CloseNamedMutex(tool);
    // Only the program's own window: the request carries the user's choice.
    if (const WindowHandle window = FindTopLevelWindow(kMainWindowClass, gVar.pszTitle, kRunningWindowProperty))
      return throughProgram(window);
    // While the mutex exists but the window cannot be found, polling repeats every 50 ms until 5
    // seconds after the first try, then the command gives up with status 1.
    if (GetClock().NowMs() - start >= kProgramWaitMs) {
      std::fprintf(stderr, "vundroctl %s: %s is starting or closing; try again in a moment\n", command,
                   gVar.pszTitle.c_str());
      return 1;
    }
    GetClock().Sleep(kProgramPollMs);
  }
}

ApplyReport ApplyLocally(const LightingRequest& request, const std::vector<DeviceDefinition*>& present, CProList& store,
                         const std::string& appDataDir) {
  // When ApplyLightingRequest fails, the report holds only the no-current-profile line, and
  // nothing is written or saved.
  if (!ApplyLightingRequest(store.GetCurrent(), request)) {
    ApplyReport report;
    report.failures.push_back("profiles: no current profile");
    return report;
  }
  return ApplyCurrentProfileLocally(present, store, appDataDir);
}

ApplyReport ApplyCurrentProfileLocally(const std::vector<DeviceDefinition*>& present, CProList& store,
                                       const std::string& appDataDir) {
  ApplyReport report;
  Profile* profile = store.GetCurrent();
  if (!profile) {
    report.failures.push_back("profiles: no current profile");
    return report;
  }
  // The program's own dispatch does the same: every present device gets a block, and none takes
  // a block that another present device holds (the catalogue's flags are the window's, not ours).
  for (DeviceDefinition* d : present)
    if (FindDeviceProfile(d, profile)) CountDeviceUse(d, store);
  EnsurePresentBlocks(present, store);
  SyncLED(present, profile);
  for (DeviceDefinition* d : present) {
    if (!WritesLighting(*d)) continue;
    CHidDev& driver = *d->pDriver;
    // Boxes a driver would raise are the window's business: the report line says it.
    DeferredApplyMessages boxes;
    std::lock_guard access(driver.m_accessLock);
    // A driver without a device handle is a failure unless GoWithNoDev is set, in which case
    // ApplySetting still runs.
    if (!driver.GetDevHandle() && !gVar.GoWithNoDev) {
      report.failures.push_back(d->Name + ": not connected");
    } else if (!driver.ApplySetting(profile, 0, 1067, APPLY_LED)) {
      report.failures.push_back(d->Name + ": update settings failed");
    } else {
      ++report.written;
    }
  }
  // Both profile files are saved even when some device failed; each failed save adds its own line.
  if (!SaveProfiles(store, appDataDir)) report.failures.push_back("profiles: pro.dct could not be saved");
  if (!SaveCurrentId(store, appDataDir)) report.failures.push_back("profiles: curid.dct could not be saved");
  return report;
}

std::vector<std::string> WithoutEmulateArguments(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  // Drops --emulate with the word after it and any --emulate=... word, keeping the other words in
  // order.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--emulate") {
      ++i;
    } else if (args[i].rfind("--emulate=", 0) != 0) {
      words.push_back(args[i]);
    }
  }
  return words;
}

void PrintUnansweredRequest(const char* command, WindowRequestStatus status) {
  const char* why = "";
  switch (status) {
    case WindowRequestStatus::kAnswered: return;
    case WindowRequestStatus::kRefused: why = "the program refused the request"; break;
    case WindowRequestStatus::kNoAnswer: why = "the program has not answered"; break;
    case WindowRequestStatus::kGone: why = "the program closed before it answered"; break;
    case WindowRequestStatus::kFailed: why = "no window to receive the answer"; break;
  }
  std::fprintf(stderr, "vundroctl %s: %s\n", command, why);
}

int WithAttachedDevices(const char* command, const std::string& exeDir,
                        const std::function<int(const std::vector<DeviceDefinition*>&)>& work) {
  // The profile store is opened before detection and emptied after the drivers are stopped,
  // whatever work returns; a detection problem gives 1 without running work.
  if (gszAppDataDir.empty()) {
    std::fprintf(stderr, "vundroctl %s: no appdir in %scfg.ini\n", command, exeDir.c_str());
    return 1;
  }
  OpenProfileStore(ProfileStore, gszAppDataDir, tc_protitle);
  CSupportDevList list;
  std::string problem;
  int status = 1;
  {
    AttachedDevices devices(list);
    if (devices.Detect(exeDir, &problem)) {
      status = work(devices.Present());
    } else {
      std::fprintf(stderr, "vundroctl %s: %s\n", command, problem.c_str());
    }
  }
  ProfileStore.RemoveAll();
  return status;
}

}  // namespace vundro::cli
