// Saving pro.dct and curid.dct while another program holds them open without delete sharing,
// as a backup tool or a virus scan does: the system then refuses to replace them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "catalogue/profile_store.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/win32/wide.h"
#include "unit/log_capture.h"
#include "unit/test_support.h"

namespace vundro {
namespace {

using test::Le32;

// Another program's handle: reading (and, when asked, writing) allowed to others, deleting not.
class Holder {
 public:
  explicit Holder(const std::string& path, DWORD access = GENERIC_READ)
      : h_(CreateFileW(Widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                       nullptr)) {}
  ~Holder() { Close(); }
  bool Open() const { return h_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (Open()) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }
  // What the holder sees in the file now.
  std::string Read() const {
    SetFilePointer(h_, 0, nullptr, FILE_BEGIN);
    std::string out;
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(h_, buffer, sizeof buffer, &n, nullptr) && n) out.append(buffer, n);
    return out;
  }
  HANDLE handle() const { return h_; }

 private:
  HANDLE h_;
};

// Lets the holders go at a given pause, as a scan that ends while the save waits.
class ReleasingClock : public VirtualClock {
 public:
  void Sleep(uint32_t ms) override {
    VirtualClock::Sleep(ms);
    if (++pauses == releaseAt)
      for (Holder* h : holders) h->Close();
  }
  int pauses = 0;
  int releaseAt = -1;
  std::vector<Holder*> holders;
};

class HeldProfileFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string bytes(kProfileFileSize, '\0');
    for (size_t k = 0; k < 3; ++k) {
      auto p = NewProfile();
      InitProfile(p.get(), Format("Saved%d", static_cast<int>(k) + 1));
      p->dwId = 11 + static_cast<uint32_t>(k);
      std::memcpy(bytes.data() + k * sizeof(Profile), p.get(), sizeof(Profile));
    }
    old = bytes;
    dir.Write("pro.dct", old);
    dir.Write("curid.dct", std::string("\x0C\0\0\0", 4));
    ASSERT_EQ(OpenProfileStore(store, dir.Dir(), "P")->dwId, 12u);
    store.GetAt(0)->dwId = 77;
    store.SetCurrent(store.GetAt(0));
    // Only the saves' pauses count.
    clock.ClearPauses();
    clock.pauses = 0;
  }
  void TearDown() override { SetBeforeReplaceHook(nullptr); }

  bool Exists(const char* name) const { return FileExists(dir.Path(name)); }

  test::TempDir dir;
  std::string old;
  CProList store;
  ReleasingClock clock;
  ScopedClock scoped{clock};
  test::LogCapture log;
};

TEST_F(HeldProfileFilesTest, HeldFilesAreWrittenInPlaceAfterTheRetries) {
  Holder pro(dir.Path("pro.dct")), curid(dir.Path("curid.dct"));
  ASSERT_TRUE(pro.Open() && curid.Open());
  ASSERT_FALSE(MoveFileExW(Widen(dir.Write("probe", "x")).c_str(), Widen(dir.Path("pro.dct")).c_str(),
                           MOVEFILE_REPLACE_EXISTING))
      << "the holder does not block a replace";
  RemoveFile(dir.Path("probe"));

  EXPECT_EQ(SaveProfiles(store, dir.Dir()), 1);
  EXPECT_EQ(SaveCurrentId(store, dir.Dir()), 1);
  // The holders' own handles see the new contents: the files were written, not replaced.
  const std::string saved = pro.Read();
  ASSERT_EQ(saved.size(), kProfileFileSize);
  EXPECT_EQ(Le32(saved, 4), 77u);
  EXPECT_EQ(Le32(saved, sizeof(Profile) + 4), 12u);
  EXPECT_EQ(curid.Read(), std::string("\x4D\0\0\0", 4));
  // Nine pauses of 50 ms between ten attempts, for each file.
  EXPECT_EQ(clock.Pauses(), std::vector<uint32_t>(18, 50));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind("Save pro: replace err=", 0), 0u) << log.lines()[0];
  for (const char* leftover : {"pro.dct.tmp", "pro.dct.bak", "curid.dct.tmp", "curid.dct.bak"})
    EXPECT_FALSE(Exists(leftover)) << leftover;

  pro.Close();
  curid.Close();
  CProList loaded;
  EXPECT_EQ(OpenProfileStore(loaded, dir.Dir(), "P")->dwId, 77u);
  EXPECT_EQ(loaded.GetCount(), 5u);  // three stored, two defaults to make up five
}

TEST_F(HeldProfileFilesTest, AHolderThatLetsGoDuringTheRetriesGetsTheFileReplaced) {
  Holder pro(dir.Path("pro.dct"));
  ASSERT_TRUE(pro.Open());
  clock.releaseAt = 3;
  clock.holders = {&pro};
  EXPECT_EQ(SaveProfiles(store, dir.Dir()), 1);
  EXPECT_EQ(clock.Pauses(), std::vector<uint32_t>(3, 50));
  EXPECT_EQ(Le32(dir.Read("pro.dct"), 4), 77u);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(Exists("pro.dct.tmp"));
}

// A crash while the held file is written in place: the backup of the old file was kept first,
// and the next start loads it.
TEST_F(HeldProfileFilesTest, CrashDuringTheWriteInPlaceLeavesTheOldProfilesToLoad) {
  Holder pro(dir.Path("pro.dct"), GENERIC_READ | GENERIC_WRITE);
  ASSERT_TRUE(pro.Open());
  static int calls;
  calls = 0;
  SetBeforeReplaceHook([](const std::string&, const std::string&) { return ++calls == 1; });
  EXPECT_EQ(SaveProfiles(store, dir.Dir()), 0);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(dir.Read("pro.dct.bak") == old);
  // What the write had done when the crash came: the file emptied and half of it written.
  SetFilePointer(pro.handle(), static_cast<LONG>(kProfileFileSize / 2), nullptr, FILE_BEGIN);
  ASSERT_TRUE(SetEndOfFile(pro.handle()));
  pro.Close();
  SetBeforeReplaceHook(nullptr);

  CProList next;
  EXPECT_EQ(OpenProfileStore(next, dir.Dir(), "P")->dwId, 12u);
  EXPECT_EQ(next.GetCount(), 5u);  // three stored, two defaults to make up five
  EXPECT_EQ(SaveProfiles(next, dir.Dir()), 1);
  const size_t stored = 3 * sizeof(Profile);
  EXPECT_TRUE(dir.Read("pro.dct").compare(0, stored, old, 0, stored) == 0);
  EXPECT_FALSE(Exists("pro.dct.bak"));
}

}  // namespace
}  // namespace vundro
