// pro.dct and curid.dct as the profile store opens them at start-up (with the repair of loaded
// profiles), then the places that index a profile with its own values, and vundroctl's dump.
// First byte: bit 0 set, the rest is curid.dct beside a whole pro.dct; clear, the rest is
// pro.dct: bit 1 set, taken as it is (a file of any size); clear, a list of patches over a
// whole file of five profiles, each patch [offset: 4 bytes LE][length: 1 byte][bytes], the
// offset taken modulo the file size; with bit 2 also set the patched file is then cut to the
// length of its first four bytes (modulo the size plus a little). Bit 3 set: vundroctl's dump
// reads the files as well (slow, so not every run).
#include <cstring>
#include <memory>
#include <string>

#include "base/globals.h"
#include "catalogue/profile.h"
#include "catalogue/profile_store.h"
#include "cli/profile_dump.h"
#include "fuzz_support.h"

using namespace vundro;

namespace {

// Five profiles as a save writes them.
const std::string& WholeFile() {
  static const std::string bytes = [] {
    CProList store;
    for (int i = 0; i < kProfileFileSlots; ++i) {
      auto p = NewProfile();
      InitProfile(p.get(), "Profile " + std::to_string(i + 1));
      p->dwId = static_cast<uint32_t>(0x1000 + i);  // distinct without the 20 ms pauses
      SetSyncDefaults(p.get());
      store.Append(std::move(p));
    }
    std::string dir = fuzz::ScratchDir() + "whole/";
    std::filesystem::create_directories(dir);
    if (SaveProfiles(store, dir) != 1) std::abort();
    std::ifstream in(dir + kProfileFileName, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), {});
    if (s.size() != kProfileFileSize) std::abort();
    return s;
  }();
  return bytes;
}

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::Environment env;
  const std::string& whole = WholeFile();
  const uint8_t mode = data[0];
  const uint8_t* rest = data + 1;
  const size_t restSize = size - 1;
  fuzz::RemoveScratch("app");
  if (mode & 1) {
    fuzz::WriteScratch(std::string("app/") + kProfileFileName, whole);
    fuzz::WriteScratch(std::string("app/") + kCurrentIdFileName, fuzz::AsText(rest, restSize));
  } else if (mode & 2) {
    fuzz::WriteScratch(std::string("app/") + kProfileFileName, fuzz::AsText(rest, restSize));
  } else {
    std::string file = whole;
    size_t i = 0;
    while (i + 5 <= restSize) {
      const size_t offset = Le32(rest + i) % file.size();
      const size_t length = std::min<size_t>(rest[i + 4], restSize - i - 5);
      const size_t fit = std::min(length, file.size() - offset);
      std::memcpy(file.data() + offset, rest + i + 5, fit);
      i += 5 + length;
    }
    if ((mode & 4) && restSize >= 4) file.resize(Le32(rest) % (kProfileFileSize + 4096));
    fuzz::WriteScratch(std::string("app/") + kProfileFileName, file);
  }
  const std::string dir = fuzz::ScratchDir() + "app/";
  CProList store;
  Profile* current = OpenProfileStore(store, dir, "Profile");
  if (!current) std::abort();  // the store always ends with a current profile
  for (Profile* p : store) {
    (void)CurrentSyncEffect(p);
    for (DeviceProfile& block : p->devices) (void)CurrentModeSettings(&block);
    (void)PickDeviceBlock(p);
  }
  if (mode & 8) {
    std::string json, error;
    (void)DescribeProfiles(dir, json, error);
  }
  return 0;
}
