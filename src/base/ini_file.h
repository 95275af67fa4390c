#pragma once
// INI files parsed once into memory. Every lookup answers like the Win32 private-profile
// functions do on the same file: section and key names are matched without regard to case
// after trimming, the first section and the first key of a name win, a matching pair of
// quotes around a value is removed, and a value is cut to the caller's buffer.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vundro {

// Files larger than this are not read: no hand-edited INI file comes near it, and parsing a
// huge one would take minutes and more memory than a 32-bit process has.
inline constexpr size_t kMaxIniFileBytes = 16 * 1024 * 1024;

// Sees every lookup of every IniFile, so a benchmark can replay the same reads through the
// system's functions. None is installed in the program.
class IniLookupObserver {
 public:
  virtual ~IniLookupObserver() = default;
  virtual void Loaded(const std::string& path) = 0;
  virtual void String(std::string_view section, std::string_view key, std::string_view def, size_t bufferChars) = 0;
  virtual void Int(std::string_view section, std::string_view key, int def) = 0;
  virtual void Has(std::string_view section, std::string_view key) = 0;
  virtual void KeyList(std::string_view section) = 0;
};

// One line of an INI file as IniFile::Parse splits and reads it: the text without its line end,
// and the name of the section it opens (trimmed) when it is a section header.
struct IniTextLine {
  std::string text;
  bool opensSection = false;
  std::string section;
};
// The file's lines, decoded as Parse decodes them (byte order marks, UTF-16, ANSI) to UTF-8:
// writers that replace a section find exactly the sections readers find.
std::vector<IniTextLine> SplitIniText(std::string_view bytes);

class IniFile {
 public:
  IniFile() = default;
  // Reads and parses a file; a missing file gives an empty IniFile whose Exists() is false, a
  // file larger than kMaxIniFileBytes an empty one (logged), so every key takes its default.
  static IniFile Load(const std::string& path);
  // Parses file contents (ANSI, UTF-8 or UTF-16 with byte order mark).
  static IniFile Parse(std::string_view bytes);

  bool Exists() const { return exists_; }

  // As GetPrivateProfileStringW with a buffer of bufferChars characters (terminator included):
  // at most bufferChars - 1 UTF-16 units of the value, or of the default when the key is missing.
  std::string GetString(std::string_view section, std::string_view key, std::string_view def, size_t bufferChars) const;
  // As GetPrivateProfileIntW: the default when the key is missing or empty, otherwise the
  // leading number of the value (decimal, or 0x hexadecimal), 0 when there is none.
  int GetInt(std::string_view section, std::string_view key, int def) const;
  // True when the section holds the key with a value.
  bool HasValue(std::string_view section, std::string_view key) const;
  // Key names of a section in file order (first section of that name), for readers that walk a section.
  std::vector<std::string> Keys(std::string_view section) const;

  // Installs an observer (null removes it); not for use while other threads read INI files.
  static void SetLookupObserver(IniLookupObserver* observer);

 private:
  struct Entry {
    std::u16string name;
    std::u16string value;
    bool hasValue = false;
  };
  struct Section {
    std::u16string name;
    std::vector<Entry> entries;
    std::unordered_map<std::u16string, size_t> index;  // folded key -> first entry
  };

  const Entry* Find(std::string_view section, std::string_view key) const;
  std::string StringValue(std::string_view section, std::string_view key, std::string_view def,
                          size_t bufferChars) const;
  static std::u16string Fold(std::u16string_view s);

  bool exists_ = false;
  std::vector<Section> sections_;
  std::unordered_map<std::u16string, size_t> sectionIndex_;  // folded name -> first section
};

}  // namespace vundro
