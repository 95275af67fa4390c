#pragma once
// Which configured language the program speaks: the user's choice in lang.ini, or at the first
// start (no usable LangIndex) the one that matches the Windows user interface language, stored
// so that it stays.
#include <string>

#include "base/config.h"

namespace vundro {

inline constexpr const char* kLangFileName = "lang.ini";

// The slot of the configured language for a UI language tag such as "de-AT", "pt-BR" or
// "zh-HK": the exact tag, then the Chinese script the region writes, then the primary language,
// then English; the first slot when none matches. -1 without configured languages.
int LanguageForUiTag(const std::string& tag);

// The text.xml of the language in force: Text/<folder>/ below the program folder, or the one
// beside the program when no language is configured.
std::string TextFilePath();

// Writes LangIndex into lang.ini of the folder whole; false when it could not.
bool SaveLangIndex(const std::string& appDataDir, int index);

// At a start without a usable LangIndex: picks the language for uiTag, makes it the one in force
// and stores it. An existing LangIndex of the list is always kept. The line for the log when it
// chose (logged after the launch lines), else empty.
std::string ChooseStartLanguage(const std::string& appDataDir, const std::string& uiTag);

}  // namespace vundro
