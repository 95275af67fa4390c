// The optional menu library: a missing library or one without all entry points does no harm
// and is not called. (The program calling the complete library is in program_test.cpp.)
#include "controls/menu_ex.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/config.h"
#include "base/globals.h"
#include "platform/win32/wide.h"
#include "unit/test_support.h"
#include "win32/skin_support.h"

namespace vundro {
namespace {

namespace fs = std::filesystem;

class MenuExTest : public ::testing::Test {
 protected:
  void SetUp() override { m_look.menuAlign = 3; }
  void TearDown() override {
    pfnDllPreTranslateMessage = pfnCreateMenuEx = pfnSetGdiInit = nullptr;
    pfnDestroyMenuEx = nullptr;
    pfnSetMenuAlign = nullptr;
    // The library stays loaded by design; let go of it so the folder can be removed.
    if (HMODULE module = GetModuleHandleW(Widen(m_dir.Dir() + "MenuEx.dll").c_str())) FreeLibrary(module);
  }
  // Puts a built variant of the test library into the program folder as MenuEx.dll.
  void Install(const char* variant) {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    fs::copy_file(fs::path(exe).parent_path() / (std::string("menuex_") + variant) / "MenuEx.dll",
                  m_dir.path() / "MenuEx.dll");
  }

  test::TempDir m_dir;
  test::ScopedExeDir m_exe{m_dir.Dir()};
  test::ScopedConfig m_config;
  ControlLook m_look;
};

TEST_F(MenuExTest, MissingLibraryIsSilent) {
  EXPECT_EQ(LoadMenuExLibrary(m_dir.Dir(), m_look), nullptr);
  EXPECT_EQ(pfnDllPreTranslateMessage, nullptr);
  EXPECT_EQ(pfnDestroyMenuEx, nullptr);
  EXPECT_EQ(pfnSetMenuAlign, nullptr);
}

TEST_F(MenuExTest, LibraryWithoutAllEntryPointsKeepsWhatItFoundAndIsNotCalled) {
  Install("partial");
  EXPECT_EQ(LoadMenuExLibrary(m_dir.Dir(), m_look), nullptr);
  EXPECT_EQ(pfnCreateMenuEx, nullptr);
  EXPECT_NE(pfnDllPreTranslateMessage, nullptr);
  EXPECT_NE(pfnDestroyMenuEx, nullptr);
  EXPECT_NE(pfnSetGdiInit, nullptr);
  EXPECT_NE(pfnSetMenuAlign, nullptr);
  EXPECT_FALSE(fs::exists(m_dir.path() / "MenuEx-calls.txt"));  // not even SetMenuAlign

  // The entry points found are the library's own.
  pfnDestroyMenuEx();
  EXPECT_EQ(m_dir.Read("MenuEx-calls.txt"), "DestroyMenuEx\n");
}

}  // namespace
}  // namespace vundro
