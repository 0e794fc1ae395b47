// Locating the block inside a DEVMODE: a byte-by-byte scan of the driver-extra area for the header, since other
// drivers' data may stand in front of it at any offset.
#include "oemdev_block.h"
#include "oemdev_bytes.h"

namespace {

bool StartsHeader(const BYTE *at) {
  return OEMDevReadU32(at) == kOEMDevSize && OEMDevReadU32(at + 4) == kOEMDevSignature &&
         OEMDevReadU32(at + 8) == kOEMDevVersion;
}

}  // namespace

std::optional<std::size_t> FindOEMDevOffset(std::span<const BYTE> driverExtra) {
  if (driverExtra.size() < kOEMDevSize) return std::nullopt;
  for (std::size_t at = 0; at + kOEMDevSize <= driverExtra.size(); ++at) {
    if (StartsHeader(driverExtra.data() + at)) return at;
  }
  return std::nullopt;
}
