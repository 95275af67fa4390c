/*
 * Builds JSON text into one string as calls arrive. Each Begin pushes a level that records whether
 * it prints inline and whether it is still empty. Separate puts the comma, and for block levels
 * the newline and indentation, before each key or value; Close pops the level. A key sets a flag
 * so that its value follows on the same line, and a level opened inside an inline level is inline
 * too.
 */
#pragma once
// A small JSON writer for the reports of vundroctl: objects and arrays with two-space
// indentation; arrays opened inline stay on one line.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/text.h"

namespace vundro {

// A JSON string literal of UTF-8 text.
inline std::string JsonQuote(std::string_view s) {
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20)
          out += Format("\\u%04x", c);
        else
          out += ch;
    }
  }
  return out + '"';
}

class JsonWriter {
 public:
  JsonWriter& BeginObject(bool inlineObject = false) { return Open('{', inlineObject); }
  JsonWriter& EndObject() { return Close('}'); }
  JsonWriter& BeginArray(bool inlineArray = false) { return Open('[', inlineArray); }
  JsonWriter& EndArray() { return Close(']'); }
  JsonWriter& Key(std::string_view key) {
    Separate();
    Quote(key);
    out_ += ": ";
    afterKey_ = true;
    return *this;
  }
  JsonWriter& String(std::string_view s) {
    Separate();
    Quote(s);
    return *this;
  }
  JsonWriter& Int(int64_t v) {
    Separate();
    out_ += std::to_string(v);
    return *this;
  }
  // Hex values are quoted strings padded to the digit count: Hex(0x1A, 4) gives "0x001A".
  JsonWriter& Hex(uint32_t v, int digits) { return String(Format("0x%0*X", digits, v)); }
  template <typename T>
  JsonWriter& Ints(const T* values, int count) {
    BeginArray(true);
    for (int i = 0; i < count; ++i) Int(static_cast<int64_t>(values[i]));
    return EndArray();
  }
  // Key and value in one call.
  template <typename V>
  JsonWriter& Field(std::string_view key, const V& v) {
    Key(key);
    // Anything convertible to a string view is written as a string; any other value is cast to a
    // 64-bit integer, so bools and enums print as numbers.
    if constexpr (std::is_convertible_v<V, std::string_view>)
      return String(v);
    else
      return Int(static_cast<int64_t>(v));
  }

  std::string Take() {
    out_ += '\n';
    return std::move(out_);
  }

 private:
  struct Level {
    bool inlineLevel;
    bool empty;
  };

  JsonWriter& Open(char c, bool inlineLevel) {
    Separate();
    out_ += c;
    levels_.push_back({inlineLevel || InlineNow(), true});
    return *this;
  }
  JsonWriter& Close(char c) {
    const Level level = levels_.back();
    levels_.pop_back();
    // An empty or inline level closes right after its last item; a non-empty block level puts the
    // closer on its own line, indented for the parent once this level is popped.
    if (!level.empty && !level.inlineLevel) NewLine();
    out_ += c;
    return *this;
  }
  bool InlineNow() const { return !levels_.empty() && levels_.back().inlineLevel; }
  void NewLine() {
    out_ += '\n';
    out_.append(levels_.size() * 2, ' ');
  }
  // Comma and line break before a value or key; nothing between a key and its value.
  void Separate() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (!level.empty) out_ += level.inlineLevel ? ", " : ",";
    if (!level.inlineLevel) NewLine();
    level.empty = false;
  }
  void Quote(std::string_view s) { out_ += JsonQuote(s); }

  std::string out_;
  std::vector<Level> levels_;
  bool afterKey_ = false;
};

}  // namespace vundro
