/*
 * Keeps watermark lists and their display order as numbered values, converting between packed
 * records and raw bytes. Public lists go through a printer data store, private lists and the order
 * through a registry store, and the list code is shared by both. A read takes the count first and
 * then that many records; the order has no count and is read until a number is missing. Writes
 * build a list of steps from the old and new sizes and leave the running and undoing to
 * RewriteValues.
 */
#include "watermark_store.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "user_key.h"
#include "value_store.h"

namespace qv::stores {
namespace {

const std::u16string kCountName = u"WMInfoCnt";

std::u16string numbered(const char *format, DWORD n) {
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(n));
  return std::u16string(text, text + std::strlen(text));
}
// Records are numbered from 1, so callers pass the index plus one.
std::u16string record_name(DWORD n) { return numbered("WaterMark%u", n); }
// Order entries are numbered from 0 and padded to two digits: 0 gives WMOrder00, 100 gives
// WMOrder100.
std::u16string order_name(DWORD n) { return numbered("WMOrder%02u", n); }

template <typename T>
StoredValue binary_of(const T &record) {
  // The stored bytes are the packed struct itself, 449 for a record and 100 for an order entry, so
  // a change of layout changes the stored format.
  auto *p = reinterpret_cast<const BYTE *>(&record);
  return {REG_BINARY, std::vector<BYTE>(p, p + sizeof(T))};
}
StoredValue dword_of(DWORD v) {
  auto *p = reinterpret_cast<const BYTE *>(&v);
  return {REG_DWORD, std::vector<BYTE>(p, p + sizeof v)};
}

// A count that is missing or not four bytes long reads as 0, the same as an empty list; the
// value's type is not looked at.
DWORD stored_count(ValueStore &store) {
  auto v = store.get(kCountName);
  if (!v || v->data.size() != sizeof(DWORD)) return 0;
  DWORD count;
  std::memcpy(&count, v->data.data(), sizeof count);
  return count;
}

// Only a writer creates the key. A reader asks for KEY_READ alone, so reading a list that was
// never stored leaves no key behind. A failure gives an empty ScopedKey, which callers test.
ScopedKey open_current_user_key(const std::u16string &path, bool create, HKEY root = HKEY_CURRENT_USER) {
  HKEY key = nullptr;
  LONG rc = create ? RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_ALL_ACCESS, nullptr, &key, nullptr)
                   : RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key);
  return ScopedKey(rc == ERROR_SUCCESS ? key : nullptr);
}

// Reads "WMInfoCnt" records; `exact` refuses a record whose stored size is not the record's.
DWORD read_watermark_list(ValueStore &store, bool exact, WatermarkRecord **records) {
  if (!records) return 0;
  *records = nullptr;
  DWORD count = stored_count(store);
  if (count > kMaxStoredWatermarks) return 0;
  // The extra zeroed record also makes a count of 0 yield a real allocation, so the caller has a
  // list to free even when the result is 0.
  auto *list = static_cast<WatermarkRecord *>(LocalAlloc(LPTR, (count + 1) * sizeof(WatermarkRecord)));
  if (!list) return 0;
  for (DWORD i = 0; i < count; ++i) {
    auto v = store.get(record_name(i + 1));
    // A record larger than the struct is refused in either mode, as the copy below would run past
    // its slot. Without `exact` a shorter one passes, and its missing tail stays zero from the
    // allocation.
    bool damaged = !v || v->data.size() > sizeof(WatermarkRecord) || (exact && v->data.size() != sizeof(WatermarkRecord));
    if (damaged) {
      LocalFree(list);
      return 0;
    }
    std::memcpy(&list[i], v->data.data(), v->data.size());
  }
  *records = list;
  return count;
}

// The new records first and the count after them, so that a reader never finds a count without its records;
// former records past the new count are then dropped.
std::vector<ListStep> watermark_list_steps(DWORD old_count, const WatermarkRecord *records, DWORD count,
                                           ListStep::Kind drop) {
  // With 5 old records and 3 new ones: set WaterMark1 to WaterMark3, set WMInfoCnt to 3, then drop
  // WaterMark4 and WaterMark5.
  std::vector<ListStep> steps;
  for (DWORD i = 0; i < count; ++i) steps.push_back({ListStep::kSet, record_name(i + 1), binary_of(records[i])});
  steps.push_back({ListStep::kSet, kCountName, dword_of(count)});
  // The old count comes from storage unchecked, so the limit keeps a damaged one from producing
  // millions of steps.
  for (DWORD i = count; i < old_count && i < kMaxStoredWatermarks; ++i)
    steps.push_back({drop, record_name(i + 1), {REG_BINARY, {}}});
  return steps;
}

// A fixed text field of a packed record, up to its terminator or its end. Records lie unaligned in their
// lists, so the field is copied out rather than read in place.
template <size_t N>
std::u16string bounded(const void *field) {
  WCHAR text[N];
  std::memcpy(text, field, sizeof text);
  size_t n = 0;
  while (n < N && text[n]) ++n;
  // A field with all N characters in use has no terminator and comes back whole.
  return std::u16string(text, n);
}

bool names_record_of(const WatermarkOrderEntry &entry, const WatermarkRecord *records, DWORD count,
                     WatermarkMatcher matches) {
  for (DWORD i = 0; i < count; ++i)
    if (matches(entry, records[i])) return true;
  return false;
}

// The public flag must agree too, because a public and a private record may match the same entry.
bool named_by(const std::vector<WatermarkOrderEntry> &kept, const WatermarkRecord &record, int32_t is_public,
              WatermarkMatcher matches) {
  for (const auto &e : kept)
    if (e.bPublic == is_public && matches(e, record)) return true;
  return false;
}

std::u16string order_key_path(const WCHAR *printer, const WCHAR *driver) {
  return UserKeyPath(driver, printer, u"WMOrder");
}

}  // namespace

std::u16string WatermarkTitle(const WatermarkRecord &record) { return bounded<32>(&record.szWmkTitle); }
std::u16string OrderEntryName(const WatermarkOrderEntry &entry) { return bounded<32>(&entry.szName); }

// An entry with a key is matched by key alone, whatever the titles say. Without one it matches
// only a record that also has no key and bears the same title, compared exactly.
BOOL FindKeyInList(const WatermarkOrderEntry &entry, const WatermarkRecord &record) {
  if (entry.szKey[0]) return strncmp(entry.szKey, record.szKey, sizeof entry.szKey) == 0;
  if (record.szKey[0]) return FALSE;
  return bounded<32>(&entry.szName) == bounded<32>(&record.szWmkTitle);
}

void CopyListEntry(WatermarkOrderEntry &entry, const WatermarkRecord &record, BOOL is_public) {
  // Zeroing first and copying one character less than each field holds leaves both texts
  // terminated, at most 31 characters long.
  std::memset(&entry, 0, sizeof entry);
  std::memcpy(entry.szKey, record.szKey, sizeof entry.szKey - 1);
  entry.bPublic = is_public ? 1 : 0;
  std::memcpy(entry.szName, record.szWmkTitle, sizeof entry.szName - sizeof(WCHAR));
}

BOOL RegisterDefaultWatermarks(HANDLE printer, const WatermarkRecord *defaults, DWORD count) {
  DWORD n = 0;
  while (n < count && defaults[n].szWmkTitle[0]) ++n;
  PrinterDataStore store(printer);
  auto stored = store.get(kCountName);
  // A missing count differs from a stored 0 here: with no titled defaults, a stored 0 returns at
  // once, while a missing count goes on to write WMInfoCnt as 0.
  if (stored && stored->data.size() == sizeof(DWORD) && stored_count(store) >= n) return TRUE;
  // The defaults go over the values of their own numbers; values past them are left alone.
  return RewriteValues(store, watermark_list_steps(0, defaults, n, ListStep::kEmpty)) == ERROR_SUCCESS;
}

DWORD ReadPublicWatermarks(HANDLE printer, WatermarkRecord **records) {
  PrinterDataStore store(printer);
  return read_watermark_list(store, true, records);
}

DWORD ReadPrivateWatermarks(const WCHAR *printer, const WCHAR *driver, WatermarkRecord **records) {
  return ReadPrivateWatermarksIn(HKEY_CURRENT_USER, printer, driver, records);
}

DWORD ReadPrivateWatermarksIn(HKEY root, const WCHAR *printer, const WCHAR *driver, WatermarkRecord **records) {
  // Cleared before the key is opened, so that a missing key also leaves the caller with null.
  if (records) *records = nullptr;
  ScopedKey key = open_current_user_key(UserKeyPath(driver, printer), false, root);
  if (!key) return 0;
  RegistryStore store(key.get());
  return read_watermark_list(store, false, records);
}

BOOL WritePublicWatermarks(const WCHAR *printer, const WatermarkRecord *records, DWORD count) {
  if (!printer || (count && !records)) return FALSE;
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, &access)) return FALSE;
  ScopedPrinter owned(h);
  PrinterDataStore store(h);
  // Readers elsewhere expect a dropped public record to stay as empty data.
  auto steps = watermark_list_steps(stored_count(store), records, count, ListStep::kEmpty);
  return RewriteValues(store, steps) == ERROR_SUCCESS;
}

BOOL WritePrivateWatermarks(const WCHAR *printer, const WCHAR *driver, const WatermarkRecord *records, DWORD count) {
  if (count && !records) return FALSE;
  ScopedKey key = open_current_user_key(UserKeyPath(driver, printer), true);
  if (!key) return FALSE;
  RegistryStore store(key.get());
  // A count of 0 is a valid write: it stores WMInfoCnt as 0 and removes the old records.
  auto steps = watermark_list_steps(stored_count(store), records, count, ListStep::kRemove);
  return RewriteValues(store, steps) == ERROR_SUCCESS;
}

DWORD ReadWatermarkOrder(const WCHAR *printer, const WCHAR *driver, const WatermarkRecord *pub, DWORD pub_count,
                         const WatermarkRecord *priv, DWORD priv_count, WatermarkOrderEntry **entries) {
  return ReadWatermarkOrderIn(HKEY_CURRENT_USER, FindKeyInList, printer, driver, pub, pub_count, priv, priv_count,
                              entries);
}

DWORD ReadWatermarkOrderIn(HKEY root, WatermarkMatcher matches, const WCHAR *printer, const WCHAR *driver,
                           const WatermarkRecord *pub, DWORD pub_count, const WatermarkRecord *priv,
                           DWORD priv_count, WatermarkOrderEntry **entries) {
  if (!entries || !matches) return 0;
  *entries = nullptr;
  if (!pub) pub_count = 0;
  if (!priv) priv_count = 0;
  // Widened before adding, so that two large counts cannot wrap.
  const size_t n = size_t{pub_count} + priv_count;
  std::vector<WatermarkOrderEntry> kept;
  if (ScopedKey key = open_current_user_key(order_key_path(printer, driver), false, root)) {
    RegistryStore store(key.get());
    // The first missing number ends the stored order: with 00, 01 and 03 stored, 03 is not
    // reached. With no watermarks at all nothing is read.
    for (DWORD i = 0; kept.size() < n; ++i) {
      auto v = store.get(order_name(i));
      if (!v) break;
      WatermarkOrderEntry e{};
      // A short value leaves the rest of the entry zero, and a long one is cut to the entry's
      // size.
      std::memcpy(&e, v->data.data(), std::min(v->data.size(), sizeof e));
      bool known = e.bPublic ? names_record_of(e, pub, pub_count, matches) : names_record_of(e, priv, priv_count, matches);
      if (known) kept.push_back(e);
    }
  }
  // For public A and B, private C and a stored order of C, X where X is gone, `kept` holds C here
  // and ends as C, A, B.
  for (DWORD i = 0; i < pub_count && kept.size() < n; ++i) {
    // `kept` includes the entries just appended, so two records matching the same entry get a
    // single one.
    if (named_by(kept, pub[i], 1, matches)) continue;
    CopyListEntry(kept.emplace_back(), pub[i], TRUE);
  }
  for (DWORD i = 0; i < priv_count && kept.size() < n; ++i) {
    if (named_by(kept, priv[i], 0, matches)) continue;
    CopyListEntry(kept.emplace_back(), priv[i], FALSE);
  }
  if (kept.empty()) return 0;
  auto *out = static_cast<WatermarkOrderEntry *>(LocalAlloc(LPTR, kept.size() * sizeof(WatermarkOrderEntry)));
  if (!out) return 0;
  std::memcpy(out, kept.data(), kept.size() * sizeof(WatermarkOrderEntry));
  *entries = out;
  return static_cast<DWORD>(kept.size());
}

BOOL WriteWatermarkOrder(const WCHAR *printer, const WCHAR *driver, const WatermarkOrderEntry *entries,
                         DWORD count) {
  if (count && !entries) return FALSE;
  ScopedKey key = open_current_user_key(order_key_path(printer, driver), true);
  if (!key) return FALSE;
  RegistryStore store(key.get());
  // Old entries are counted by probing until a number is missing. Writing 2 entries over 4 sets
  // WMOrder00 and WMOrder01, then removes WMOrder02 and WMOrder03.
  DWORD old_count = 0;
  while (store.get(order_name(old_count))) ++old_count;
  std::vector<ListStep> steps;
  for (DWORD i = 0; i < count; ++i) steps.push_back({ListStep::kSet, order_name(i), binary_of(entries[i])});
  for (DWORD i = count; i < old_count; ++i) steps.push_back({ListStep::kRemove, order_name(i), {}});
  return RewriteValues(store, steps) == ERROR_SUCCESS;
}

}  // namespace qv::stores
