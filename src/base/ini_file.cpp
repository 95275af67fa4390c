/*
 * Turns INI bytes into UTF-16 text (byte order mark, then valid UTF-8, else the ANSI code page),
 * splits it into lines, and builds sections of entries with hash indexes keyed by ASCII-folded
 * names. Parse does this once per file, and Find answers every later lookup from those indexes.
 * GetString, GetInt, HasValue and Keys report to the shared observer before they answer.
 * SplitIniText reuses Decode, LineEndOf and SectionHeader, so the header lines it marks are the
 * ones Parse opens sections at.
 */
#include "base/ini_file.h"

#include <algorithm>
#include <cstdint>

#include "base/log.h"
#include "platform/system.h"
#include "platform/text.h"

namespace vundro {
namespace {

// The blanks Trim strips: ASCII controls 0x09 to 0x0D, space, 0x1A and a set of Unicode spaces;
// because 0x0D is among them, the \r that \r\n files leave on each line goes too.
bool IsSpace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x1A || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::u16string Decode(std::string_view bytes) {
  const auto u = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF) return Utf8ToUtf16(bytes.substr(3));
  if (bytes.size() >= 2 && ((u(0) == 0xFF && u(1) == 0xFE) || (u(0) == 0xFE && u(1) == 0xFF))) {
    const bool little = u(0) == 0xFF;
    std::u16string out;
    out.reserve(bytes.size() / 2);
    // Two bytes make one unit after the mark, and a trailing odd byte is dropped; example: FF FE
    // 41 00 is little-endian, 0x41 | 0x00 << 8 = u'A'.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      out += static_cast<char16_t>(little ? (u(i) | (u(i + 1) << 8)) : ((u(i) << 8) | u(i + 1)));
    return out;
  }
  if (IsValidUtf8(bytes)) return Utf8ToUtf16(bytes);
  // Other bytes are in the system's ANSI code page, as the private-profile functions read them.
  return Utf8ToUtf16(AnsiToUtf8(bytes));
}

// A value as the profile functions copy it: a pair of equal quotes around it is dropped, and the
// copy holds at most len - 1 units. The closing quote is only dropped when the buffer held the
// whole quoted text, which is how the system functions behave.
std::u16string CopyEntry(std::u16string_view value, size_t len) {
  // Example with len 10: a value of abc in double quotes (5 units) loses its opening quote, the
  // copy takes all 4 remaining units, and the closing quote is popped, leaving abc; with len 3 the
  // copy is ab and nothing is popped.
  char16_t quote = 0;
  if (!value.empty() && (value[0] == u'\'' || value[0] == u'"')) {
    // A lone quote character, or two quotes that differ, stay part of the value.
    if (value.size() > 1 && value.back() == value[0]) {
      quote = value[0];
      value.remove_prefix(1);
    }
  }
  std::u16string out(value.substr(0, len > 0 ? len - 1 : 0));
  if (quote && len >= value.size() && !out.empty()) out.pop_back();
  return out;
}

// One observer for all IniFile objects, read on each lookup without a lock.
IniLookupObserver* gLookupObserver = nullptr;

// Lines end at \n when the text has one, else at \r (a file with Mac line ends).
char16_t LineEndOf(std::u16string_view text) { return text.find(u'\n') != std::u16string_view::npos ? u'\n' : u'\r'; }

// The section name a trimmed line opens, or false when it opens none.
bool SectionHeader(std::u16string_view line, std::u16string_view* name) {
  if (line.empty() || line[0] != u'[') return false;
  // The last ] closes the name, so "[Main] ; note" names Main and "[a]b]" names a]b; a line with [
  // but no ] is not a header.
  const size_t close = line.rfind(u']');
  if (close == std::u16string_view::npos || close == 0) return false;
  *name = Trim(line.substr(1, close - 1));
  return true;
}

}  // namespace

std::vector<IniTextLine> SplitIniText(std::string_view bytes) {
  const std::u16string text = Decode(bytes);
  const char16_t lineEnd = LineEndOf(text);
  std::vector<IniTextLine> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = text.find(lineEnd, pos);
    // A final line without a line end runs to the end of the text.
    next = next == std::u16string::npos ? text.size() : next + 1;
    std::u16string_view raw = std::u16string_view(text).substr(pos, next - pos);
    pos = next;
    while (!raw.empty() && (raw.back() == u'\n' || raw.back() == u'\r')) raw.remove_suffix(1);
    IniTextLine line;
    line.text = Utf16ToUtf8(raw);
    std::u16string_view name;
    // Trimmed before the test exactly as Parse trims, so both agree on which lines open sections.
    if (SectionHeader(Trim(raw), &name)) {
      line.opensSection = true;
      line.section = Utf16ToUtf8(name);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

void IniFile::SetLookupObserver(IniLookupObserver* observer) { gLookupObserver = observer; }

// Only A to Z are lowered; any other letter must match exactly.
std::u16string IniFile::Fold(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

IniFile IniFile::Load(const std::string& path) {
  if (gLookupObserver) gLookupObserver->Loaded(path);
  // Asks for one byte more than the limit, so a result longer than kMaxIniFileBytes marks the file
  // as too large.
  auto bytes = ReadFileBytes(path, kMaxIniFileBytes + 1);
  if (!bytes) return IniFile();
  if (bytes->size() > kMaxIniFileBytes) {
    pfnLog("%s is larger than %zu bytes, not read", path.c_str(), kMaxIniFileBytes);
    IniFile empty;
    // An oversized file counts as existing but answers every key with its default.
    empty.exists_ = true;
    return empty;
  }
  IniFile ini = Parse(*bytes);
  ini.exists_ = true;
  return ini;
}

IniFile IniFile::Parse(std::string_view bytes) {
  IniFile ini;
  ini.exists_ = true;
  const std::u16string text = Decode(bytes);
  // Keys before the first section header belong to an unnamed section.
  ini.sections_.push_back(Section{});
  const Entry* prevKey = nullptr;
  size_t pos = 0;
  const size_t end = text.size();
  const char16_t lineEnd = LineEndOf(text);
  // A section's entries are reserved once, for the lines left: a vector grown step by step
  // leaves a trail of freed blocks that fragments the heap over a scan of thousands of files.
  size_t linesLeft = static_cast<size_t>(std::count(text.begin(), text.end(), lineEnd)) + 1;
  while (pos < end) {
    size_t next = text.find(lineEnd, pos);
    next = (next == std::u16string::npos) ? end : next + 1;
    --linesLeft;
    // Trim also drops the line end, since \n and \r are among the blanks.
    std::u16string_view line = Trim(std::u16string_view(text).substr(pos, next - pos));
    pos = next;
    if (line.empty()) continue;
    if (std::u16string_view name; SectionHeader(line, &name)) {
      Section s;
      s.name = std::u16string(name);
      ini.sections_.push_back(std::move(s));
      // A header restarts the nameless-line rule, so the first nameless line of a section is kept.
      prevKey = nullptr;
      continue;
    }
    Entry e;
    const size_t eq = line.find(u'=');
    if (eq != std::u16string_view::npos) {
      e.name = std::u16string(Trim(line.substr(0, eq)));
      e.value = std::u16string(Trim(line.substr(eq + 1)));
      e.hasValue = true;
    } else {
      // A line without = becomes an entry without a value, so a comment line such as "; note" is
      // kept as a name: lookups treat it as missing and Keys lists it.
      e.name = std::u16string(line);
    }
    // A nameless line directly after another nameless one is dropped, as the system does.
    if (!e.name.empty() || !prevKey || !prevKey->name.empty()) {
      Section& s = ini.sections_.back();
      // linesLeft was already lowered for this line, so + 1 counts it: with 3 line ends linesLeft
      // starts at 4, the first line leaves 3, and a key there reserves 4, room for it and every
      // later line.
      if (s.entries.empty()) s.entries.reserve(linesLeft + 1);
      s.entries.push_back(std::move(e));
      prevKey = &s.entries.back();
    }
  }
  for (size_t i = 0; i < ini.sections_.size(); ++i) {
    Section& s = ini.sections_[i];
    s.index.reserve(s.entries.size());
    // emplace never overwrites, so the first key of a folded name wins; a later duplicate stays in
    // entries and shows up only in Keys.
    for (size_t k = 0; k < s.entries.size(); ++k) s.index.emplace(Fold(s.entries[k].name), k);
    // Naming starts at section 1, so the unnamed section of keys before the first header is in no
    // index and those keys are never found; for a repeated section name only the first is
    // reachable.
    if (i > 0) ini.sectionIndex_.emplace(Fold(s.name), i);
  }
  return ini;
}

const IniFile::Entry* IniFile::Find(std::string_view section, std::string_view key) const {
  // Names are trimmed and folded exactly as Parse stored them.
  const std::u16string sec = Fold(Trim(Utf8ToUtf16(section)));
  const std::u16string k = Fold(Trim(Utf8ToUtf16(key)));
  const auto sit = sectionIndex_.find(sec);
  if (sit == sectionIndex_.end()) return nullptr;
  const Section& s = sections_[sit->second];
  const auto kit = s.index.find(k);
  return kit == s.index.end() ? nullptr : &s.entries[kit->second];
}

std::string IniFile::GetString(std::string_view section, std::string_view key, std::string_view def,
                               size_t bufferChars) const {
  if (gLookupObserver) gLookupObserver->String(section, key, def, bufferChars);
  return StringValue(section, key, def, bufferChars);
}

std::string IniFile::StringValue(std::string_view section, std::string_view key, std::string_view def,
                                 size_t bufferChars) const {
  // A zero-size buffer has room only for the terminator, so the result is empty even when the key
  // exists.
  if (bufferChars == 0) return {};
  const Entry* e = Find(section, key);
  // An entry without = falls through to the default just as a missing key does.
  if (e && e->hasValue) return Utf16ToUtf8(CopyEntry(e->value, bufferChars));
  // The default loses its trailing blanks.
  std::u16string d = Utf8ToUtf16(def);
  while (d.size() > 1 && d.back() == u' ') d.pop_back();
  return Utf16ToUtf8(CopyEntry(d, bufferChars));
}

bool IniFile::HasValue(std::string_view section, std::string_view key) const {
  if (gLookupObserver) gLookupObserver->Has(section, key);
  const Entry* e = Find(section, key);
  return e && e->hasValue;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  if (gLookupObserver) gLookupObserver->KeyList(section);
  std::vector<std::string> out;
  const auto sit = sectionIndex_.find(Fold(Trim(Utf8ToUtf16(section))));
  if (sit == sectionIndex_.end()) return out;
  for (const Entry& e : sections_[sit->second].entries) out.push_back(Utf16ToUtf8(e.name));
  return out;
}

int IniFile::GetInt(std::string_view section, std::string_view key, int def) const {
  if (gLookupObserver) gLookupObserver->Int(section, key, def);
  // Goes through StringValue rather than GetString, so the observer records one Int lookup and no
  // extra String lookup; at most 29 units of the value are read.
  const std::u16string v = Utf8ToUtf16(StringValue(section, key, "", 30));
  if (v.empty()) return def;
  size_t i = 0;
  while (i < v.size() && v[i] <= u' ') ++i;
  bool minus = false;
  if (i < v.size() && (v[i] == u'+' || v[i] == u'-')) {
    minus = v[i] == u'-';
    ++i;
  }
  unsigned base = 10;
  // Only lower-case prefixes count (0b binary, 0o octal, 0x hex); "0X1" stays decimal and reads 0.
  if (i + 1 < v.size() && v[i] == u'0') {
    if (v[i + 1] == u'b') {
      base = 2;
      i += 2;
    } else if (v[i + 1] == u'o') {
      base = 8;
      i += 2;
    } else if (v[i + 1] == u'x') {
      base = 16;
      i += 2;
    }
  }
  uint32_t total = 0;
  for (; i < v.size(); ++i) {
    const char16_t c = v[i];
    int digit = -1;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (c >= u'A' && c <= u'Z')
      digit = c - u'A' + 10;
    else if (c >= u'a' && c <= u'z')
      digit = c - u'a' + 10;
    // Reading stops at the first character that is not a digit of the base: "12abc" reads 12, and
    // "0x" alone reads 0.
    if (digit < 0 || static_cast<unsigned>(digit) >= base) break;
    // Wraps modulo 2^32: "0xFFFFFFFF" gives 4294967295, which the final cast turns into -1.
    total = total * base + static_cast<uint32_t>(digit);
  }
  // The sign is applied by unsigned negation: "-12" gives 0u - 12, which reads back as -12.
  return static_cast<int>(minus ? 0u - total : total);
}

}  // namespace vundro
