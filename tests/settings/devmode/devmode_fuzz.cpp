// Random DEVMODEs from outside: the validity check and the merge over the demo model must stay inside the bytes
// they are given, whatever the sizes, fields and flags say.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "default_oemdev.h"
#include "devmode.h"
#include "oemdev_block.h"

namespace {

struct Model {
  Model() {
    VmdFile *file = VmdOpenFile(reinterpret_cast<const WCHAR *>(std::u16string(u"" QV_DEMO_MODEL_FILE).c_str()));
    info = BuildModelInfo(file);
    block = GetOEMDevTemplate();
    BuildDefaultOEMDev(file, info, &block, 1, "A4", u"/nowhere/QVPDRJ1U.DLL", u"QVPDRJ1F.DLL");
    UpdateOEMDevChecksum(&block);
    VmdCloseFile(file);
    SetDevModeModel({info, &block, &options, nullptr});
  }
  ModelInfo *info;
  OEMDEV block;
  DeviceOptionBlock options{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Model model;
  std::vector<BYTE> bytes(data, data + size);  // exactly the input, so a read past it is caught
  std::span<const BYTE> span{bytes.data(), bytes.size()};
  (void)CheckDriverDevMode(span, model.block, true);

  DriverDevMode target{};
  target.block = model.block;
  (void)MergeDevModeBytes(&target.dm, &target.block, span, nullptr, size % 2 ? &model.options : nullptr);

  // The same bytes laid over a valid DEVMODE, so that the checks behind the header are reached.
  DriverDevMode spliced = target;
  spliced.dm.dmSpecVersion = DM_SPECVERSION;
  spliced.dm.dmSize = sizeof(DEVMODEW);
  spliced.dm.dmDriverExtra = kDevModeDriverExtra;
  spliced.dm.dmDriverVersion = kDevModeDriverVersion;
  SealDriverDevMode(&spliced);
  if (size >= 2) {
    std::size_t at = (data[0] | data[1] << 8) % sizeof spliced;
    std::memcpy(reinterpret_cast<BYTE *>(&spliced) + at, data + 2, std::min(size - 2, sizeof spliced - at));
  }
  (void)IsValidDriverDevMode(&spliced.dm, false);
  (void)MergeDevModeBytes(&target.dm, &target.block, {reinterpret_cast<const BYTE *>(&spliced), sizeof spliced},
                          nullptr, &model.options);
  return 0;
}
