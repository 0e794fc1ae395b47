/*
 * Stores a named list of fixed-size page entries as numbered registry values and loads it back,
 * with one key for each list number. Reading and writing both open that key through
 * OpenInterSheetListKey and close it before they return. The lists handed out live on the heap
 * with a separately allocated entry array, so they must be released with FreeInterSheetList. A
 * page_count above 0 needs an entry array behind it, and WriteInterSheetList refuses a list
 * without one.
 */
#include "inter_sheet_list.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "user_key.h"
#include "value_store.h"

namespace qv::stores {
namespace {

// A stored count above this is damage: reading stops there rather than allocate for it.
constexpr DWORD kMaxPageEntries = 9999;

std::u16string ascii(const char *s) { return std::u16string(s, s + std::strlen(s)); }

std::u16string entry_name(DWORD n) {
  char text[32];
  std::snprintf(text, sizeof text, "ISPageListData%u", static_cast<unsigned>(n));
  return ascii(text);
}

StoredValue bytes_of(DWORD type, const void *p, size_t size) {
  auto *b = static_cast<const BYTE *>(p);
  return {type, std::vector<BYTE>(b, b + size)};
}

}  // namespace

HKEY OpenInterSheetListKey(const WCHAR *printer, const WCHAR *driver, int number) {
  WCHAR resolved[kPrinterNameCapacity];
  if (!printer || ResolveCsrPrinterName(printer, nullptr, resolved, kPrinterNameCapacity) != ERROR_SUCCESS)
    return nullptr;
  char sub[32];
  std::snprintf(sub, sizeof sub, "InterSheetList%d", number);
  HKEY key = nullptr;
  if (OpenUserRegistryKey(UserKeyPath(driver, resolved, ascii(sub).c_str()).c_str(), &key) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

InterSheetList *ReadInterSheetList(const WCHAR *printer, const WCHAR *driver, int number) {
  auto *list = new (std::nothrow) InterSheetList{};
  if (!list) return nullptr;
  HKEY key = OpenInterSheetListKey(printer, driver, number);
  if (!key) return list;
  RegistryStore store(key);
  // At most 32 of the 34 bytes are filled, so the last character stays zero and ends the name.
  if (auto name = store.get(u"InterSheetListName"))
    std::memcpy(list->name, name->data.data(), std::min<size_t>(name->data.size(), sizeof list->name - sizeof(WCHAR)));
  DWORD count = 0;
  if (auto v = store.get(u"ISPageListNum"); v && v->data.size() == sizeof count)
    std::memcpy(&count, v->data.data(), sizeof count);
  if (count > kMaxPageEntries) count = kMaxPageEntries;
  if (count) {
    // The trailing () zeroes the entries, so a stored value shorter than 574 bytes reads as padded
    // with zeros.
    list->entries = new (std::nothrow) InterSheetPageEntry[count]();
    if (!list->entries) {
      RegCloseKey(key);
      delete list;
      return nullptr;
    }
    DWORD read = 0;
    for (; read < count; ++read) {
      auto v = store.get(entry_name(read + 1));
      // An oversized entry ends the list as a missing one does: if the third of five is bad,
      // page_count becomes 2.
      if (!v || v->data.size() > kInterSheetPageEntrySize) break;
      std::memcpy(list->entries[read].bytes, v->data.data(), v->data.size());
    }
    list->page_count = read;
  }
  if (auto tab = store.get(u"TabSettingData"))
    std::memcpy(list->tab_settings, tab->data.data(), std::min(tab->data.size(), sizeof list->tab_settings));
  RegCloseKey(key);
  return list;
}

BOOL WriteInterSheetList(const WCHAR *printer, const WCHAR *driver, int number, const InterSheetList &list) {
  if (list.page_count && !list.entries) return FALSE;
  HKEY key = OpenInterSheetListKey(printer, driver, number);
  if (!key) return FALSE;
  size_t name_len = 0;
  while (name_len < 16 && list.name[name_len]) ++name_len;
  std::u16string name(list.name, name_len);
  // All values are gathered first and go to RewriteValues in one call. ISPageListNum limits later
  // reads, so values numbered above it are not read.
  std::vector<ListStep> steps;
  steps.push_back({ListStep::kSet, u"InterSheetListName", bytes_of(REG_SZ, name.c_str(), (name.size() + 1) * 2)});
  for (DWORD i = 0; i < list.page_count; ++i)
    steps.push_back({ListStep::kSet, entry_name(i + 1), bytes_of(REG_BINARY, &list.entries[i], kInterSheetPageEntrySize)});
  steps.push_back({ListStep::kSet, u"ISPageListNum", bytes_of(REG_DWORD, &list.page_count, sizeof(DWORD))});
  steps.push_back({ListStep::kSet, u"TabSettingData", bytes_of(REG_BINARY, list.tab_settings, sizeof list.tab_settings)});
  RegistryStore store(key);
  DWORD rc = RewriteValues(store, steps);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

InterSheetList *CopyInterSheetList(const InterSheetList &list) {
  auto *copy = new (std::nothrow) InterSheetList(list);
  if (!copy) return nullptr;
  // The member-wise copy shares the source's array; left so, freeing both lists would delete it
  // twice.
  copy->entries = nullptr;
  if (list.page_count && list.entries) {
    copy->entries = new (std::nothrow) InterSheetPageEntry[list.page_count];
    if (!copy->entries) {
      delete copy;
      return nullptr;
    }
    std::memcpy(copy->entries, list.entries, list.page_count * sizeof(InterSheetPageEntry));
  } else {
    // Keeps the count from promising entries that the copy does not have.
    copy->page_count = 0;
  }
  return copy;
}

void FreeInterSheetList(InterSheetList *list) {
  if (!list) return;
  // The struct has no destructor, so deleting the list alone would leak the array.
  delete[] list->entries;
  delete list;
}

}  // namespace qv::stores
