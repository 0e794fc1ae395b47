// The block checksum: a plain 32-bit sum of the dwords before it, read little-endian byte by byte so that the
// result does not depend on the block's alignment or the host's byte order.
#include "oemdev_block.h"
#include "oemdev_bytes.h"

DWORD OEMDevSumDwords(const BYTE *bytes) {
  DWORD sum = 0;
  for (DWORD i = 0; i < kOEMDevChecksumDwords; ++i) sum += OEMDevReadU32(bytes + 4 * i);
  return sum;
}

DWORD OEMDevChecksum(const OEMDEV *block) {
  if (block == nullptr) return 0;
  return OEMDevSumDwords(reinterpret_cast<const BYTE *>(block));
}

void UpdateOEMDevChecksum(OEMDEV *block) {
  if (block == nullptr) return;
  block->dwChecksum = OEMDevChecksum(block);
}
