// Checks of a block that comes from outside (a DEVMODE, printer data, a stored Easy Set). Each check reads only
// the bytes the span holds.
#include "oemdev_block.h"
#include "oemdev_bytes.h"

#include <cstring>

namespace {

// A 16-byte identity text up to its first NUL; a field without one counts all 16 bytes.
std::string_view IdentityText(const BYTE *field) {
  const char *text = reinterpret_cast<const char *>(field);
  return {text, strnlen(text, 16)};
}

}  // namespace

OEMDevFault CheckOEMDevHeader(std::span<const BYTE> bytes) {
  if (bytes.size() < kOEMDevSize) return OEMDevFault::ShortBuffer;
  const BYTE *b = bytes.data();
  if (OEMDevReadU32(b + offsetof(OEMDEV, dwSize)) != kOEMDevSize ||
      OEMDevReadU32(b + offsetof(OEMDEV, dwSizeCopy)) != kOEMDevSize)
    return OEMDevFault::BadSize;
  if (OEMDevReadU32(b + offsetof(OEMDEV, dwSignature)) != kOEMDevSignature) return OEMDevFault::BadSignature;
  if (OEMDevReadU32(b + offsetof(OEMDEV, dwVersion)) != kOEMDevVersion) return OEMDevFault::BadVersion;
  return OEMDevFault::None;
}

OEMDevFault CheckOEMDev(std::span<const BYTE> bytes, const OEMDEV &reference) {
  if (OEMDevFault fault = CheckOEMDevHeader(bytes); fault != OEMDevFault::None) return fault;
  const BYTE *b = bytes.data();
  const BYTE *r = reinterpret_cast<const BYTE *>(&reference);
  if (IdentityText(b + offsetof(OEMDEV, szModelId)) != IdentityText(r + offsetof(OEMDEV, szModelId)))
    return OEMDevFault::BadModelId;
  if (IdentityText(b + offsetof(OEMDEV, szPdlName)) != IdentityText(r + offsetof(OEMDEV, szPdlName)))
    return OEMDevFault::BadPdlName;
  if (OEMDevSumDwords(b) != OEMDevReadU32(b + kOEMDevChecksumAt)) return OEMDevFault::BadChecksum;
  return OEMDevFault::None;
}
