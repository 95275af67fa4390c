// The device side of the virtual HID devices: runs the emulators of an emulation file, makes
// each plugged device's interfaces root devices of the system (driven by vundro_vhid.sys), and
// answers every report the driver passes on. Plugging and unplugging (the file's [Events] and
// its control file) add and remove the devices, so the program sees the system's own arrivals
// and removals. Never shipped.
//
//   vhid_host <emulation file> [--program-dir <dir>] [--ready <file>] [--stop <file>]
//   vhid_host --remove-all
#include <windows.h>
// clang-format off
#include <setupapi.h>
#include <newdev.h>
// clang-format on

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulation_file.h"
#include "hot_plug_control.h"
#include "platform/text.h"
#include "platform/win32/wide.h"

extern "C" {
#include "vhid_protocol.h"
}

namespace vundro::emu {
namespace {

constexpr wchar_t kHardwareId[] = L"VundroVirtualHid";
constexpr wchar_t kDriverFile[] = L"vundro_vhid.sys";
constexpr wchar_t kInfFile[] = L"vundro_vhid.inf";
constexpr LONG kStatusSuccess = 0;
constexpr LONG kStatusUnsuccessful = static_cast<LONG>(0xC0000001);
constexpr LONG kStatusDeviceNotConnected = static_cast<LONG>(0xC000009D);
constexpr LONG kStatusIoTimeout = static_cast<LONG>(0xC00000B5);
constexpr LONG kStatusCancelled = static_cast<LONG>(0xC0000120);
constexpr LONG kStatusInvalidParameter = static_cast<LONG>(0xC000000D);
// A device that never answers holds its request until it is cancelled. Wine's class driver
// never passes a cancel down to the minidriver, so here the request is held this long, far
// beyond the program's own 2 s, or until the host ends, and then ends as cancelled; a program
// without a time-out of its own waits the whole time. Meanwhile every other call into the HID
// stack waits too: Wine's class driver serves every device of the driver on one thread. A
// marker file says that a request is held.
constexpr DWORD kNoAnswerHoldMs = 15000;

void Log(const char* format, const std::string& text) {
  std::fprintf(stderr, format, text.c_str());
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

std::wstring ExeFolder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, n);
  return folder.substr(0, folder.find_last_of(L"\\/"));
}

// ---- report descriptors -----------------------------------------------------------------

void Item(std::vector<uint8_t>* d, uint8_t tag, uint32_t value, int bytes) {
  d->push_back(static_cast<uint8_t>(tag | (bytes == 4 ? 3 : bytes)));
  for (int i = 0; i < bytes; ++i) d->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// One application collection with the interface's usage, and one report of each kind it has,
// every byte after the report ID a vendor value.
std::vector<uint8_t> ReportDescriptor(const InterfaceSpec& spec) {
  std::vector<uint8_t> d;
  Item(&d, 0x04, spec.usagePage, 2);  // usage page
  Item(&d, 0x08, spec.usage, 2);      // usage
  Item(&d, 0xA0, 0x01, 1);            // collection (application)
  if (spec.reportId) Item(&d, 0x84, spec.reportId, 1);
  const struct {
    int length;
    uint8_t main;
  } reports[] = {{spec.inputLength, 0x80}, {spec.outputLength, 0x90}, {spec.featureLength, 0xB0}};
  for (const auto& r : reports) {
    if (r.length < 2) continue;
    Item(&d, 0x08, 0x01, 1);                                 // usage
    Item(&d, 0x14, 0x00, 1);                                 // logical minimum
    Item(&d, 0x24, 0xFF, 2);                                 // logical maximum
    Item(&d, 0x74, 0x08, 1);                                 // report size
    Item(&d, 0x94, static_cast<uint32_t>(r.length - 1), 2);  // report count
    Item(&d, r.main, 0x02, 1);                               // data, variable, absolute
  }
  d.push_back(0xC0);
  return d;
}

// ---- devices of the system --------------------------------------------------------------

struct Node {
  std::wstring instanceId;
};

std::wstring Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return Widen(text);
}

bool SetValue(HKEY key, const wchar_t* name, DWORD type, const void* data, size_t size) {
  return RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) == ERROR_SUCCESS;
}

bool SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
  return SetValue(key, name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

bool SetNumber(HKEY key, const wchar_t* name, DWORD value) {
  return SetValue(key, name, REG_DWORD, &value, sizeof value);
}

// Adds one root device for an interface and installs the driver on it.
bool AddNode(const std::wstring& instanceId, const std::wstring& key, const EmulatedDevice& device,
             const InterfaceSpec& spec, bool usbDevice, const std::wstring& inf) {
  static const GUID hidClass = {0x745a17a0, 0x74d3, 0x11d0, {0xb6, 0xfe, 0x00, 0xa0, 0xc9, 0x0f, 0x57, 0xda}};
  HDEVINFO set = SetupDiCreateDeviceInfoList(&hidClass, nullptr);
  if (set == INVALID_HANDLE_VALUE) return false;
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  bool ok = SetupDiCreateDeviceInfoW(set, instanceId.c_str(), &hidClass, nullptr, nullptr, 0, &info) != FALSE;
  // Its own ID first, so that the driver is installed on this device alone; the INF matches the second.
  const std::wstring ownId = L"VundroVirtualHid\\" + instanceId.substr(5, instanceId.find(L'\\', 5) - 5) + L"#" +
                             instanceId.substr(instanceId.rfind(L'\\') + 1);
  std::wstring ids = ownId + L'\0' + kHardwareId + L'\0' + L'\0';
  ok = ok && SetupDiSetDeviceRegistryPropertyW(set, &info, SPDRP_HARDWAREID, reinterpret_cast<const BYTE*>(ids.data()),
                                               static_cast<DWORD>(ids.size() * sizeof(wchar_t)));
  ok = ok && SetupDiCallClassInstaller(DIF_REGISTERDEVICE, set, &info);
  if (ok) {
    HKEY reg = SetupDiCreateDevRegKeyW(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
    ok = reg != INVALID_HANDLE_VALUE;
    if (ok) {
      const std::vector<uint8_t> descriptor = ReportDescriptor(spec);
      ok = SetText(reg, L"VhidKey", key) && SetText(reg, L"VhidProduct", Widen(spec.product)) &&
           SetValue(reg, L"VhidReportDescriptor", REG_BINARY, descriptor.data(), descriptor.size()) &&
           SetNumber(reg, L"VhidVendorId", device.vid()) && SetNumber(reg, L"VhidProductId", device.pid()) &&
           SetNumber(reg, L"VhidVersion", 0x0100) && (!usbDevice || SetNumber(reg, L"VhidUsbDevice", 1));
      RegCloseKey(reg);
    }
  }
  SetupDiDestroyDeviceInfoList(set);
  BOOL reboot = FALSE;
  ok = ok && UpdateDriverForPlugAndPlayDevicesW(nullptr, ownId.c_str(), inf.c_str(), INSTALLFLAG_FORCE, &reboot);
  if (!ok) Log("vhid_host: cannot add %s", Narrow(instanceId) + " (error " + std::to_string(GetLastError()) + ")");
  return ok;
}

void RemoveNode(const std::wstring& instanceId) {
  HDEVINFO set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
  if (set == INVALID_HANDLE_VALUE) return;
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  if (SetupDiOpenDeviceInfoW(set, instanceId.c_str(), nullptr, 0, &info))
    SetupDiCallClassInstaller(DIF_REMOVE, set, &info);
  SetupDiDestroyDeviceInfoList(set);
}

// Every virtual device left by an earlier host (they stay installed across Wine's restarts).
void RemoveAllNodes() {
  HDEVINFO set = SetupDiGetClassDevsW(nullptr, L"ROOT", nullptr, DIGCF_ALLCLASSES);
  if (set == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> ours;
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &info); ++i) {
    wchar_t ids[1024] = {};
    if (!SetupDiGetDeviceRegistryPropertyW(set, &info, SPDRP_HARDWAREID, nullptr, reinterpret_cast<BYTE*>(ids),
                                           sizeof ids - 2 * sizeof(wchar_t), nullptr))
      continue;
    bool match = false;
    for (const wchar_t* p = ids; *p; p += wcslen(p) + 1) match = match || _wcsicmp(p, kHardwareId) == 0;
    wchar_t instance[512];
    if (match && SetupDiGetDeviceInstanceIdW(set, &info, instance, 512, nullptr)) ours.push_back(instance);
  }
  SetupDiDestroyDeviceInfoList(set);
  for (const std::wstring& id : ours) RemoveNode(id);
}

std::string ReadAll(const std::wstring& path) {
  std::string data;
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return data;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) data.append(buffer, n);
  std::fclose(f);
  return data;
}

// Puts the driver where its service finds it; a loaded driver is not replaced.
bool SameFile(const std::wstring& a, const std::wstring& b) {
  const std::string x = ReadAll(a), y = ReadAll(b);
  return !x.empty() && x == y;
}

bool InstallDriver() {
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring target = std::wstring(system) + L"\\drivers\\" + kDriverFile;
  const std::wstring source = ExeFolder() + L"\\" + kDriverFile;
  // Never written over while winedevice has it mapped: scripts end the prefix's processes
  // before a changed driver is installed.
  if (SameFile(source, target) || CopyFileW(source.c_str(), target.c_str(), FALSE)) return true;
  return GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The paths of the present HID interfaces, in lower case.
std::vector<std::wstring> HidInterfacePaths() {
  static const GUID hid = {0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
  std::vector<std::wstring> paths;
  HDEVINFO set = SetupDiGetClassDevsW(&hid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return paths;
  SP_DEVICE_INTERFACE_DATA item{};
  item.cbSize = sizeof item;
  for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &hid, i, &item); ++i) {
    DWORD size = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &item, nullptr, 0, &size, nullptr);
    std::vector<DWORD> storage(size / sizeof(DWORD) + 2, 0);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &item, detail, size, nullptr, nullptr)) continue;
    std::wstring path = detail->DevicePath;
    for (wchar_t& c : path) c = static_cast<wchar_t>(towlower(c));
    paths.push_back(path);
  }
  SetupDiDestroyDeviceInfoList(set);
  return paths;
}

// Waits until the class driver has made the HID interface of every node (it does so after the
// node's driver started).
void WaitForInterfaces(const std::vector<std::wstring>& instanceIds) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const std::vector<std::wstring> paths = HidInterfacePaths();
    bool all = true;
    for (std::wstring id : instanceIds) {
      // ROOT\VID_..&MI_01\0001 is interface hid#vid_..&mi_01#0001#{...}
      id = id.substr(5);
      for (wchar_t& c : id) c = c == L'\\' ? L'#' : static_cast<wchar_t>(towlower(c));
      bool found = false;
      for (const std::wstring& p : paths) found = found || p.find(L"hid#" + id + L"#") != std::wstring::npos;
      all = all && found;
    }
    if (all) return;
    Sleep(50);
  }
  Log("vhid_host: %s", "a device's HID interfaces did not appear");
}

// ---- the host ---------------------------------------------------------------------------

struct HostedInterface {
  std::shared_ptr<EmulatedDevice> device;
  int index = 0;
};

class Host {
 public:
  Host(EmulatedHidSystem& system, std::vector<AttachedDevice> attached)
      : system_(system), attached_(std::move(attached)), inf_(ExeFolder() + L"\\" + kInfFile) {
    for (const AttachedDevice& a : attached_)
      for (size_t i = 0; i < a.device->interfaces().size(); ++i)
        interfaces_[a.section + "/" + std::to_string(i)] = {a.device, static_cast<int>(i)};
  }

  // The device's interfaces as root devices, then the node that stands for the USB device,
  // whose arrival the program hears. Its own collection matches no driver.
  void Plug(const std::shared_ptr<EmulatedDevice>& device) {
    const AttachedDevice* a = Find(device);
    if (!a) return;
    const auto& specs = device->interfaces();
    const std::string ids = Format("VID_%04X&PID_%04X", device->vid(), device->pid());
    std::vector<std::wstring> nodes;
    for (size_t i = 0; i < specs.size(); ++i) {
      const std::string collection =
          specs[i].collection.empty() ? Format("mi_%02d", static_cast<int>(i)) : specs[i].collection;
      nodes.push_back(L"ROOT\\" + Upper(ids + "&" + collection) + L"\\" + Serial(*a));
      AddNode(nodes.back(), Widen(a->section + "/" + std::to_string(i)), *device, specs[i], false, inf_);
    }
    WaitForInterfaces(nodes);
    InterfaceSpec usb = MakeInterface(0xFFFF, 0xFFFF, 0, 0, 2, device->name());
    nodes.push_back(L"ROOT\\USB#" + Upper(ids) + L"\\" + Serial(*a));
    AddNode(nodes.back(), Widen(a->section + "/usb"), *device, usb, true, inf_);
    std::lock_guard lock(mutex_);
    nodes_[device.get()] = nodes;
  }

  void Unplug(const std::shared_ptr<EmulatedDevice>& device) {
    std::vector<std::wstring> nodes;
    {
      std::lock_guard lock(mutex_);
      nodes.swap(nodes_[device.get()]);
    }
    // The node that stands for the USB device goes last, as the device's removal.
    for (const std::wstring& n : nodes) RemoveNode(n);
  }

  // Unplugged first: that ends the reads the class driver waits on, which a removal waits for.
  void RemoveAll() {
    for (const AttachedDevice& a : attached_) {
      if (system_.IsPlugged(a.device)) system_.Unplug(a.device);
      Unplug(a.device);
    }
  }

  void Serve(HANDLE pipe) {
    VHID_REQUEST request{};
    DWORD got = 0;
    std::vector<uint8_t> in;
    if (!ReadExactly(pipe, &request, VHID_REQUEST_HEADER) || request.magic != VHID_MAGIC ||
        request.length > VHID_MAX_REPORT || request.capacity > VHID_MAX_REPORT ||
        !ReadExactly(pipe, request.data, request.length)) {
      CloseHandle(pipe);
      return;
    }
    (void)got;
    VHID_ANSWER answer{};
    answer.magic = VHID_MAGIC;
    answer.status = Answer(request, &answer);
    DWORD written = 0;
    WriteFile(pipe, &answer, VHID_ANSWER_HEADER + answer.length, &written, nullptr);
    FlushFileBuffers(pipe);
    CloseHandle(pipe);
  }

 private:
  static bool ReadExactly(HANDLE pipe, void* buffer, DWORD length) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (length) {
      DWORD n = 0;
      if (!ReadFile(pipe, p, length, &n, nullptr) || n == 0) return false;
      p += n;
      length -= n;
    }
    return true;
  }

  const AttachedDevice* Find(const std::shared_ptr<EmulatedDevice>& device) const {
    for (const AttachedDevice& a : attached_)
      if (a.device == device) return &a;
    return nullptr;
  }

  std::wstring Serial(const AttachedDevice& a) const {
    return Widen(Format("%04d", static_cast<int>(&a - attached_.data()) + 1));
  }

  static LONG StatusOf(uint32_t error) {
    switch (error) {
      case kErrorDeviceNotConnected:
      case kErrorFileNotFound: return kStatusDeviceNotConnected;
      case kErrorSemTimeout: return kStatusIoTimeout;
      default: return kStatusUnsuccessful;
    }
  }

  LONG Answer(const VHID_REQUEST& request, VHID_ANSWER* answer) {
    wchar_t keyText[VHID_KEY_CHARS + 1] = {};
    for (int i = 0; i < VHID_KEY_CHARS; ++i) keyText[i] = static_cast<wchar_t>(request.key[i]);
    const auto it = interfaces_.find(Narrow(keyText));
    if (it == interfaces_.end()) return kStatusDeviceNotConnected;
    const HostedInterface& hosted = it->second;
    const InterfaceSpec spec = hosted.device->interfaces()[hosted.index];
    // Without report IDs the class driver leaves out byte 0; the device sees it as 0.
    const size_t offset = spec.reportId ? 0 : 1;
    const HidHandle handle = system_.Open(EmulatedHidSystem::InterfacePath(*hosted.device, hosted.index),
                                          kHidAccessReadWrite, kHidFlagOverlapped);
    if (!handle) return StatusOf(system_.LastError());
    std::vector<uint8_t> report(offset + request.length, 0);
    std::copy(request.data, request.data + request.length, report.begin() + static_cast<long>(offset));
    LONG status = kStatusSuccess;
    switch (request.kind) {
      case VHID_SET_FEATURE:
        if (!system_.SetFeature(handle, report.data(), report.size())) status = StatusOf(system_.LastError());
        break;
      case VHID_WRITE:
      case VHID_SET_OUTPUT:
        if (!system_.Write(handle, report.data(), report.size())) status = StatusOf(system_.LastError());
        break;
      case VHID_GET_FEATURE: {
        // A device that answers short sends only the first half of its report (the emulated
        // system gives the full length with the rest zero).
        const EmulatedFaults& faults = hosted.device->faults;
        const bool shortAnswer = faults.faultKind == ReportFault::kWrongLength &&
                                 faults.faultAtReport == hosted.device->ForegroundReportCount() + 1;
        if (!system_.GetFeature(handle, report.data(), report.size())) {
          status = StatusOf(system_.LastError());
        } else {
          const size_t answered = shortAnswer ? report.size() / 2 : report.size();
          answer->length = static_cast<unsigned>(std::min<size_t>(answered - offset, request.capacity));
          std::copy(report.begin() + static_cast<long>(offset),
                    report.begin() + static_cast<long>(offset + answer->length), answer->data);
        }
        break;
      }
      case VHID_READ: {
        std::vector<uint8_t> input(static_cast<size_t>(std::max(spec.inputLength, 1)), 0);
        const HidEvent event = system_.MakeEvent();
        uint32_t n = 0;
        const HidReadResult r = system_.ReadReport(handle, input.data(), input.size(), event, 0, &n);
        system_.CloseEvent(event);
        if ((r == HidReadResult::kCompleted || r == HidReadResult::kCompletedAtOnce) && n > offset) {
          answer->length = static_cast<unsigned>(std::min<size_t>(n - offset, request.capacity));
          std::copy(input.begin() + static_cast<long>(offset),
                    input.begin() + static_cast<long>(offset + answer->length), answer->data);
        } else {
          status = StatusOf(system_.LastError());
        }
        break;
      }
      default: status = kStatusInvalidParameter;
    }
    system_.Close(handle);
    if (status != kStatusIoTimeout) return status;
    // Ended as cancelled, never as a time-out: a program that reports a time-out had its own.
    Hold();
    return kStatusCancelled;
  }

  void Hold() {
    const std::wstring marker = Widen(heldMarker_);
    if (!heldMarker_.empty()) {
      if (FILE* f = _wfopen(marker.c_str(), L"w")) std::fclose(f);
    }
    const ULONGLONG end = GetTickCount64() + kNoAnswerHoldMs;
    while (GetTickCount64() < end &&
           (stopFile_.empty() || GetFileAttributesW(Widen(stopFile_).c_str()) == INVALID_FILE_ATTRIBUTES))
      Sleep(50);
    if (!heldMarker_.empty()) DeleteFileW(marker.c_str());
  }

 public:
  // Where the marker of a held request goes, and the file whose appearance ends the host.
  void SetFiles(std::string heldMarker, std::string stopFile) {
    heldMarker_ = std::move(heldMarker);
    stopFile_ = std::move(stopFile);
  }

 private:
  std::string heldMarker_, stopFile_;

  EmulatedHidSystem& system_;
  std::vector<AttachedDevice> attached_;
  std::map<std::string, HostedInterface> interfaces_;
  std::wstring inf_;
  std::mutex mutex_;
  std::map<const EmulatedDevice*, std::vector<std::wstring>> nodes_;
};

void ServePipe(Host& host, std::atomic<bool>& stop) {
  while (!stop) {
    HANDLE pipe = CreateNamedPipeW(VHID_PIPE_NAME, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                   PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
      Sleep(10);
      continue;
    }
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
      CloseHandle(pipe);
      continue;
    }
    std::thread([&host, pipe] { host.Serve(pipe); }).detach();
  }
}

int Run(int argc, wchar_t** argv) {
  std::string file, programDir, readyFile, stopFile;
  bool removeAll = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = Narrow(argv[i]);
    const bool more = i + 1 < argc;
    if (arg == "--program-dir" && more)
      programDir = Narrow(argv[++i]);
    else if (arg == "--ready" && more)
      readyFile = Narrow(argv[++i]);
    else if (arg == "--stop" && more)
      stopFile = Narrow(argv[++i]);
    else if (arg == "--remove-all")
      removeAll = true;
    else
      file = arg;
  }
  // Definition paths are joined to the folder as they stand.
  if (!programDir.empty() && programDir.back() != '\\' && programDir.back() != '/') programDir += '\\';
  RemoveAllNodes();
  if (removeAll) return 0;
  if (file.empty()) {
    std::fprintf(stderr, "usage: vhid_host <emulation file> [--program-dir <dir>] [--ready <file>] [--stop <file>]\n");
    return 2;
  }
  if (!InstallDriver()) {
    Log("vhid_host: cannot install the driver%s", "");
    return 1;
  }
  EmulatedHidSystem system;
  system.SetTracing(false);
  const EmulationConfig config = ReadEmulationFile(file, programDir);
  for (const std::string& p : config.problems) Log("vhid_host: %s", p);
  std::vector<AttachedDevice> attached;
  for (const std::string& p : AttachDevices(system, config, &attached)) Log("vhid_host: %s", p);
  if (!config.stateFile.empty()) system.SetStateFile(config.stateFile);
  Host host(system, attached);
  host.SetFiles(programDir.empty() ? std::string() : programDir + "vhid-held", stopFile);
  std::atomic<bool> stop{false};
  std::thread server([&] { ServePipe(host, stop); });
  for (const AttachedDevice& a : attached)
    if (system.IsPlugged(a.device)) host.Plug(a.device);
  // Devices come and go on a thread of their own: an unplug can happen inside a report call
  // (UnplugAfter), whose answer must not wait for the removal, which waits for the driver.
  std::mutex changesMutex;
  std::condition_variable changed;
  std::deque<DeviceEvent> changes;
  bool ending = false;
  std::thread changer([&] {
    std::unique_lock lock(changesMutex);
    for (;;) {
      changed.wait(lock, [&] { return ending || !changes.empty(); });
      if (changes.empty()) return;
      const DeviceEvent event = changes.front();
      changes.pop_front();
      lock.unlock();
      for (const AttachedDevice& a : attached) {
        if (a.device->name() != event.name || a.device->vid() != event.vid || a.device->pid() != event.pid) continue;
        if (event.arrival && system.IsPlugged(a.device)) host.Plug(a.device);
        if (!event.arrival && !system.IsPlugged(a.device)) host.Unplug(a.device);
      }
      lock.lock();
    }
  });
  system.SetDeviceEventCallback([&](const DeviceEvent& event) {
    std::lock_guard lock(changesMutex);
    changes.push_back(event);
    changed.notify_one();
  });
  DeleteFileW(Widen(config.controlFile).c_str());
  HotPlugControl hotPlug(system, attached, config.events, config.controlFile);
  hotPlug.Start();
  if (!readyFile.empty()) {
    FILE* f = _wfopen(Widen(readyFile).c_str(), L"w");
    if (f) std::fclose(f);
  }
  while (stopFile.empty() || GetFileAttributesW(Widen(stopFile).c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(100);
  hotPlug.Stop();
  {
    std::lock_guard lock(changesMutex);
    ending = true;
    changed.notify_one();
  }
  changer.join();
  system.SetDeviceEventCallback(nullptr);
  host.RemoveAll();
  stop = true;
  // Wakes the server from its wait for a connection.
  HANDLE wake = CreateFileW(VHID_PIPE_NAME, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (wake != INVALID_HANDLE_VALUE) CloseHandle(wake);
  server.join();
  return 0;
}

}  // namespace
}  // namespace vundro::emu

int wmain(int argc, wchar_t** argv) { return vundro::emu::Run(argc, argv); }
