// The Easy Set store: entries, the sheet's list, the two chunked stores and the order table.
#include "easyset_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "easyset_support.h"
#include "transfer_printer.h"
#include "oemdev_block.h"
#include "page_frame.h"
#include "settings_helpers.h"
#include "user_key.h"
#include "value_store.h"

using qv::stores::ListStep;
using qv::stores::StoredValue;
using qv::stores::ValueStore;

namespace {

// Eight bytes, because BuildEasySetEntry and EasySetEntryFromDoc copy exactly that many into the
// header's restoreFlags.
constexpr BYTE kNoRestore[8] = {};
constexpr const char16_t *kChunkCount = u"EasySetDataCnt";
constexpr const char16_t *kOrderCount = u"EasySetOrderCnt";
// More order rows than this are not looked at: rows past 50 are not kept, and unreadable ones are skipped.
constexpr DWORD kMaxOrderRowsScanned = 99;

// Numbers start at 1 and are padded to four digits, so chunk 1 is EasySetData0001. snprintf writes
// narrow characters, which are then widened one by one.
std::u16string ChunkName(DWORD n) {
  char16_t name[32];
  char text[32];
  std::snprintf(text, sizeof text, "EasySetData%04u", static_cast<unsigned>(n));
  std::size_t i = 0;
  for (; text[i]; ++i) name[i] = static_cast<char16_t>(text[i]);
  return std::u16string(name, i);
}

// Two digits are enough because no row number past 99 is read, written or removed; row 7 is
// EasySetOrder07.
std::u16string OrderRowName(DWORD n) {
  char text[32];
  std::snprintf(text, sizeof text, "EasySetOrder%02u", static_cast<unsigned>(n));
  return std::u16string(text, text + std::strlen(text));
}

StoredValue DwordValue(DWORD value) {
  StoredValue v{REG_DWORD, std::vector<BYTE>(4)};
  std::memcpy(v.data.data(), &value, 4);
  return v;
}

// Only the size is checked, not the stored type. A missing value and one that is not four bytes
// long give the same empty result, which the readers here take as nothing stored.
std::optional<DWORD> ReadDword(ValueStore &store, const std::u16string &name) {
  auto v = store.get(name);
  if (!v || v->data.size() != 4) return std::nullopt;
  DWORD value = 0;
  std::memcpy(&value, v->data.data(), 4);
  return value;
}

// Chunks 1..count in order, stopping at the first one that cannot be read. A count past what the store can
// hold is damage and reads nothing.
std::vector<BYTE> ReadChunks(ValueStore &store) {
  std::vector<BYTE> blob;
  auto count = ReadDword(store, kChunkCount);
  if (!count || *count > kMaxEasySetChunks) return blob;
  for (DWORD n = 1; n <= *count; ++n) {
    auto chunk = store.get(ChunkName(n));
    // What was gathered so far is still returned: with a count of 3 and chunk 2 missing, the blob
    // is chunk 1 alone. An entry cut off by that is refused later in AppendEasySetBlob, while the
    // whole entries before it are kept.
    if (!chunk || chunk->data.size() > kEasySetChunkBytes) break;
    blob.insert(blob.end(), chunk->data.begin(), chunk->data.end());
  }
  return blob;
}

// The rewrite: new chunks, the count, then the surplus of the former list; on a failure every value touched
// gets its former content back.
BOOL WriteChunks(ValueStore &store, const BYTE *blob, std::size_t bytes) {
  // A null blob is valid with zero bytes, which is what an empty vector may pass. That call
  // empties the store: no chunks, a count of 0, and the old chunks removed.
  if ((bytes && !blob) || bytes > kMaxEasySetBlobBytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<ListStep> steps;
  DWORD written = 0;
  // The last chunk takes the remainder, so two full chunks plus one byte become three chunks, the
  // third one byte long.
  for (std::size_t at = 0; at < bytes; at += kEasySetChunkBytes) {
    std::size_t n = std::min<std::size_t>(kEasySetChunkBytes, bytes - at);
    steps.push_back({ListStep::kSet, ChunkName(++written), StoredValue{REG_BINARY, {blob + at, blob + at + n}}});
  }
  // The count is queued after the chunks it covers and before the surplus is removed, so it does
  // not name a chunk that has yet to be added or is already gone.
  steps.push_back({ListStep::kSet, kChunkCount, DwordValue(written)});
  // Going from five chunks to three removes 4 and 5 and ends at 6, the first name not found. The
  // probe runs one past the largest valid number.
  for (DWORD n = written + 1; n <= kMaxEasySetChunks + 1 && store.get(ChunkName(n)); ++n)
    steps.push_back({ListStep::kRemove, ChunkName(n), {}});
  DWORD rc = qv::stores::RewriteValues(store, steps);
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Every caller must test the result for null. Note the argument order: UserKeyPath takes the
// driver first, this function the printer name first.
qv::stores::ScopedKey OpenUserKey(const WCHAR *printerName, const WCHAR *driver) {
  HKEY key = nullptr;
  std::u16string path = qv::stores::UserKeyPath(driver, printerName);
  if (qv::stores::OpenUserRegistryKey(path.c_str(), &key) != ERROR_SUCCESS) return nullptr;
  return qv::stores::ScopedKey(key);
}

}  // namespace

// ---- Header texts ----

std::u16string EasySetHeaderText(const EasySetHeader &header, std::size_t offset, std::size_t chars) {
  return qv::settingsio::HeaderText(header, offset, chars);
}

// Callers pass one less than the field's length as max, 31 for the 32-character name and 255 for
// the 256-character comment, which leaves room for a closing zero.
void SetEasySetHeaderText(EasySetHeader *header, std::size_t offset, std::u16string_view text, std::size_t max) {
  qv::settingsio::PutHeaderText(header, offset, text, max);
}

std::u16string EasySetName(const EasySetEntry *entry) {
  return entry ? EasySetHeaderText(entry->head.header, offsetof(EasySetHeader, name), 32) : std::u16string();
}

std::u16string EasySetComment(const EasySetEntry *entry) {
  return entry ? EasySetHeaderText(entry->head.header, offsetof(EasySetHeader, comment), 256) : std::u16string();
}

const BYTE *DefaultRestoreFlags() { return kNoRestore; }

// Sets the magic and the version that AppendEasySetEntry insists on, so a header built from
// nothing must pass through here before its entry can join a list. Name, comment, flags and icon
// fields are left to the caller.
void FillEasySetIdentity(EasySetHeader *header, const std::u16string &driver) {
  std::memcpy(header->magic, "VQES", 4);
  header->version = 1;
  SetEasySetHeaderText(header, offsetof(EasySetHeader, model), driver, 31);
  SetEasySetHeaderText(header, offsetof(EasySetHeader, driverVersion), kEasySetDriverVersion, 15);
  SetEasySetHeaderText(header, offsetof(EasySetHeader, system), kEasySetSystem, 31);
  SetEasySetHeaderText(header, offsetof(EasySetHeader, language),
                       GetLanguageCodeName(qv::settingsio::ProcessModel()), 7);
}

// ---- Entries ----

EasySetEntry *MakeEasySetEntry(const EasySetHeader &header, const void *body, DWORD bytes) {
  if (bytes > kMaxEasySetBlobBytes || (bytes && !body)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // Entry and body share one allocation, the body directly behind the struct, so a single
  // LocalFree releases both. LPTR zeroes the memory, so the links, builtIn and isPrivate start out
  // clear.
  auto *entry = static_cast<EasySetEntry *>(LocalAlloc(LPTR, sizeof(EasySetEntry) + bytes));
  if (!entry) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  entry->head.header = header;
  // The length is in bytes and is taken from the body actually copied, whatever the passed header
  // said. AppendEasySetBlob and EasySetBlob rely on it to find where the next entry starts.
  entry->head.header.textLength = bytes;
  if (bytes) std::memcpy(entry + 1, body, bytes);
  entry->head.text = reinterpret_cast<const WCHAR *>(entry + 1);
  return entry;
}

// The copy has its own body and keeps the two flags but not the links: it belongs to no list, and
// the caller must append or free it.
EasySetEntry *CloneEasySetEntry(const EasySetEntry *entry) {
  if (!entry) return nullptr;
  EasySetEntry *copy = MakeEasySetEntry(entry->head.header, entry->head.text, entry->head.header.textLength);
  if (!copy) return nullptr;
  copy->builtIn = entry->builtIn;
  copy->isPrivate = entry->isPrivate;
  return copy;
}

// Does not unlink. An entry still in a list must go through UnlinkEasySetEntry first, or its
// neighbours and the list keep pointing at freed memory.
void FreeEasySetEntry(EasySetEntry *entry) {
  if (entry) LocalFree(entry);
}

IniDoc *ParseEasySetBody(const EasySetEntry *entry) {
  if (!entry || entry->head.header.textLength < sizeof(WCHAR)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // Bytes are turned into characters by whole division, so an odd last byte is dropped: 7 bytes
  // are parsed as 3 characters.
  return IniDocParseText(entry->head.text, entry->head.header.textLength / sizeof(WCHAR));
}

// The document stays the caller's. The text made from it is copied into the entry and released
// here, on success and on failure alike.
EasySetEntry *EasySetEntryFromHeaderAndDoc(const EasySetHeader &header, const IniDoc *doc) {
  DWORD bytes = 0;
  WCHAR *text = IniDocToText(doc, &bytes);
  if (!text) return nullptr;
  EasySetEntry *entry = MakeEasySetEntry(header, text, bytes);
  LocalFree(text);
  return entry;
}

// Collects the settings and lists in a record, writes the record into an INI document and turns
// that text into an entry. The result is in no list and belongs to the caller. Null `lists`
// selects the built-in default content.
EasySetEntry *BuildEasySetEntry(const WCHAR *name, const WCHAR *comment, const BYTE *restoreFlags, WORD fixed,
                                WORD iconShown, WORD iconNumber, HANDLE printer, const WCHAR *printerName,
                                const OEMDEV *settings, const EasySetListsView *lists) {
  (void)printerName;
  if (!name || !settings) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  WCHAR driver[260] = {};
  if (printer) GetDriverName(printer, driver);
  EasySetRecord record{};
  FillEasySetIdentity(&record.header, driver);
  SetEasySetHeaderText(&record.header, offsetof(EasySetHeader, name), name, 31);
  SetEasySetHeaderText(&record.header, offsetof(EasySetHeader, comment), comment ? comment : u"", 255);
  std::memcpy(record.header.restoreFlags, restoreFlags ? restoreFlags : kNoRestore, 8);
  record.header.fixed = fixed;
  record.header.iconShown = iconShown;
  record.header.iconNumber = iconNumber;
  // The record gets a writable copy, so the caller's const settings cannot be changed through it.
  auto block = std::make_unique<OEMDEV>(*settings);
  record.block = block.get();
  // The record only reads the lists while writing; they stay the caller's.
  std::unique_ptr<qv::stores::InterSheetList> fresh[10];
  if (lists) {
    // Without per-page lists in the view, the ten slots stay null from the record's zero
    // initialisation.
    if (lists->interSheets)
      for (int n = 0; n < 10; ++n) record.interSheets[n] = lists->interSheets[n];
    record.forms = const_cast<EasySetForm *>(lists->forms);
    record.formCount = lists->formCount;
    record.publicWatermarks = const_cast<qv::stores::WatermarkRecord *>(lists->publicWatermarks);
    record.publicCount = lists->publicCount;
    record.privateWatermarks = const_cast<qv::stores::WatermarkRecord *>(lists->privateWatermarks);
    record.privateCount = lists->privateCount;
    record.watermarkOrder = const_cast<qv::stores::WatermarkOrderEntry *>(lists->order);
    record.orderCount = lists->orderCount;
  } else {
    // The built-in entry: the model's default watermarks and fresh per-page lists.
    const DefaultWatermarks &defaults = BuiltInDefaultWatermarks();
    record.publicWatermarks = const_cast<qv::stores::WatermarkRecord *>(defaults.records);
    record.publicCount = std::min<DWORD>(defaults.count, kDefaultWatermarkCount);
    for (int n = 0; n < 10; ++n) {
      // The record holds plain pointers, so `fresh` owns these lists until the function returns,
      // after serialisation is done. The lists are numbered 1 to 10 while the array runs from 0 to
      // 9.
      fresh[n] = std::make_unique<qv::stores::InterSheetList>();
      qv::settingsio::InitPerPageListRecord(fresh[n].get(), n + 1);
      record.interSheets[n] = fresh[n].get();
    }
  }
  IniDoc *doc = IniDocCreate();
  EasySetEntry *entry = nullptr;
  if (doc && SerializeEasySet(kSerializeWrite, doc, &record)) entry = EasySetEntryFromHeaderAndDoc(record.header, doc);
  IniDocFree(doc);
  return entry;
}

// Makes an entry from a document by reading the header fields back out of its driver information.
// The version comes from that read too, and AppendEasySetEntry later refuses anything but 1.
EasySetEntry *EasySetEntryFromDoc(const IniDoc *doc) {
  if (!doc) return nullptr;
  EasySetHeader header{};
  if (!SerializeDriverInfo(kSerializeRead, const_cast<IniDoc *>(doc), &header, nullptr, nullptr)) return nullptr;
  std::memcpy(header.magic, "VQES", 4);
  // Restore flags, the fixed mark and the icon are reset whatever the read left there, so an entry
  // made from a document starts without them.
  std::memcpy(header.restoreFlags, kNoRestore, 8);
  header.fixed = header.iconShown = header.iconNumber = 0;
  return EasySetEntryFromHeaderAndDoc(header, doc);
}

// Brings the body text in line with the header, for example after a field of the header was
// changed. The text may change length, so a new entry replaces the old one. On success the old
// pointer is freed and only the returned one may be used; on null the old entry is untouched and
// still linked.
EasySetEntry *RewriteEasySetEntry(EasySetEntry *entry, EasySetList *list) {
  if (!entry) return nullptr;
  IniDoc *doc = ParseEasySetBody(entry);
  if (!doc) return nullptr;
  EasySetHeader header = entry->head.header;
  EasySetEntry *fresh = nullptr;
  if (SerializeDriverInfo(kSerializeWrite, doc, &header, nullptr, nullptr))
    fresh = EasySetEntryFromHeaderAndDoc(header, doc);
  IniDocFree(doc);
  if (!fresh) return nullptr;
  fresh->builtIn = entry->builtIn;
  fresh->isPrivate = entry->isPrivate;
  // The new entry takes over the old one's place: first its own links, then the neighbours that
  // pointed at the old entry, then the list's head, tail and current. All of this has to happen
  // before the old entry is freed.
  fresh->prev = entry->prev;
  fresh->next = entry->next;
  if (fresh->prev) fresh->prev->next = fresh;
  if (fresh->next) fresh->next->prev = fresh;
  // Without a list only the neighbours are updated, so an entry that is some list's head, tail or
  // current must be passed together with that list.
  if (list) {
    if (list->head == entry) list->head = fresh;
    if (list->tail == entry) list->tail = fresh;
    if (list->current == entry) list->current = fresh;
  }
  FreeEasySetEntry(entry);
  return fresh;
}

EasySetEntry *ReadDefaultEasySet(HANDLE printer) {
  if (!printer) return nullptr;
  DWORD type = 0, needed = 0;
  LPWSTR name = const_cast<LPWSTR>(u"DefaultEasySet");
  // The first call passes no buffer just to learn the size, so ERROR_MORE_DATA is the expected
  // answer here. A missing value, one too short for a character or one above the limit gives null,
  // and LoadEasySetList then builds the default itself.
  if (GetPrinterDataW(printer, name, &type, nullptr, 0, &needed) != ERROR_MORE_DATA || needed < sizeof(WCHAR) ||
      needed > kIniDocMaxFileBytes)
    return nullptr;
  std::vector<BYTE> bytes(needed);
  // If the value grew since the size was asked for, this call fails and null is returned.
  // Otherwise `needed` now holds the size really read, which sets the length of the parsed text.
  if (GetPrinterDataW(printer, name, &type, bytes.data(), needed, &needed) != ERROR_SUCCESS) return nullptr;
  IniDoc *doc = IniDocParseText(reinterpret_cast<const WCHAR *>(bytes.data()), needed / sizeof(WCHAR));
  if (!doc) return nullptr;
  WCHAR driver[260] = {};
  GetDriverName(printer, driver);
  EasySetHeader header{};
  FillEasySetIdentity(&header, driver);
  SetEasySetHeaderText(&header, offsetof(EasySetHeader, name), u"Default", 31);
  header.fixed = 1;
  EasySetEntry *entry = nullptr;
  // The header made above is also written into the document, so that the entry's text and its
  // header carry the same identity.
  if (SerializeDriverInfo(kSerializeWrite, doc, &header, nullptr, nullptr))
    entry = EasySetEntryFromHeaderAndDoc(header, doc);
  IniDocFree(doc);
  return entry;
}

// ---- Lists ----

BOOL AppendEasySetEntry(EasySetList *list, EasySetEntry *entry, LONG isPrivate) {
  // On FALSE the entry still belongs to the caller, which has to free it; on TRUE the list owns
  // it. Duplicate names and the number of entries are not checked here.
  if (!list || !entry || std::memcmp(entry->head.header.magic, "VQES", 4) != 0 || entry->head.header.version != 1)
    return FALSE;
  entry->isPrivate = isPrivate ? 1 : 0;
  entry->next = nullptr;
  entry->prev = list->tail;
  if (list->tail)
    list->tail->next = entry;
  else
    list->head = entry;
  list->tail = entry;
  return TRUE;
}

// Takes the entry out without freeing it. The list's ends move only if they really are this entry,
// so a second call on an entry already unlinked changes nothing. If it was the current entry, the
// list is left without one.
void UnlinkEasySetEntry(EasySetList *list, EasySetEntry *entry) {
  if (!list || !entry) return;
  if (entry->prev)
    entry->prev->next = entry->next;
  else if (list->head == entry)
    list->head = entry->next;
  if (entry->next)
    entry->next->prev = entry->prev;
  else if (list->tail == entry)
    list->tail = entry->prev;
  if (list->current == entry) list->current = nullptr;
  entry->prev = entry->next = nullptr;
}

// A shared and a private Easy Set may have the same name, so both name and kind must match. The
// name is compared exactly, case included, and the first match in list order wins. The built-in
// entry is found as a shared one.
EasySetEntry *FindEasySetEntry(const EasySetList *list, std::u16string_view name, LONG isPrivate) {
  if (!list) return nullptr;
  for (EasySetEntry *e = list->head; e; e = e->next)
    if ((e->isPrivate != 0) == (isPrivate != 0) && EasySetName(e) == name) return e;
  return nullptr;
}

// Frees the entries but not the list object, which is left empty and can be filled again.
void FreeEasySetList(EasySetList *list) {
  if (!list) return;
  for (EasySetEntry *e = list->head; e;) {
    EasySetEntry *next = e->next;
    FreeEasySetEntry(e);
    e = next;
  }
  list->head = list->tail = list->current = nullptr;
}

// A negative `isPrivate` counts all entries, 0 the shared ones with the built-in entry among them,
// and any other value the private ones.
DWORD CountEasySets(const EasySetList *list, int isPrivate) {
  DWORD n = 0;
  if (!list) return 0;
  for (const EasySetEntry *e = list->head; e; e = e->next)
    if (isPrivate < 0 || (e->isPrivate != 0) == (isPrivate != 0)) ++n;
  return n;
}

// The blob is a run of header, then textLength bytes of body, then the next header. Entries
// appended before a bad one stay in the list when this returns FALSE. An empty blob is TRUE.
BOOL AppendEasySetBlob(EasySetList *list, const BYTE *blob, std::size_t bytes, LONG isPrivate) {
  std::size_t at = 0;
  while (at < bytes) {
    if (bytes - at < sizeof(EasySetHeader) || CountEasySets(list, -1) >= kMaxEasySets) return FALSE;
    EasySetHeader header;
    // The header is copied out because bodies can have any length, so the next header may start at
    // an unaligned offset.
    std::memcpy(&header, blob + at, sizeof header);
    const DWORD length = header.textLength;
    // The length is compared with what remains, not added to the offset, so a huge value cannot
    // wrap around. With 100 bytes left after the header, a length of 100 passes and 101 is
    // refused.
    if (length > bytes - at - sizeof header) return FALSE;
    EasySetEntry *entry = MakeEasySetEntry(header, blob + at + sizeof header, length);
    if (!entry) return FALSE;
    if (!AppendEasySetEntry(list, entry, isPrivate)) {
      FreeEasySetEntry(entry);
      return FALSE;
    }
    at += sizeof header + length;
  }
  return TRUE;
}

std::vector<BYTE> EasySetBlob(const EasySetList *list, LONG isPrivate) {
  std::vector<BYTE> blob;
  if (!list) return blob;
  for (const EasySetEntry *e = list->head; e; e = e->next) {
    // The built-in entry is left out because LoadEasySetList creates it anew on each load; if
    // stored, it would come back a second time.
    if (e->builtIn || (e->isPrivate != 0) != (isPrivate != 0)) continue;
    const auto *h = reinterpret_cast<const BYTE *>(&e->head.header);
    const auto *t = reinterpret_cast<const BYTE *>(e->head.text);
    blob.insert(blob.end(), h, h + sizeof(EasySetHeader));
    blob.insert(blob.end(), t, t + e->head.header.textLength);
  }
  return blob;
}

BOOL LoadSharedEasySets(HANDLE printer, EasySetList *list) {
  if (!printer || !list) return FALSE;
  qv::stores::PrinterDataStore store(printer);
  std::vector<BYTE> blob = ReadChunks(store);
  return AppendEasySetBlob(list, blob.data(), blob.size(), 0);
}

BOOL LoadPrivateEasySets(const WCHAR *printerName, const WCHAR *driver, EasySetList *list) {
  if (!printerName || !driver || !list) return FALSE;
  auto key = OpenUserKey(printerName, driver);
  if (!key) return FALSE;
  qv::stores::RegistryStore store(key.get());
  std::vector<BYTE> blob = ReadChunks(store);
  return AppendEasySetBlob(list, blob.data(), blob.size(), 1);
}

BOOL WriteEasySetPrinterChunks(HANDLE printer, const BYTE *blob, std::size_t bytes) {
  if (!printer) return FALSE;
  qv::stores::PrinterDataStore store(printer);
  return WriteChunks(store, blob, bytes);
}

BOOL WriteEasySetUserChunks(const WCHAR *printerName, const WCHAR *driver, const BYTE *blob, std::size_t bytes) {
  if (!printerName || !driver) return FALSE;
  auto key = OpenUserKey(printerName, driver);
  if (!key) return FALSE;
  qv::stores::RegistryStore store(key.get());
  return WriteChunks(store, blob, bytes);
}

// Replaces the whole shared store, so the list must hold every shared entry that is to survive. A
// list without shared entries, or a null one, empties the store.
BOOL SaveSharedEasySets(const EasySetList *list, HANDLE printer) {
  std::vector<BYTE> blob = EasySetBlob(list, 0);
  return WriteEasySetPrinterChunks(printer, blob.data(), blob.size());
}

BOOL SaveSharedEasySetsByName(const EasySetList *list, const WCHAR *printerName) {
  HANDLE h = nullptr;
  // Writing printer data needs administer access, which a handle opened with default rights may
  // lack. The handle is closed on return.
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &h, &access)) return FALSE;
  qv::stores::ScopedPrinter owned(h);
  return SaveSharedEasySets(list, h);
}

BOOL SavePrivateEasySets(const EasySetList *list, const WCHAR *printerName, const WCHAR *driver) {
  std::vector<BYTE> blob = EasySetBlob(list, 1);
  return WriteEasySetUserChunks(printerName, driver, blob.data(), blob.size());
}

// ---- Order ----

std::u16string EasySetOrderRowText(const EasySetOrderRow &row) {
  std::u16string text = row.isPrivate ? u"1," : u"0,";
  // The row's name may fill all 32 characters, so it is copied and its last character set to zero
  // before it is used as a string.
  WCHAR name[32];
  std::memcpy(name, row.name, sizeof name);
  name[31] = 0;
  return text + name;
}

// Reads back what EasySetOrderRowText wrote: "1,Draft" is the private set Draft. Only the first
// comma separates, so "0,A,B" names the shared set "A,B". Without a comma the name stays empty,
// and ApplyEasySetOrder skips such a row.
EasySetOrderRow ParseEasySetOrderRow(std::u16string_view text) {
  EasySetOrderRow row{};
  std::size_t comma = text.find(u',');
  std::u16string_view number = text.substr(0, comma);
  // The number before the comma: any non-zero digit makes the row private.
  bool nonZero = false;
  for (char16_t c : number) {
    // Spaces and signs are passed over, and any other character ends the number: "-1" is private,
    // while "0x1" stops at the x and is shared.
    if (c < u'0' || c > u'9') {
      if (c == u' ' || c == u'+' || c == u'-') continue;
      break;
    }
    nonZero = nonZero || c != u'0';
  }
  row.isPrivate = nonZero ? 1 : 0;
  if (comma != std::u16string_view::npos) {
    // At most 31 characters are taken, so the last one of the zeroed row remains the terminator.
    std::u16string_view name = text.substr(comma + 1, 31);
    std::memcpy(row.name, name.data(), name.size() * sizeof(WCHAR));
  }
  return row;
}

BOOL LoadEasySetOrder(const WCHAR *printerName, const WCHAR *driver, EasySetOrderTable *table) {
  if (!table) return FALSE;
  // Cleared before anything can fail, because LoadEasySetList ignores the result and applies the
  // table either way.
  table->count = 0;
  auto key = OpenUserKey(printerName, driver);
  if (!key) return FALSE;
  qv::stores::RegistryStore store(key.get());
  auto count = ReadDword(store, kOrderCount);
  if (!count) return FALSE;
  for (DWORD n = 1; n <= std::min<DWORD>(*count, kMaxOrderRowsScanned) && table->count < LONG{kMaxEasySetOrderRows};
       ++n) {
    auto value = store.get(OrderRowName(n));
    if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) continue;
    std::size_t chars = std::min<std::size_t>(value->data.size() / sizeof(WCHAR), 96);
    std::u16string text(chars, u'\0');
    std::memcpy(text.data(), value->data.data(), chars * sizeof(WCHAR));
    // A registry string may be stored with or without its terminator. The text is cut at the first
    // zero, and c_str() supplies one if the data had none.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    table->rows[table->count++] = ParseEasySetOrderRow(text);
  }
  return TRUE;
}

// Moves the entries into a new chain in row order, then adds those no row names in their former
// order: A, B, C with rows C, A becomes C, A, B. Entries are relinked, not copied, so pointers to
// them stay valid.
void ApplyEasySetOrder(const EasySetOrderTable &table, EasySetList *list) {
  if (!list) return;
  EasySetList ordered;
  // Remembered here because unlinking the current entry clears it in the source list; the final
  // assignment puts it back.
  ordered.current = list->current;
  for (LONG r = 0; r < std::min<LONG>(table.count, kMaxEasySetOrderRows); ++r) {
    WCHAR name[32];
    std::memcpy(name, table.rows[r].name, sizeof name);
    name[31] = 0;
    if (!name[0]) continue;
    // A found entry leaves the source list at once, so a repeated row cannot place it twice. A row
    // naming an entry that no longer exists is passed over.
    if (EasySetEntry *e = FindEasySetEntry(list, name, table.rows[r].isPrivate)) {
      EasySetEntry *keepCurrent = list->current;
      UnlinkEasySetEntry(list, e);
      list->current = keepCurrent;
      ordered.tail ? (ordered.tail->next = e, e->prev = ordered.tail) : (ordered.head = e, e->prev = nullptr);
      ordered.tail = e;
    }
  }
  // Each pass removes the head, so the loop ends with the source list empty and no entry lost.
  while (EasySetEntry *e = list->head) {
    EasySetEntry *keepCurrent = list->current;
    UnlinkEasySetEntry(list, e);
    list->current = keepCurrent;
    ordered.tail ? (ordered.tail->next = e, e->prev = ordered.tail) : (ordered.head = e, e->prev = nullptr);
    ordered.tail = e;
  }
  *list = ordered;
}

// Writes a row for each entry in list order, the built-in one included, up to the row limit. A
// null list stores a count of 0 and removes the old rows.
BOOL SaveEasySetOrder(const EasySetList *list, const WCHAR *printerName, const WCHAR *driver) {
  auto key = OpenUserKey(printerName, driver);
  if (!key) return FALSE;
  qv::stores::RegistryStore store(key.get());
  std::vector<ListStep> steps;
  DWORD n = 0;
  for (const EasySetEntry *e = list ? list->head : nullptr; e && n < kMaxEasySetOrderRows; e = e->next) {
    EasySetOrderRow row{};
    std::u16string name = EasySetName(e);
    std::memcpy(row.name, name.data(), std::min<std::size_t>(name.size(), 31) * sizeof(WCHAR));
    row.isPrivate = e->isPrivate;
    std::u16string text = EasySetOrderRowText(row);
    const auto *bytes = reinterpret_cast<const BYTE *>(text.c_str());
    // The stored size includes the terminating zero: "1,Draft" has 7 characters and takes 16
    // bytes.
    steps.push_back({ListStep::kSet, OrderRowName(++n),
                     StoredValue{REG_SZ, {bytes, bytes + (text.size() + 1) * sizeof(WCHAR)}}});
  }
  // Removes rows left from a longer list, stopping at the first number that is not there.
  for (DWORD k = n + 1; k <= kMaxOrderRowsScanned && store.get(OrderRowName(k)); ++k)
    steps.push_back({ListStep::kRemove, OrderRowName(k), {}});
  steps.push_back({ListStep::kSet, kOrderCount, DwordValue(n)});
  DWORD rc = qv::stores::RewriteValues(store, steps);
  if (rc != ERROR_SUCCESS) SetLastError(rc);
  return rc == ERROR_SUCCESS;
}

// Builds the full list: the default entry, the shared ones, the private ones, then the user's
// order. Null is returned only when there is no printer or no default entry can be made. The
// caller owns the list object and its entries.
EasySetList *LoadEasySetList(HANDLE printer) {
  if (!printer) return nullptr;
  WCHAR printerName[260] = {}, driver[260] = {};
  GetPrinterName(printer, printerName, 260);
  GetDriverName(printer, driver);
  EasySetEntry *defaults = ReadDefaultEasySet(printer);
  if (!defaults) {
    OEMDEV block = PrinterDefaultBlock(printer);
    defaults = BuildEasySetEntry(u"Default", u"", kNoRestore, 1, 0, 0, printer, printerName, &block, nullptr);
  }
  if (!defaults) return nullptr;
  auto list = std::make_unique<EasySetList>();
  // Marked before the list can be saved, since EasySetBlob tells the built-in entry by this flag
  // alone.
  defaults->builtIn = 1;
  if (!AppendEasySetEntry(list.get(), defaults, 0)) {
    FreeEasySetEntry(defaults);
    return nullptr;
  }
  // The results of both loads are ignored on purpose: an unreadable store still leaves a usable
  // list with the default entry and whatever was read.
  LoadSharedEasySets(printer, list.get());
  LoadPrivateEasySets(printerName, driver, list.get());
  EasySetOrderTable order;
  // The order comes last because its rows may name shared and private entries alike, and a row
  // whose entry is not in the list yet would have no effect.
  LoadEasySetOrder(printerName, driver, &order);
  ApplyEasySetOrder(order, list.get());
  return list.release();
}

int GetEasySetIconCount() {
  HINSTANCE library = GetImgResInst();
  HBITMAP strip = library ? LoadBitmapW(library, MAKEINTRESOURCEW(480)) : nullptr;
  if (!strip) return 0;
  BITMAP info{};
  // Icons are 16 pixels wide and high, and the longer side is divided, so the strip may run either
  // way: 160 by 16 gives 10 icons.
  int count = GetObjectW(strip, sizeof info, &info) ? std::max(info.bmWidth, info.bmHeight) / 16 : 0;
  DeleteObject(strip);
  return count;
}
