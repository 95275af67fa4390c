#pragma once
// XML documents, as far as the program reads them (the language texts).
//
// XmlDocument is portable: it reads the file, settles the encoding, runs the platform parser
// and keeps the elements as a small tree. The parser itself is the platform's (XmlLite on
// Windows, libxml2 in the native build) behind ParseXml.
//
// Encoding: a byte order mark (UTF-8, UTF-16LE, UTF-16BE) decides; without one, the encoding
// named in the XML declaration (Latin-1 and Windows-1252 are decoded here, since not every
// XmlLite knows them; other names are left to the parser); without either, UTF-8 when the bytes are valid UTF-8 and the
// ANSI code page otherwise.
//
// A document is not loadable when it is empty ("Empty document"), holds no element ("No root
// element"), has a second top-level element ("Root element has sibling"), is not well-formed,
// carries a document type declaration, nests deeper than kMaxXmlDepth or is larger than
// kMaxXmlFileBytes.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vundro {

inline constexpr size_t kMaxXmlFileBytes = 4 * 1024 * 1024;
inline constexpr int kMaxXmlDepth = 64;

struct XmlElement {
  std::string name;
  // The element's own character data, CDATA sections unwrapped (not that of nested elements).
  std::string text;
  std::vector<XmlElement> children;

  // The first child element with this name, or null.
  const XmlElement* FindChild(std::string_view childName) const;
};

class XmlDocument {
 public:
  // False when the file cannot be read or the document is not loadable; Error() says why.
  bool Load(const std::string& path);
  bool LoadBytes(std::string_view bytes);

  // The top-level element with this name, or null (a loadable document has exactly one).
  const XmlElement* FindTopElement(std::string_view name) const;
  bool Loaded() const { return root_ != nullptr; }
  const std::string& Error() const { return error_; }

 private:
  std::unique_ptr<XmlElement> root_;
  std::string error_;
};

// The document as the parser gets it: UTF-8 without byte order mark and without an encoding
// declaration, or, when the declaration names an encoding and no byte order mark overrides
// it, the bytes as they are for the parser to decode.
std::string PrepareXmlInput(std::string_view bytes);

// Receives a document's nodes in order. Returning false stops the parse, which then fails.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual bool StartElement(std::string_view name) = 0;
  virtual bool EndElement() = 0;
  // Character data (text, whitespace, CDATA content) in UTF-8, possibly in several pieces.
  virtual bool Text(std::string_view utf8) = 0;
};

// The platform parser. Document type declarations are refused and no external resource is
// ever fetched. Returns false with a message on any error.
bool ParseXml(std::string_view input, XmlHandler& handler, std::string& error);

}  // namespace vundro
