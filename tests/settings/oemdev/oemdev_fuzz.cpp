// Blocks, DEVMODE driver-extra areas and document keys from outside: the checks, the search and the key parser
// must stay inside what they are given.
#include "oemdev_access.h"
#include "oemdev_block.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<BYTE> bytes(data, data + size);  // exactly the input, so a read past it is caught
  std::span<const BYTE> span{bytes.data(), bytes.size()};
  (void)CheckOEMDev(span, GetOEMDevTemplate());
  (void)FindOEMDevOffset(span);
  if (size >= 1 && size <= 64) (void)ParseOEMDevKey({reinterpret_cast<const char *>(data), size});
  // A template block with the input spliced in at its start, so the later checks are reached too.
  OEMDEV block = GetOEMDevTemplate();
  std::memcpy(&block, data, std::min<std::size_t>(size, sizeof block));
  (void)CheckOEMDev({reinterpret_cast<const BYTE *>(&block), sizeof block}, GetOEMDevTemplate());
  return 0;
}
