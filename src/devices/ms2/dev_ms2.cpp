#include "devices/ms2/dev_ms2.h"

#include "catalogue/definition.h"
#include "devices/hid_access.h"

namespace vundro {

int AnalyzeMS2(HidHandle handle, int inputLength, int, int featureLength, CHidDev* driver) {
  if (inputLength != 16 || featureLength != 64) return 0;
  const auto* self = dynamic_cast<CDevMS2*>(driver);
  if (!self || !self->m_pDefinition || self->m_pDefinition->USBString.empty()) return 1;
  // 30 characters, as many as USBString can hold.
  const std::optional<std::string> product = ReadProductString(handle, 60);
  return !product || EqualsNoCaseUpTo(*product, self->m_pDefinition->USBString, 30);
}

}  // namespace vundro
