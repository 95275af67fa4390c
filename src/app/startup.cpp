/*
 * Start-up steps that run before the main window exists: forming and creating the data folder,
 * raising the log level from user options, filling in the title, writing the launch lines,
 * checking the skin title, and retrying window creation. CreateAppDataDir must run before
 * UseUserDiagnostics, which reads from gszAppDataDir. CompleteTitleAndVersion must run before
 * LogLaunch and IfMatch, since both use gVar.pszTitle.
 */
#include "app/startup.h"

#include <cstdio>

#include "base/config.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/skin_title.h"
#include "base/texts.h"
#include "base/user_options.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/text.h"

namespace vundro {

// With the four pauses, makeWindow runs at most five times (tries 0 to 4), with about 2000 ms of
// pauses in all; the last try follows the last pause and beforeRetry, and its result is returned.
bool MakeWindowWithRetries(Clock& clock, const std::function<bool(int attempt)>& makeWindow,
                           const std::function<void()>& beforeRetry) {
  int attempt = 0;
  for (uint32_t pause : kWindowRetryPausesMs) {
    if (makeWindow(attempt++)) return true;
    pfnLog("No window could be made: trying again in %u ms", static_cast<unsigned>(pause));
    clock.Sleep(pause);
    beforeRetry();
  }
  return makeWindow(attempt);
}

void CreateAppDataDir() {
  gszAppDataDir = GetLocalAppDataDir() + kPathSep + gVar.appdir + kPathSep;
  CreateDirWithParents(gszAppDataDir);
}

void UseUserDiagnostics() {
  const int level = LoadDiagnosticsLevel(gszAppDataDir);
  // Only a higher level is taken: with Debug=2 from cfg.ini, an options level of 2 changes
  // nothing, while 3 sets 3 and calls InitLog again.
  if (level <= GetDebugValue()) return;
  SetDebugValue(level);
  InitLog();
  pfnLog("Debug=%d from %s", level, kOptionsFileName);
}

void CompleteTitleAndVersion() {
  // A configured title is kept; only an empty one takes tc_title, cut to 49 UTF-16 units.
  if (gVar.pszTitle.empty()) gVar.pszTitle = TruncateUtf16Units(tc_title, 49);
}

void LogLaunch() {
  const LocalTime t = GetClock().Now();
  pfnLog("--------------------------------------------------");
  pfnLog("Launch %04d-%d-%d:%dH, Ver=%s, Title=%s", t.year, t.month, t.day, t.hour, VersionLabel().c_str(),
         gVar.pszTitle.c_str());
}

int IfMatch() {
  // The forward slash is part of the name as the program has always formed it.
  std::FILE* f = OpenFile(gszExeDir + "skins/mak.skn", "rb");
  if (!f) {
    pfnLog("open skn file err");
    return 0;
  }
  // The buffer starts zeroed, so a file too short to hold the offset or length byte gives 0 for
  // it.
  uint8_t buf[kSkinReadBytes] = {};
  const size_t got = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);

  // The file stores both bytes signed.
  const int offset = static_cast<int8_t>(buf[kSkinOffsetByte]);  // NOLINT(bugprone-signed-char-misuse)
  // A stored 0xF0 becomes -16 and fails the range test below instead of becoming 240.
  const int size = static_cast<int8_t>(buf[kSkinLengthByte]);    // NOLINT(bugprone-signed-char-misuse)
  // A file too short for its own offset and length fails like a malformed one: only bytes
  // that were read make up the title.
  if (offset < kSkinMinOffset || offset > kSkinMaxOffset || size < 0 || size > kSkinMaxLength ||
      static_cast<size_t>(offset) + static_cast<size_t>(size) > got) {
    pfnLog("Error: nOffset=%d, nSize=%d", offset, size);
    return 0;
  }
  std::u16string title;
  for (int i = 0; i < size; ++i) {
    const char16_t c = DecodeSkinTitleByte(buf[offset + i]);
    // A decoded 0 ends the title early, so fewer than size bytes may count.
    if (c == 0) break;
    title += c;
  }
  const std::string fileTitle = Utf16ToUtf8(title);
  // Both sides are cut to 50 UTF-16 units and compared ignoring case.
  if (EqualsNoCase(TruncateUtf16Units(fileTitle, 50), TruncateUtf16Units(gVar.pszTitle, 50))) return 1;
  pfnLog("IfMatch: gVar.pszTitle=%s, FileTitle=%s", gVar.pszTitle.c_str(), fileTitle.c_str());
  return 0;
}

}  // namespace vundro
