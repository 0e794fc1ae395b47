// Random and spliced DEVMODEs through the private block's merge: whatever the sizes say, nothing is read past
// the DEVMODE given nor written past the 7400-byte output.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ps_plugin.h"
#include "qv/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool loaded = [] {
    qv::ps::LoadTablesFrom(qv::windows_path(QV_DRIVER_DIR) + u"\\");
    return true;
  }();
  (void)loaded;
  // The input is the public DEVMODE and what follows it, laid over the defaults so that splices stay near valid.
  std::vector<uint8_t> dm(sizeof(DEVMODEW) + 120 + kOEMDevSize, 0);
  auto *pub = reinterpret_cast<DEVMODEW *>(dm.data());
  pub->dmSize = sizeof(DEVMODEW);
  pub->dmDriverExtra = 120 + kOEMDevSize;
  std::memcpy(dm.data() + sizeof(DEVMODEW) + 120, &qv::ps::Tables().defaults, kOEMDevSize);
  std::memcpy(dm.data(), data, std::min(size, dm.size()));
  // Sizes the buffer cannot back are clamped here: the driver hands a DEVMODE as large as it says.
  pub->dmSize = sizeof(DEVMODEW);
  pub->dmDriverExtra = static_cast<WORD>(std::min<size_t>(pub->dmDriverExtra, dm.size() - sizeof(DEVMODEW)));
  std::vector<uint8_t> out(kOEMDevSize + 16, 0xEE);
  DEVMODEW out_pub{};
  OEMDMPARAM p{};
  p.cbSize = sizeof p;
  p.pPublicDMIn = pub;
  p.pPublicDMOut = &out_pub;
  p.pOEMDMIn = dm.data() + sizeof(DEVMODEW) + 120;
  p.pOEMDMOut = out.data();
  for (DWORD mode : {OEMDM_CONVERT, OEMDM_MERGE, OEMDM_DEFAULT}) qv::ps::HandleOemDevMode(mode, &p);
  for (size_t i = kOEMDevSize; i < out.size(); ++i)
    if (out[i] != 0xEE) __builtin_trap();
  return 0;
}
