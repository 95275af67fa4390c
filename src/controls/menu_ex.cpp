/*
 * Loads the optional menu library from the program folder and fills the shared entry-point
 * pointers that callers check before use; of the five entry points looked up, only the alignment
 * setter may be absent.
 */
#include "controls/menu_ex.h"

#include "platform/win32/wide.h"

namespace vundro {

FARPROC pfnDllPreTranslateMessage = nullptr;
FARPROC pfnCreateMenuEx = nullptr;
MenuExFn pfnDestroyMenuEx = nullptr;
FARPROC pfnSetGdiInit = nullptr;
MenuExAlignFn pfnSetMenuAlign = nullptr;

HMODULE LoadMenuExLibrary(const std::string& programFolder, const ControlLook& look) {
  // Only the program folder's copy: a library found through the search path (the current
  // folder, for one) could be anybody's.
  const std::wstring path = Widen(programFolder + "MenuEx.dll");
  // A missing file returns null before any load is tried.
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return nullptr;
  // With a full path, this flag makes the library's own dependencies resolve from its folder
  // first.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return nullptr;
  const auto find = [module](const char* name) { return GetProcAddress(module, name); };
  pfnDllPreTranslateMessage = find("DllPreTranslateMessage");
  pfnCreateMenuEx = find("CreateMenuEx");
  pfnDestroyMenuEx = reinterpret_cast<MenuExFn>(reinterpret_cast<void*>(find("DestroyMenuEx")));
  pfnSetGdiInit = find("SetGdiInit");
  pfnSetMenuAlign = reinterpret_cast<MenuExAlignFn>(reinterpret_cast<void*>(find("SetMenuAlign")));
  if (!pfnDllPreTranslateMessage || !pfnCreateMenuEx || !pfnDestroyMenuEx || !pfnSetGdiInit) return nullptr;
  // The alignment is applied once, here at load, from the look passed in.
  if (pfnSetMenuAlign) pfnSetMenuAlign(look.menuAlign);
  return module;
}

}  // namespace vundro
