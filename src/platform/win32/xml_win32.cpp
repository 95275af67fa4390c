// The XML parser of the Windows build: the system's XmlLite, loaded at run time (mingw-w64
// has its header but no import library).
#include <windows.h>
#include <initguid.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <string>

#include "platform/win32/wide.h"
#include "platform/xml.h"

namespace vundro {
namespace {

using CreateXmlReaderFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

CreateXmlReaderFn LoadCreateXmlReader() {
  // Only the copy in the system folder: a program folder must not be able to plant one.
  wchar_t dir[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  const std::wstring path = std::wstring(dir) + L"\\xmllite.dll";
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) return nullptr;
  return reinterpret_cast<CreateXmlReaderFn>(reinterpret_cast<void*>(GetProcAddress(module, "CreateXmlReader")));
}

template <typename T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
};

std::string Current(IXmlReader* reader, bool name) {
  const WCHAR* text = nullptr;
  UINT length = 0;
  const HRESULT hr = name ? reader->GetLocalName(&text, &length) : reader->GetValue(&text, &length);
  if (FAILED(hr) || !text) return {};
  return Narrow(std::wstring_view(text, length));
}

}  // namespace

bool ParseXml(std::string_view input, XmlHandler& handler, std::string& error) {
  static const CreateXmlReaderFn create = LoadCreateXmlReader();
  error.clear();
  if (!create) {
    error = "XmlLite is not available";
    return false;
  }
  ComPtr<IStream> stream;
  stream.p = SHCreateMemStream(reinterpret_cast<const BYTE*>(input.data()), static_cast<UINT>(input.size()));
  ComPtr<IXmlReader> reader;
  if (!stream.p || FAILED(create(IID_IXmlReader, reinterpret_cast<void**>(&reader.p), nullptr)) || !reader.p) {
    error = "Cannot create XML reader";
    return false;
  }
  reader.p->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
  reader.p->SetProperty(XmlReaderProperty_MaxElementDepth, kMaxXmlDepth + 1);
  if (FAILED(reader.p->SetInput(stream.p))) {
    error = "Cannot read XML input";
    return false;
  }
  XmlNodeType type = XmlNodeType_None;
  HRESULT hr = S_OK;
  bool ok = true;
  while (ok && (hr = reader.p->Read(&type)) == S_OK) {
    switch (type) {
      case XmlNodeType_Element: {
        const bool empty = reader.p->IsEmptyElement() != FALSE;
        ok = handler.StartElement(Current(reader.p, true));
        if (ok && empty) ok = handler.EndElement();
        break;
      }
      case XmlNodeType_EndElement: ok = handler.EndElement(); break;
      case XmlNodeType_Text:
      case XmlNodeType_CDATA:
      case XmlNodeType_Whitespace: ok = handler.Text(Current(reader.p, false)); break;
      case XmlNodeType_DocumentType:
        error = "Document type declarations are not allowed";
        ok = false;
        break;
      default: break;
    }
  }
  if (ok && FAILED(hr)) {
    UINT line = 0;
    reader.p->GetLineNumber(&line);
    error = Format("XML error 0x%08lx (line %u)", static_cast<unsigned long>(hr), line);
    return false;
  }
  return ok;
}

}  // namespace vundro
