// Allocation and release of the driver data record and its string pool.
#include "setuplib/lt_driver_data.h"

#include <array>
#include <cstdlib>
#include <cstring>

// Builds and tears down the driver record. Its strings are separate heap copies listed in one
// fixed pool, so clearing the pool frees them together. The dependent files and colour profiles
// lie outside that pool, as blocks of their own that are freed one by one. A constant table
// translates an OS column into its spooler environment, driver version and decorations.
char *StringPoolAdd(StringPool *pool, LPCSTR text) {
  if (!pool || !text || pool->Count >= StringPool::kCapacity) return nullptr;
  const size_t n = std::strlen(text) + 1;
  auto *copy = static_cast<char *>(std::malloc(n));
  if (!copy) return nullptr;
  std::memcpy(copy, text, n);
  pool->Items[pool->Count++] = copy;
  return copy;
}

int StringPoolRemove(StringPool *pool, const char *text) {
  if (!pool || !text) return 0;
  for (int i = 0; i < pool->Count; ++i) {
    if (pool->Items[i] != text) continue;
    std::free(pool->Items[i]);
    // Closes the gap so the used slots stay contiguous: removing index 1 of 4 moves 4 - 1 - 1 = 2
    // pointers, and slot 3 is then cleared.
    std::memmove(&pool->Items[i], &pool->Items[i + 1], sizeof(char *) * static_cast<size_t>(pool->Count - i - 1));
    pool->Items[--pool->Count] = nullptr;
    return 1;
  }
  return 0;
}

void StringPoolClear(StringPool *pool) {
  if (!pool) return;
  for (int i = 0; i < pool->Count; ++i) {
    std::free(pool->Items[i]);
    pool->Items[i] = nullptr;
  }
  pool->Count = 0;
}

DriverData *LTallocDriverData() {
  auto *data = static_cast<DriverData *>(std::calloc(1, sizeof(DriverData)));
  if (!data) return nullptr;
  data->Strings = static_cast<StringPool *>(std::calloc(1, sizeof(StringPool)));
  if (!data->Strings) {
    std::free(data);
    return nullptr;
  }
  return data;
}

void LTfreeDriverData(DriverData *data) {
  if (!data) return;
  std::free(data->DriverInfo6.pDependentFiles);
  std::free(data->ColorProfiles);
  // The strings go before the pool, because the list of them lives inside it.
  StringPoolClear(data->Strings);
  std::free(data->Strings);
  std::free(data);
}

char *LTallocMultiString(const char *multi) {
  size_t n = 0;  // characters before the closing pair of NULs
  if (multi && *multi)
    while (multi[n] || multi[n + 1]) ++n;
  // The zeroed block supplies the closing NUL: for "a\0b\0\0" n stops at 3, four bytes are copied
  // and the fifth stays 0.
  auto *copy = static_cast<char *>(std::calloc(n + 2, 1));
  if (copy && n) std::memcpy(copy, multi, n + 1);
  return copy;
}

namespace {

constexpr std::array<DriverColumnInfo, 10> kColumns = {{
    {"Windows 4.0", 0, nullptr, nullptr},
    {"Windows 4.0", 0, nullptr, nullptr},
    {"Windows NT x86", 2, nullptr, nullptr},
    {"Windows NT x86", 3, nullptr, nullptr},
    {"Windows NT x86", 3, "ntx86.5.1", "ntx86"},
    {"Windows NT x86", 3, "ntx86.5.2", "ntx86"},
    {"Windows NT x86", 3, "ntx86.6.0", "ntx86"},
    {"Windows x64", 3, "ntamd64.5.2", "ntamd64"},
    {"Windows x64", 3, "ntamd64.5.2", "ntamd64"},
    {"Windows x64", 3, "ntamd64.6.0", "ntamd64"},
}};
static_assert(kColumns.size() == 10);

}  // namespace

DriverColumnInfo LTdriverColumnInfo(LONG column) {
  if (column < 0 || column >= static_cast<LONG>(kColumns.size())) return {};
  return kColumns[static_cast<size_t>(column)];
}
