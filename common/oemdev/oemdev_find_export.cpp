// FindOEMDevPtr, exported by the settings library and bound by name by its siblings. It is in a file of its own
// so that only a library that calls it links (and exports) it.
#include "oemdev_block.h"

namespace {

constexpr WORD kShortestArea = 12;  // the three header dwords the scan matches

}  // namespace

QV_EXPORT OEMDEV *WINAPI FindOEMDevPtr(DEVMODEW *devmode) {
  if (devmode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (devmode->dmDriverExtra < kShortestArea) return nullptr;
  BYTE *area = reinterpret_cast<BYTE *>(devmode) + devmode->dmSize;
  std::optional<std::size_t> at = FindOEMDevOffset({area, devmode->dmDriverExtra});
  if (!at) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return reinterpret_cast<OEMDEV *>(area + *at);
}
