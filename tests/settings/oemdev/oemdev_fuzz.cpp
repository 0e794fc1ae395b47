// Blocks, DEVMODE driver-extra areas and document keys from outside: the checks, the search and the key parser
// must stay inside what they are given.
#include "oemdev_access.h"
#include "oemdev_block.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// A template block with the input written over it from an offset the input chooses, its checksum stored or not,
// so that mutations reach the identity and checksum checks behind the header.
void CheckSplicedBlock(const uint8_t *data, size_t size) {
  if (size < 3) return;
  std::size_t at = (data[0] | data[1] << 8) % kOEMDevSize;
  bool storeChecksum = data[2] & 1;
  data += 3;
  size -= 3;
  OEMDEV block = GetOEMDevTemplate();
  std::memcpy(reinterpret_cast<BYTE *>(&block) + at, data, std::min<std::size_t>(size, kOEMDevSize - at));
  if (storeChecksum) UpdateOEMDevChecksum(&block);
  (void)CheckOEMDev({reinterpret_cast<const BYTE *>(&block), sizeof block}, GetOEMDevTemplate());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<BYTE> bytes(data, data + size);  // exactly the input, so a read past it is caught
  std::span<const BYTE> span{bytes.data(), bytes.size()};
  (void)CheckOEMDev(span, GetOEMDevTemplate());
  (void)FindOEMDevOffset(span);
  std::string key(reinterpret_cast<const char *>(data), std::min<std::size_t>(size, 64));
  if (std::optional<OEMDevKey> parsed = ParseOEMDevKey(key)) {
    OEMDEV block = GetOEMDevTemplate();
    (void)OEMDevFieldBytes(block, *parsed);
  }
  CheckSplicedBlock(data, size);
  return 0;
}
