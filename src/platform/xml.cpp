#include "platform/xml.h"

#include "platform/system.h"
#include "platform/text.h"

namespace vundro {
namespace {

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
    const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
    units += static_cast<char16_t>(lo | (hi << 8));
  }
  return Utf16ToUtf8(units);
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::u16string units(bytes.begin(), bytes.end());
  for (size_t i = 0; i < bytes.size(); ++i) units[i] = static_cast<unsigned char>(bytes[i]);
  return Utf16ToUtf8(units);
}

// Position and length of the encoding pseudo-attribute of the XML declaration at the start
// of `text` (from the blank before it to its closing quote); npos when there is none.
std::pair<size_t, size_t> FindDeclaredEncoding(std::string_view text) {
  constexpr auto kNone = std::pair<size_t, size_t>(std::string_view::npos, 0);
  if (!StartsWith(text, "<?xml") || text.size() < 6 || !IsXmlSpace(text[5])) return kNone;
  const size_t end = text.find("?>");
  if (end == std::string_view::npos) return kNone;
  const std::string_view decl = text.substr(0, end);
  size_t at = decl.find("encoding");
  if (at == std::string_view::npos || !IsXmlSpace(decl[at - 1])) return kNone;
  size_t start = at;
  while (start > 0 && IsXmlSpace(decl[start - 1])) --start;
  at += 8;
  while (at < decl.size() && IsXmlSpace(decl[at])) ++at;
  if (at >= decl.size() || decl[at] != '=') return kNone;
  ++at;
  while (at < decl.size() && IsXmlSpace(decl[at])) ++at;
  if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\'')) return kNone;
  const size_t close = decl.find(decl[at], at + 1);
  if (close == std::string_view::npos) return kNone;
  return {start, close + 1 - start};
}

// Text that we decoded ourselves must not claim another encoding to the parser.
std::string WithoutDeclaredEncoding(std::string text) {
  const auto [pos, len] = FindDeclaredEncoding(text);
  if (pos != std::string::npos) text.erase(pos, len);
  return text;
}

// Builds the element tree and checks the document's shape while the parser reports nodes.
class TreeBuilder : public XmlHandler {
 public:
  bool StartElement(std::string_view name) override {
    if (open_.empty()) {
      if (root_) return Fail("Root element has sibling");
      root_ = std::make_unique<XmlElement>();
      root_->name = name;
      open_.push_back(root_.get());
      return true;
    }
    if (static_cast<int>(open_.size()) >= kMaxXmlDepth) return Fail("Elements nested too deeply");
    XmlElement& child = open_.back()->children.emplace_back();
    child.name = name;
    open_.push_back(&child);
    return true;
  }
  bool EndElement() override {
    if (!open_.empty()) open_.pop_back();
    rootClosed_ = open_.empty() && root_;
    return true;
  }
  bool Text(std::string_view utf8) override {
    if (!open_.empty()) open_.back()->text += utf8;
    return true;
  }

  bool Fail(const char* why) {
    error_ = why;
    return false;
  }

  std::unique_ptr<XmlElement> root_;
  std::vector<XmlElement*> open_;
  bool rootClosed_ = false;
  std::string error_;
};

// What a quick pass over the markup tells before the parser runs. A document cut short ends
// inside markup, in text, or with elements open; not every XmlLite notices (some never return
// from Read at such an end, some close the open elements themselves), so it is caught here.
// Only ASCII bytes are looked at, which UTF-8 never uses inside a multi-byte character.
struct MarkupScan {
  bool endsAfterMarkup = false;
  bool hasElement = false;
  int openElements = 0;
};

MarkupScan ScanMarkup(std::string_view t) {
  MarkupScan scan;
  size_t i = 0;
  size_t markupEnd = 0;
  const auto after = [&](size_t from, std::string_view close) {
    const size_t at = t.find(close, from);
    return at == std::string_view::npos ? at : at + close.size();
  };
  while (i < t.size()) {
    if (t[i] != '<') {
      ++i;
      continue;
    }
    size_t end = std::string_view::npos;
    if (t.compare(i, 4, "<!--") == 0) {
      end = after(i + 4, "-->");
    } else if (t.compare(i, 9, "<![CDATA[") == 0) {
      end = after(i + 9, "]]>");
    } else if (t.compare(i, 2, "<?") == 0) {
      end = after(i + 2, "?>");
    } else {
      char quote = 0;  // a '>' inside an attribute value does not end the tag
      for (size_t j = i + 1; j < t.size() && end == std::string_view::npos; ++j) {
        const char c = t[j];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          end = j + 1;
        }
      }
      if (end != std::string_view::npos && i + 1 < t.size() && t[i + 1] != '!') {
        if (t[i + 1] == '/') {
          --scan.openElements;
        } else {
          scan.hasElement = true;
          if (t[end - 2] != '/') ++scan.openElements;
        }
      }
    }
    if (end == std::string_view::npos) return scan;
    i = markupEnd = end;
  }
  scan.endsAfterMarkup = markupEnd == t.size();
  return scan;
}

}  // namespace

const XmlElement* XmlElement::FindChild(std::string_view childName) const {
  for (const XmlElement& c : children)
    if (c.name == childName) return &c;
  return nullptr;
}

std::string PrepareXmlInput(std::string_view bytes) {
  if (StartsWith(bytes, "\xEF\xBB\xBF")) return WithoutDeclaredEncoding(std::string(bytes.substr(3)));
  if (StartsWith(bytes, "\xFF\xFE")) return WithoutDeclaredEncoding(Utf16BytesToUtf8(bytes.substr(2), false));
  if (StartsWith(bytes, "\xFE\xFF")) return WithoutDeclaredEncoding(Utf16BytesToUtf8(bytes.substr(2), true));
  // UTF-16 without a byte order mark announces itself by its first characters.
  if (StartsWith(bytes, std::string_view("<\0?\0", 4))) return WithoutDeclaredEncoding(Utf16BytesToUtf8(bytes, false));
  if (StartsWith(bytes, std::string_view("\0<\0?", 4))) return WithoutDeclaredEncoding(Utf16BytesToUtf8(bytes, true));
  const auto [pos, len] = FindDeclaredEncoding(bytes);
  if (pos != std::string_view::npos) {
    // The Western single-byte encodings are decoded here: not every XmlLite knows them.
    const std::string_view attr = bytes.substr(pos, len);
    const size_t quote = attr.find_first_of("\"'");
    const std::string name = ToLowerAscii(attr.substr(quote + 1, attr.size() - quote - 2));
    if (name == "iso-8859-1" || name == "latin1" || name == "l1") return WithoutDeclaredEncoding(Latin1ToUtf8(bytes));
    if (name == "windows-1252" || name == "cp1252") return WithoutDeclaredEncoding(Cp1252ToUtf8(bytes));
    return std::string(bytes);
  }
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return AnsiToUtf8(bytes);
}

bool XmlDocument::Load(const std::string& path) {
  root_.reset();
  const auto size = FileSize(path);
  if (size && *size > kMaxXmlFileBytes) {
    error_ = "File too large";
    return false;
  }
  const auto bytes = ReadFileBytes(path, kMaxXmlFileBytes + 1);
  if (!bytes) {
    error_ = "Cannot open file";
    return false;
  }
  if (bytes->size() > kMaxXmlFileBytes) {
    error_ = "File too large";
    return false;
  }
  return LoadBytes(*bytes);
}

bool XmlDocument::LoadBytes(std::string_view bytes) {
  root_.reset();
  error_.clear();
  if (bytes.empty()) {
    error_ = "Empty document";
    return false;
  }
  std::string input = PrepareXmlInput(bytes);
  while (!input.empty() && IsXmlSpace(input.back())) input.pop_back();  // insignificant at the end
  if (input.empty()) {
    error_ = "No root element";
    return false;
  }
  if (input.find('\0') != std::string::npos) {
    error_ = "Invalid character";
    return false;
  }
  const MarkupScan scan = ScanMarkup(input);
  if (!scan.hasElement) {
    error_ = "No root element";
    return false;
  }
  if (!scan.endsAfterMarkup || scan.openElements > 0) {
    error_ = "Unexpected end of document";
    return false;
  }
  TreeBuilder builder;
  std::string parseError;
  const bool parsed = ParseXml(input, builder, parseError);
  if (!builder.error_.empty()) {
    error_ = builder.error_;
  } else if (!builder.root_) {
    error_ = parsed ? std::string("No root element") : parseError;
  } else if (!parsed) {
    // Parsers stop at a second top-level element before reporting it as one.
    error_ = builder.rootClosed_ ? "Root element has sibling" : parseError;
  } else if (!builder.rootClosed_) {
    error_ = "Unexpected end of document";  // not every parser insists on the closing tag
  }
  if (!error_.empty()) return false;
  root_ = std::move(builder.root_);
  return true;
}

const XmlElement* XmlDocument::FindTopElement(std::string_view name) const {
  return root_ && root_->name == name ? root_.get() : nullptr;
}

}  // namespace vundro
