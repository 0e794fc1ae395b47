// Damaged model and command files through the plug-in's loaders: every offset is outside input, so nothing
// may be read outside the file, whatever its sections say.
#include <cstddef>
#include <span>

#include "ps_plugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VmdFile *file = VmdOpenMemory(std::span<const std::byte>(reinterpret_cast<const std::byte *>(data), size));
  if (!file) return 0;
  qv::ps::ModelTables t;
  qv::ps::LoadMacroData(file, t);
  qv::ps::LoadModelData(file, u"C:\\nowhere\\", t);  // no settings library there: no paper key
  if (t.device_options) FreeDeviceOptionList(t.device_options);
  if (t.model) FreeModelInfo(t.model);
  VmdCloseFile(file);
  return 0;
}
