#pragma once
// cfg.ini, section OPT, read once at start-up into gVar.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vundro {

class IniFile;

using ColorRef = uint32_t;  // red in bits 0-7, green 8-15, blue 16-23

constexpr ColorRef Rgb(unsigned r, unsigned g, unsigned b) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

struct Rect32 {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect32&) const = default;
};

struct Point32 {
  int32_t x = 0, y = 0;
  bool operator==(const Point32&) const = default;
};

struct LangEntry {
  std::string firstWord;  // at most 29 characters
  std::string folder;     // names the folder below Text
  bool Empty() const { return firstWord.empty() && folder.empty(); }
};

constexpr int kMaxLanguages = 18;

struct GlobalConfig {
  ColorRef Txt_clr = 0;
  ColorRef Btn_txt_clr_nr = 0;
  ColorRef Btn_txt_clr_ov = 0;
  ColorRef Btn_txt_clr_dn = 0;
  ColorRef Menu_txt_clr_nr = 0;
  ColorRef Menu_txt_clr_ov = 0;
  ColorRef Menu_txt_clr_dn = 0;
  ColorRef LstBox_bkg_clr = 0;
  ColorRef LstBox_item_clr = 0;
  ColorRef LstBox_txt_clr_nr = 0;
  ColorRef LstBox_txt_clr_dn = 0;
  ColorRef clrMask = 0;
  std::string pszTitle;  // at most 49 characters
  std::string Ver;       // at most 49 characters
  std::string appdir;    // at most 29 characters
  std::string FontName;  // at most 29 characters
  std::string OnlyShow;  // at most 29 characters
  int BtnTips = 0;
  int FontSize = 0;
  Rect32 rcSubDlg;
  Rect32 rcWeb;
  Rect32 rcWeb2;
  int TrayIcon = 0;
  int MenuAlign = 0;
  int OnlyShowLED = 0;
  int NoProfile = 0;
  int Suwnd = 0;
  int GoWithNoDev = 0;
  int ApplyNow = 0;
  int UIDebug = 0;
  int ExitOnPlugOut = 0;
  int ShowDevList = 0;
  Point32 ptMinBtn;
  int DpiSliderY = 0;
  int DpiBarY = 0;
  int Macro_Opt_X = 0;
  int MacOperBtn = 0;
  int ListTrans = 0;
  int MacroDir = 0;
  int MacroHasMsKey = 0;
  Rect32 rcMacroList;
  Rect32 rcKeyList;
  int AutoSaveMacro = 0;
  std::array<LangEntry, kMaxLanguages> Lang;
  int LangIndex = 0;
  // lang.ini held a LangIndex of the list: the user's choice, always kept.
  bool LangIndexStored = false;
  // Number of valid language slots (not a key: the count the list reading arrived at).
  int nLangCount = 0;
};

extern GlobalConfig gVar;

// Reads cfg.ini from gszExeDir and LangIndex from lang.ini in the application-data folder;
// sets up the log on the way. Always returns 1.
int ReadConfig();

// Comma-separated numbers as the configuration and definition readers take them. Returns the
// count taken; with a null output the tokens are only counted.
int ParseIntList(int base, std::string_view text, int32_t* values, int maxCount);
int ParseByteList(int base, std::string_view text, uint8_t* values, int maxCount);

int ReadRectKey(const IniFile& ini, Rect32& rect, std::string_view key);
int ReadPointKey(const IniFile& ini, int defaultX, Point32& point, int defaultY, std::string_view key);

// The skins folder, ending with the separator.
std::string GetSkinDir();

// Folder name of the language whose texts start-up loads: the slot LangIndex names when it lies
// in the list, else the first slot. Empty when no language is configured.
std::string SelectedLangFolder();

}  // namespace vundro
