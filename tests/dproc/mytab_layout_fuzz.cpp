// Random stored MyTabData through the layout loader, then random menu commands on the result: the layout keeps
// its shape (one -1, a final 0, no key twice, within the capacity) and nothing is read past the value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mytab_layout.h"

namespace {
void CheckShape(const std::vector<LONG> &layout, size_t capacity) {
  if (layout.empty() || layout.back() != 0 || layout.size() > std::max<size_t>(capacity, 2)) __builtin_trap();
  if (std::count(layout.begin(), layout.end(), kMyTabColumnEnd) != 1) __builtin_trap();
  for (size_t i = 0; i + 1 < layout.size(); ++i) {
    if (layout[i] == 0) __builtin_trap();
    if (layout[i] != kMyTabColumnEnd && std::count(layout.begin(), layout.end(), layout[i]) != 1) __builtin_trap();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const size_t capacity = data[0] % 24;
  const size_t split = std::min<size_t>(size - 1, data[1]);
  // The value is copied to exactly its size, so a read past it is caught by the sanitizer.
  std::vector<BYTE> value(data + 2, data + 2 + std::min(split, size - 2));
  std::vector<LONG> layout = ParseMyTabData(value.data(), value.size(), capacity, [](LONG key) { return key % 7 != 0; });
  CheckShape(layout, capacity);
  const std::vector<BYTE> stored = SerializeMyTabData(layout);
  if (ParseMyTabData(stored.data(), stored.size(), capacity, nullptr) != layout) __builtin_trap();
  for (size_t i = 2 + value.size(); i + 2 < size; i += 3) {
    const LONG key = LONG(int8_t(data[i])) * 3 + 1000;
    ApplyMyTabMenuCommand(layout, key, kMyTabMenuLeft + data[i + 1] % 5);
    if (layout.size() > capacity) layout = ParseMyTabData(SerializeMyTabData(layout).data(), layout.size() * 4, capacity, nullptr);
    CheckShape(layout, capacity);
  }
  return 0;
}
