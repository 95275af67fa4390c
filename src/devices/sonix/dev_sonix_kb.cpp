#include "devices/sonix/dev_sonix_kb.h"

#include "catalogue/definition.h"
#include "devices/hid_access.h"

namespace vundro {

int AnalyzeSonixKB(HidHandle handle, int inputLength, int, int featureLength, CHidDev* driver) {
  if (inputLength != 9 || featureLength != 65) return 0;
  const auto* self = dynamic_cast<CDevSonixKB*>(driver);
  const std::optional<std::string> product = ReadProductString(handle, 60);
  if (!self || !self->m_pDefinition || !product) return 0;
  return EqualsNoCaseUpTo(TrimSpaces(*product), self->m_pDefinition->Name, 30);
}

}  // namespace vundro
