// The XML parser of the native build: libxml2 with SAX callbacks, so that the nodes arrive in
// document order up to the point where an error stops the parse.
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/text.h"
#include "platform/xml.h"

namespace vundro {
namespace {

// Shared by all callbacks through libxml2's user pointer: it holds the handler, the parser to stop
// and the first error seen.
struct Context {
  XmlHandler* handler = nullptr;
  xmlParserCtxtPtr parser = nullptr;
  std::string error;
  bool stopped = false;

  // Keeps only the first reason, so a later error cannot hide the one that ended the parse.
  void Stop(const std::string& why) {
    if (error.empty()) error = why;
    stopped = true;
    xmlStopParser(parser);
  }
  // A handler that returns false ends the parse with a generic reason, once.
  void Check(bool ok) {
    if (!ok && !stopped) Stop("Stopped by the reader");
  }
};

Context& Ctx(void* user) { return *static_cast<Context*>(user); }

std::string QualifiedName(const xmlChar* localName, const xmlChar* prefix) {
  std::string name = prefix ? std::string(reinterpret_cast<const char*>(prefix)) + ":" : std::string();
  return name + reinterpret_cast<const char*>(localName);
}

void OnStartElement(void* user, const xmlChar* localName, const xmlChar* prefix, const xmlChar*, int, const xmlChar**,
                    int, int, const xmlChar**) {
  Context& c = Ctx(user);
  // Every callback checks stopped, so that no handler call follows a stop.
  if (!c.stopped) c.Check(c.handler->StartElement(QualifiedName(localName, prefix)));
}

void OnEndElement(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
  Context& c = Ctx(user);
  if (!c.stopped) c.Check(c.handler->EndElement());
}

void OnText(void* user, const xmlChar* text, int length) {
  Context& c = Ctx(user);
  if (!c.stopped)
    c.Check(c.handler->Text(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length))));
}

// Called for any DOCTYPE, which ends the parse with an error.
void OnDocumentType(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
  Ctx(user).Stop("Document type declarations are not allowed");
}

void OnError(void* user, xmlErrorPtr err) {
  Context& c = Ctx(user);
  // Warnings below error level are ignored, and only the first error is kept. Trailing newlines
  // and spaces are cut before the line number is added.
  if (!err || err->level < XML_ERR_ERROR || !c.error.empty()) return;
  std::string message = err->message ? err->message : "XML error";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  c.error = Format("%s (line %d)", message.c_str(), err->line);
}

}  // namespace

bool ParseXml(std::string_view input, XmlHandler& handler, std::string& error) {
  static std::once_flag init;
  std::call_once(init, [] { xmlInitParser(); });
  xmlSAXHandler sax;
  // Zeroed so that every callback not set below stays null. The SAX2 magic makes libxml2 call the
  // namespace-aware element callbacks.
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = OnStartElement;
  sax.endElementNs = OnEndElement;
  sax.characters = OnText;
  sax.ignorableWhitespace = OnText;
  sax.cdataBlock = OnText;
  sax.internalSubset = OnDocumentType;
  sax.serror = OnError;

  Context ctx;
  ctx.handler = &handler;
  // Up to four leading bytes go to the context's creation, where libxml2 detects the encoding from
  // them; the rest follows in one final chunk.
  const int head = static_cast<int>(std::min<size_t>(input.size(), 4));
  ctx.parser = xmlCreatePushParserCtxt(&sax, &ctx, input.data(), head, nullptr);
  if (!ctx.parser) {
    error = "Cannot create XML parser";
    return false;
  }
  // No network and no external entities: a document is read from its own bytes only.
  xmlCtxtUseOptions(ctx.parser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlParseChunk(ctx.parser, input.data() + head, static_cast<int>(input.size()) - head, 1);
  // Success needs a well-formed document, no stop and no recorded error. A failure without a
  // message reports a generic one.
  const bool ok = ctx.parser->wellFormed && !ctx.stopped && ctx.error.empty();
  xmlFreeParserCtxt(ctx.parser);
  error = ok ? std::string() : (ctx.error.empty() ? std::string("XML parse error") : ctx.error);
  return ok;
}

}  // namespace vundro
