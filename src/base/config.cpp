/*
 * Reads cfg.ini from the program folder into the global gVar, using the default written at each
 * key, plus the stored language index from lang.ini in the data folder. ReadConfig resets gVar,
 * reads Debug and the text keys, starts the log, then reads numbers, rectangles, points and
 * colours. Comma lists go through ParseList and ParseToken, which follow the tokenizer and wcstoul
 * rules. A malformed list shows an error box, and a missing key keeps its default.
 * SelectedLangFolder turns the index into a folder, falling back to the first language.
 */
#include "base/config.h"

#include <cerrno>
#include <vector>

#include "base/globals.h"
#include "base/ini_file.h"
#include "base/log.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/ui.h"

namespace vundro {

GlobalConfig gVar;
std::string gszExeDir;
std::string gszAppDataDir;
int gb4K = 0;

namespace {

constexpr const char* kSection = "OPT";

void ShowError(const std::string& text) { GetUi().ShowMessageBox(text, "Error", kMbOk); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// One token with the conversion rules of wcstoul: blanks, a sign, digits of the base; the
// result wraps to 32 bits as an unsigned long does, and an overflow saturates.
bool ParseToken(std::string_view tok, int base, uint32_t& out) {
  size_t i = 0;
  while (i < tok.size() && IsBlank(tok[i])) ++i;
  bool minus = false;
  if (i < tok.size() && (tok[i] == '+' || tok[i] == '-')) {
    minus = tok[i] == '-';
    ++i;
  }
  // With base 16, a 0x or 0X prefix is skipped before the digits.
  if (base == 16 && i + 1 < tok.size() && tok[i] == '0' && (tok[i + 1] == 'x' || tok[i + 1] == 'X')) i += 2;
  const size_t digitsStart = i;
  uint64_t total = 0;
  bool overflow = false;
  for (; i < tok.size(); ++i) {
    const char c = tok[i];
    int d = -1;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'z')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
      d = c - 'A' + 10;
    // Letters count as digits 10 to 35, so in base 10 an 'a' stops the scan and in base 16 a 'g'
    // does.
    if (d < 0 || d >= base) break;
    total = total * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    // Past 0xFFFFFFFF the total stays pinned there, so "4294967296" gives 0xFFFFFFFF.
    if (total > 0xFFFFFFFFull) overflow = true, total = 0xFFFFFFFFull;
  }
  // An empty token succeeds without touching out; a non-empty one with no digits, such as " +",
  // fails.
  if (i == digitsStart) return tok.empty();  // nothing converted: the whole token is left over
  // Trailing characters reject the whole token: "12a" in base 10 fails rather than giving 12.
  if (i != tok.size()) return false;
  uint32_t v = static_cast<uint32_t>(total);
  // Negation wraps like unsigned long: "-1" gives 0xFFFFFFFF, while an overflowed negative stays
  // 0xFFFFFFFF.
  if (!overflow && minus) v = 0u - v;
  out = v;
  return true;
}

// Splits at commas the way the tokenizer of the runtime does: runs of commas count as one.
template <typename Store>
int ParseList(int base, std::string_view text, int maxCount, bool counting, Store store) {
  // Text beyond 1023 UTF-16 units is ignored before splitting.
  const std::string buf = TruncateUtf16Units(text, 1023);
  int count = 0;
  size_t pos = 0;
  while (pos < buf.size()) {
    while (pos < buf.size() && buf[pos] == ',') ++pos;
    if (pos >= buf.size()) break;
    size_t end = buf.find(',', pos);
    if (end == std::string::npos) end = buf.size();
    uint32_t v = 0;
    // The first bad token ends the list; values stored before it stay stored and counted.
    if (!ParseToken(std::string_view(buf).substr(pos, end - pos), base, v)) break;
    // When counting, every valid token is counted with no limit; otherwise storing stops at
    // maxCount and the count never exceeds it.
    if (!counting) {
      if (count >= maxCount) break;
      store(count, v);
    }
    ++count;
    pos = end;
  }
  return count;
}

ColorRef ReadColor(const IniFile& ini, std::string_view key, ColorRef def) {
  const std::string v = ini.GetString(kSection, key, "", 260);
  if (v.empty()) return def;
  // "255,128" gives Rgb(255,128,0); each component keeps its low byte, so 300 becomes 44.
  uint8_t rgb[3] = {0, 0, 0};  // components that are not given stay 0
  ParseByteList(10, v, rgb, 3);
  return Rgb(rgb[0], rgb[1], rgb[2]);
}

void ReadLanguages(const IniFile& ini) {
  int count = 0;
  // Reads Lang1 upward until the first missing key. A malformed key is reported and skipped, but
  // later keys still fill their own slots, so nLangCount counts valid keys, not the highest slot.
  for (int i = 1; i <= kMaxLanguages; ++i) {
    const std::string v = ini.GetString(kSection, Format("Lang%d", i), "", 260);
    if (v.empty()) break;
    const size_t blank = v.find(' ');
    // "en English" gives firstWord "en" and folder "English"; a key with no space, or nothing
    // after it, is reported.
    if (blank == std::string::npos || blank + 1 >= v.size()) {
      ShowError(Format("Lang%d is invalidate", i));
      continue;
    }
    gVar.Lang[static_cast<size_t>(i - 1)].firstWord = TruncateUtf16Units(v.substr(0, blank), 29);
    gVar.Lang[static_cast<size_t>(i - 1)].folder = TruncateUtf16Units(v.substr(blank + 1), 29);
    ++count;
  }
  gVar.nLangCount = count;
  // This is the same folder CreateAppDataDir forms, built here because ReadConfig runs before
  // gszAppDataDir is set.
  const std::string langPath = GetLocalAppDataDir() + kPathSep + gVar.appdir + kPathSep + "lang.ini";
  const IniFile langIni = IniFile::Load(langPath);
  gVar.LangIndex = langIni.GetInt(kSection, "LangIndex", 0);
  // The stored index counts only when the key exists and points at a filled slot.
  gVar.LangIndexStored = langIni.HasValue(kSection, "LangIndex") && gVar.LangIndex >= 0 &&
                         gVar.LangIndex < kMaxLanguages && !gVar.Lang[static_cast<size_t>(gVar.LangIndex)].Empty();
  // Not a box: start-up chooses a language as at the first start and stores it (ChooseStartLanguage).
  if (count != 0 && langIni.HasValue(kSection, "LangIndex") && !gVar.LangIndexStored)
    pfnLog("LangIndex %d is not in the language list", gVar.LangIndex);
}

// A key of `count` decimal numbers; a missing key fails quietly, a short list with `error`.
bool ReadNumbersKey(const IniFile& ini, std::string_view key, int32_t* n, int count, const char* error) {
  const std::string v = ini.GetString(kSection, key, "", 50);
  if (v.empty()) return false;
  // Numbers past count are ignored; fewer valid ones than count show the error box.
  if (ParseIntList(10, v, n, count) < count) {
    ShowError(error);
    return false;
  }
  return true;
}

}  // namespace

int ParseIntList(int base, std::string_view text, int32_t* values, int maxCount) {
  // With a null array the lambda never runs and the numbers are only counted.
  return ParseList(base, text, maxCount, values == nullptr,
                   [&](int i, uint32_t v) { values[i] = static_cast<int32_t>(v); });
}

int ParseByteList(int base, std::string_view text, uint8_t* values, int maxCount) {
  return ParseList(base, text, maxCount, values == nullptr,
                   [&](int i, uint32_t v) { values[i] = static_cast<uint8_t>(v & 0xFF); });
}

int ReadRectKey(const IniFile& ini, Rect32& rect, std::string_view key) {
  int32_t n[4] = {};
  if (!ReadNumbersKey(ini, key, n, 4, "Wrong rect num")) return 0;
  rect = {n[0], n[1], n[2], n[3]};
  return 1;
}

int ReadPointKey(const IniFile& ini, int defaultX, Point32& point, int defaultY, std::string_view key) {
  // The defaults are set first, so on failure the point holds them, while ReadRectKey leaves its
  // rectangle unchanged.
  point = {defaultX, defaultY};
  int32_t n[2] = {};
  if (!ReadNumbersKey(ini, key, n, 2, "Wrong POINT num")) return 0;
  point = {n[0], n[1]};
  return 1;
}

int ReadConfig() {
  // Starting from a default GlobalConfig keeps values from an earlier read out of keys that are
  // now missing.
  gVar = GlobalConfig{};
  const IniFile ini = IniFile::Load(gszExeDir + "cfg.ini");

  SetDebugValue(ini.GetInt(kSection, "Debug", 0));
  gVar.pszTitle = ini.GetString(kSection, "Title", "", 50);
  gVar.Ver = ini.GetString(kSection, "Ver", "", 50);
  gVar.FontName = ini.GetString(kSection, "FontName", "", 30);
  gVar.appdir = ini.GetString(kSection, "appdir", "", 30);
  // An empty appdir is reported, but reading goes on.
  if (gVar.appdir.empty()) ShowError("APPDATA=NULL");
  gVar.OnlyShow = ini.GetString(kSection, "OnlyShow", "", 30);
  InitLog();

  gVar.Suwnd = ini.GetInt(kSection, "Suwnd", 0);
  gVar.GoWithNoDev = ini.GetInt(kSection, "GoWithNoDev", 0);
  gVar.UIDebug = ini.GetInt(kSection, "UIDebug", 0);
  gVar.BtnTips = ini.GetInt(kSection, "BtnTips", 0);
  gVar.ApplyNow = ini.GetInt(kSection, "ApplyNow", 0);
  gVar.TrayIcon = ini.GetInt(kSection, "TrayIcon", 2);
  gVar.ExitOnPlugOut = ini.GetInt(kSection, "ExitOnPlugOut", 0);
  gVar.FontSize = ini.GetInt(kSection, "FontSize", 14);
  gVar.ShowDevList = ini.GetInt(kSection, "ShowDevList", 1);
  gVar.MenuAlign = ini.GetInt(kSection, "MenuAlign", 0);
  gVar.OnlyShowLED = ini.GetInt(kSection, "OnlyShowLED", 0);
  gVar.NoProfile = ini.GetInt(kSection, "NoProfile", 1);
  ReadPointKey(ini, 991, gVar.ptMinBtn, 8, "ptMinBtn");
  gVar.DpiSliderY = ini.GetInt(kSection, "DpiSliderY", 0);
  gVar.DpiBarY = ini.GetInt(kSection, "DpiBarY", 10);
  // This default is set before the read so that it survives a missing or malformed key.
  gVar.rcSubDlg = {160, 80, 1115, 568};
  ReadRectKey(ini, gVar.rcSubDlg, "rcSubDlg");
  ReadRectKey(ini, gVar.rcWeb, "rcWeb");
  ReadRectKey(ini, gVar.rcWeb2, "rcWeb2");

  gVar.Txt_clr = ReadColor(ini, "Txt_clr", Rgb(200, 200, 200));
  gVar.Btn_txt_clr_nr = ReadColor(ini, "Btn_txt_clr_nr", Rgb(200, 200, 200));
  gVar.Btn_txt_clr_ov = ReadColor(ini, "Btn_txt_clr_ov", Rgb(255, 255, 255));
  gVar.Btn_txt_clr_dn = ReadColor(ini, "Btn_txt_clr_dn", Rgb(200, 200, 200));
  gVar.Menu_txt_clr_nr = ReadColor(ini, "Menu_txt_clr_nr", Rgb(200, 200, 200));
  gVar.Menu_txt_clr_ov = ReadColor(ini, "Menu_txt_clr_ov", Rgb(255, 255, 255));
  gVar.Menu_txt_clr_dn = ReadColor(ini, "Menu_txt_clr_dn", Rgb(255, 255, 255));
  gVar.LstBox_txt_clr_nr = ReadColor(ini, "LstBox_txt_clr_nr", Rgb(200, 200, 200));
  gVar.LstBox_txt_clr_dn = ReadColor(ini, "LstBox_txt_clr_dn", Rgb(0, 0, 0));
  gVar.LstBox_bkg_clr = ReadColor(ini, "LstBox_bkg_clr", Rgb(0, 0, 0));
  gVar.LstBox_item_clr = ReadColor(ini, "LstBox_item_clr", Rgb(0, 0, 0));
  gVar.clrMask = ReadColor(ini, "clrMask", Rgb(0, 0, 0));

  gVar.MacroDir = ini.GetInt(kSection, "MacroDir", 0);
  gVar.MacroHasMsKey = ini.GetInt(kSection, "MacroHasMsKey", 0);
  gVar.ListTrans = static_cast<uint16_t>(ini.GetInt(kSection, "ListTrans", 0));
  gVar.MacOperBtn = ini.GetInt(kSection, "MacOperBtn", 0);
  gVar.rcMacroList = {311, 80, 549, 557};
  ReadRectKey(ini, gVar.rcMacroList, "rcMacroList");
  // Without rcKeyList, the key list takes the macro list's top and bottom, whether these came from
  // rcMacroList or from the default 80 and 557.
  if (!ReadRectKey(ini, gVar.rcKeyList, "rcKeyList"))
    gVar.rcKeyList = {550, gVar.rcMacroList.top, 790, gVar.rcMacroList.bottom};
  // With the default rectangles this gives 790 + 20 = 810.
  gVar.Macro_Opt_X = ini.GetInt(kSection, "Macro_Opt_X", gVar.rcKeyList.right + 20);
  gVar.AutoSaveMacro = ini.GetInt(kSection, "AutoSaveMacro", 1);

  // ReadLanguages relies on the Lang slots reset at the top.
  ReadLanguages(ini);
  return 1;
}

std::string GetSkinDir() { return gszExeDir + "skins" + kPathSep; }

std::string SelectedLangFolder() {
  // With no first language there is no folder at all; an unusable LangIndex falls back to slot 0.
  if (gVar.Lang[0].Empty()) return {};
  const bool usable =
      gVar.LangIndex >= 0 && gVar.LangIndex < kMaxLanguages && !gVar.Lang[static_cast<size_t>(gVar.LangIndex)].Empty();
  const int idx = usable ? gVar.LangIndex : 0;
  return gVar.Lang[static_cast<size_t>(idx)].folder;
}

}  // namespace vundro
