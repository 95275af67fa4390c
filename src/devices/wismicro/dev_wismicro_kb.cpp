#include "devices/wismicro/dev_wismicro_kb.h"

#include "catalogue/definition.h"
#include "devices/hid_access.h"
#include "platform/text.h"

namespace vundro {

CDevWismicroKB::CDevWismicroKB(DeviceDefinition* definition) : CDevKeyboardBase(definition) {
  if (definition) CopyToFixed(m_szName, 30, definition->Name);
}

int AnalyzeWismicroKB(HidHandle handle, int inputLength, int outputLength, int, CHidDev* driver) {
  if (inputLength != 32 || outputLength != 32) return 0;
  const auto* self = dynamic_cast<CDevWismicroKB*>(driver);
  const std::optional<std::string> product = ReadProductString(handle, 60);
  if (!self || !product) return 0;
  return ContainsNoCase(*product, FixedToUtf8(self->m_szName, 30));
}

}  // namespace vundro
