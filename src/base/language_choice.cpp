/*
 * Maps a user interface language tag to a slot of gVar.Lang, builds the path of the text.xml to
 * load, and writes a chosen index to lang.ini. ChooseStartLanguage ties these together: when no
 * index was stored and languages are counted, it picks a slot, makes it gVar.LangIndex and saves
 * it. gVar must already hold the configuration.
 */
#include "base/language_choice.h"

#include "base/globals.h"
#include "base/log.h"
#include "platform/system.h"
#include "platform/text.h"

namespace vundro {
namespace {

// The slot whose folder is the tag, in any ASCII case; -1 when none.
int SlotOfFolder(const std::string& folder) {
  for (int i = 0; i < kMaxLanguages; ++i) {
    const LangEntry& e = gVar.Lang[static_cast<size_t>(i)];
    if (!e.Empty() && EqualsNoCase(e.folder, folder)) return i;
  }
  return -1;
}

// Example: "pt-BR" gives pt; a tag without a dash is lowered whole.
std::string PrimaryOf(const std::string& tag) { return ToLowerAscii(tag.substr(0, tag.find('-'))); }

}  // namespace

int LanguageForUiTag(const std::string& uiTag) {
  int first = -1;
  for (int i = 0; i < kMaxLanguages && first < 0; ++i)
    if (!gVar.Lang[static_cast<size_t>(i)].Empty()) first = i;
  if (first < 0) return -1;
  std::string tag = uiTag;
  // A tag written as "zh_HK" is compared as "zh-HK".
  for (char& c : tag)
    if (c == '_') c = '-';
  if (const int exact = SlotOfFolder(tag); exact >= 0) return exact;
  const std::string primary = PrimaryOf(tag);
  if (primary == "zh") {
    // Traditional where it is written: Taiwan, Hong Kong, Macao, or the script named.
    const std::string lower = ToLowerAscii(tag);
    const bool traditional = lower.find("-hant") != std::string::npos || lower.find("-tw") != std::string::npos ||
                             lower.find("-hk") != std::string::npos || lower.find("-mo") != std::string::npos;
    // Example: "zh-HK" contains -hk, so the zh-tw slot is tried; without one, the primary-language
    // match below still runs.
    if (const int zh = SlotOfFolder(traditional ? "zh-tw" : "zh-cn"); zh >= 0) return zh;
  }
  for (int i = 0; i < kMaxLanguages; ++i) {
    const LangEntry& e = gVar.Lang[static_cast<size_t>(i)];
    // The first configured slot with the same primary language wins, so "de-AT" takes whichever de
    // slot comes first.
    if (!e.Empty() && !primary.empty() && PrimaryOf(e.folder) == primary) return i;
  }
  if (const int english = SlotOfFolder("en"); english >= 0) return english;
  return first;
}

std::string TextFilePath() {
  const std::string folder = SelectedLangFolder();
  if (folder.empty()) return gszExeDir + "text.xml";
  return gszExeDir + "Text" + kPathSep + folder + kPathSep + "text.xml";
}

bool SaveLangIndex(const std::string& appDataDir, int index) {
  if (appDataDir.empty()) return false;
  int error = 0;
  if (WriteFileAtomically(appDataDir + kLangFileName, Format("[OPT]\r\nLangIndex=%d\r\n", index), &error)) return true;
  pfnLog("Save %s failed, err=%d", kLangFileName, error);
  return false;
}

std::string ChooseStartLanguage(const std::string& appDataDir, const std::string& uiTag) {
  // LangIndexStored becomes true only when the save succeeds, so after a failed write the next
  // start chooses again.
  if (gVar.LangIndexStored || gVar.nLangCount == 0) return {};
  const int index = LanguageForUiTag(uiTag);
  if (index < 0) return {};
  gVar.LangIndex = index;
  gVar.LangIndexStored = SaveLangIndex(appDataDir, index);
  std::string shown;
  // The tag appears in the log with at most 40 characters, keeping only ASCII letters, digits, -
  // and _.
  for (const char c : uiTag.substr(0, 40))
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') shown += c;
  return Format("Language %s for the user interface language %s", gVar.Lang[static_cast<size_t>(index)].folder.c_str(),
                shown.c_str());
}

}  // namespace vundro
