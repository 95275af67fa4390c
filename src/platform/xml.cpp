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
  // UTF-16 without a byte order mark announces itself by its first character.
  if (StartsWith(bytes, std::string_view("<\0?\0", 4)) || StartsWith(bytes, std::string_view("\0<\0?", 4)))
    return std::string(bytes);
  if (FindDeclaredEncoding(bytes).first != std::string_view::npos) return std::string(bytes);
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
  TreeBuilder builder;
  std::string parseError;
  const bool parsed = ParseXml(PrepareXmlInput(bytes), builder, parseError);
  if (!builder.error_.empty()) {
    error_ = builder.error_;
  } else if (!builder.root_) {
    error_ = "No root element";
  } else if (!parsed) {
    // Parsers stop at a second top-level element before reporting it as one.
    error_ = builder.rootClosed_ ? "Root element has sibling" : parseError;
  }
  if (!error_.empty()) return false;
  root_ = std::move(builder.root_);
  return true;
}

const XmlElement* XmlDocument::FindTopElement(std::string_view name) const {
  return root_ && root_->name == name ? root_.get() : nullptr;
}

}  // namespace vundro
