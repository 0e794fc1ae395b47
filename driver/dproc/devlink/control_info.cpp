/*
 * Saves a middle server's setting record as one fixed-size binary registry value and restores it,
 * with two small flags kept under the same key. WriteControlInfo builds the whole value in memory,
 * StoreControlInfoItem lays out each item, and StoreText enciphers each item text when the UI
 * cipher settings ask for it. ReadControlInfo checks size, magic and format before it lets the
 * Load functions undo this. Store and Load functions mirror each other by byte offset, so a change
 * to one side must be made on the other too.
 */
#include "control_info.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "auth_store.h"
#include "cipher_settings.h"
#include "password_cipher.h"

namespace qv::devlink {
namespace {

using qv::linkapi::InterimItemDefinition;
using qv::linkapi::InterimListEntry;
using qv::linkapi::MiddleServerSettingRecord;

constexpr char kControlInfoMagic[4] = {'V', 'Q', 'C', 'I'};
// Compared exactly on reading, which works because the same double is copied bit for bit both
// ways. Changing it makes values already stored unreadable.
constexpr double kFormat = 40.09;
// Ten items lie between kItemsAt and kControlTextAt: (54696 - 56) / 10 leaves 5464 bytes for each.
// The 49-byte control text ends at 54744, and one spare byte puts its length on an even offset.
constexpr DWORD kIdAt = 16, kNameAt = 20, kCountAt = 52, kItemsAt = 56, kControlTextAt = 54696,
                kControlTextLengthAt = 54746;
constexpr DWORD kKindAreaAt = 436, kListSize = 4002;
// The control text keeps what a restore gives back; more would not fit its area once enciphered.
constexpr size_t kControlTextChars = 31;

// Opens the middle server key for one scope. `key` can be null, so users test it before any
// registry call.
struct Key {
  HKEY key;
  explicit Key(HANDLE printer) : key(qv::auth::OpenMiddleServerKey(qv::auth::LibraryPlace(printer))) {}
  ~Key() {
    if (key) RegCloseKey(key);
  }
};

// Copies bytes instead of casting the pointer, so `at` needs no alignment.
template <class T>
void Put(BYTE *at, T value) {
  std::memcpy(at, &value, sizeof value);
}
template <class T>
T Get(const BYTE *at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// A text (at most `chars` bytes of `text`, and never more than the area less one) into its zeroed area,
// enciphered in place; the cipher's length into the int16 at `lengthAt`.
void StoreText(HANDLE printer, BYTE *area, size_t areaSize, BYTE *lengthAt, const char *text, size_t chars) {
  std::memset(area, 0, areaSize);
  // The source need not be terminated, since `chars` bounds the scan. An 81-byte area takes 80
  // characters at most, which keeps a zero after the plain text.
  const size_t n = strnlen(text, std::min(chars, areaSize - 1));
  std::memcpy(area, text, n);
  DWORD length = static_cast<DWORD>(n);
  // The areas used here measure a multiple of 16 plus one (17, 33, 49, 81, 145, 273, 401), so
  // whole AES blocks and one more byte fit. Without a cipher the stored length is simply the
  // text's length.
  if (qv::cipher::UiCipherSettings().mode != qv::cipher::kCipherNone)
    length = EncryptPasswordAes(qv::cipher::UiCipherSettings(), printer, area, static_cast<DWORD>(areaSize));
  Put<int16_t>(lengthAt, static_cast<int16_t>(length));
}

// The area deciphered in a copy; at most `chars` characters into `out`, which is zeroed first.
void LoadText(HANDLE printer, const BYTE *area, size_t areaSize, const BYTE *lengthAt, char *out, size_t chars) {
  // `out` must have room for chars + 1 bytes, the last one for the terminator.
  std::memset(out, 0, chars + 1);
  std::vector<BYTE> work(area, area + areaSize);
  // The extra zero stops the strnlen below inside the copy even when every byte of the area is
  // filled.
  work.push_back(0);
  const int16_t stored = Get<int16_t>(lengthAt);
  if (qv::cipher::UiCipherSettings().mode != qv::cipher::kCipherNone) {
    // The length comes from the registry and is not taken as given: a negative one counts as 0,
    // and one larger than the area skips deciphering.
    const DWORD length = stored > 0 ? static_cast<DWORD>(stored) : 0;
    const DWORD n = length <= areaSize ? DecryptPasswordAes(qv::cipher::UiCipherSettings(), printer, work.data(), length,
                                                            static_cast<DWORD>(areaSize))
                                       : 0;
    // A failed or overlong result becomes an empty text, so cipher bytes never reach the record.
    if (n == 0 || n >= areaSize) std::memset(work.data(), 0, work.size());
  }
  std::memcpy(out, work.data(), strnlen(reinterpret_cast<const char *>(work.data()), chars));
  // The copy held deciphered text, so it is wiped before its memory is released.
  OPENSSL_cleanse(work.data(), work.size());
}

// An empty text gives 0, so a number that could not be deciphered loads as 0.
long NumberOf(const char *text) { return std::strtol(text, nullptr, 10); }

// Numbers are kept as decimal text so that they go through the same cipher as the other texts. A
// 32-bit long takes 11 characters at most, as in -2147483648, which fits even the 17-byte areas.
void StoreNumber(HANDLE printer, BYTE *area, size_t areaSize, BYTE *lengthAt, long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%ld", value);
  StoreText(printer, area, areaSize, lengthAt, text, sizeof text);
}

// The count sits in byte 0 and the entries start at byte 2, 200 bytes apart, so entry 3 begins at
// 602. Within an entry the key is at 0 with its length at 50, and the text at 52 with its length
// at 198. Entries past 20 are dropped and the stored count is lowered to match; a full list takes
// 2 + 20 * 200 = 4002 bytes.
void StoreList(HANDLE printer, BYTE *list, uint8_t count, const InterimListEntry *entries) {
  const uint8_t n = std::min<uint8_t>(count, 20);
  list[0] = n;
  for (uint8_t i = 0; i < n; ++i) {
    BYTE *e = list + 2 + 200 * i;
    StoreText(printer, e, 49, e + 50, entries[i].key, sizeof entries[i].key);
    StoreText(printer, e + 52, 145, e + 198, entries[i].text, sizeof entries[i].text);
  }
}

void LoadList(HANDLE printer, const BYTE *list, uint8_t *count, InterimListEntry *entries) {
  // The stored count is capped as well, so a damaged byte of 255 reads 20 entries and stays inside
  // the list.
  const uint8_t n = std::min<uint8_t>(list[0], 20);
  *count = n;
  for (uint8_t i = 0; i < n; ++i) {
    const BYTE *e = list + 2 + 200 * i;
    char key[32], text[128];
    LoadText(printer, e, 49, e + 50, key, 31);
    LoadText(printer, e + 52, 145, e + 198, text, 127);
    std::memcpy(entries[i].key, key, sizeof key);
    std::memcpy(entries[i].text, text, sizeof text);
  }
}

// N is taken from the field itself, so at most N - 1 characters are loaded and the field always
// ends in a zero.
template <size_t N>
void LoadInto(HANDLE printer, const BYTE *area, size_t areaSize, const BYTE *lengthAt, char (&field)[N]) {
  char text[N] = {};
  LoadText(printer, area, areaSize, lengthAt, text, N - 1);
  std::memcpy(field, text, N);
}

// Reads the first 16 bytes without a length check, so the caller must have confirmed the size
// first.
bool ValidBlob(const std::vector<BYTE> &blob) {
  double format = 0;
  std::memcpy(&format, blob.data() + 8, sizeof format);
  return std::memcmp(blob.data(), kControlInfoMagic, 4) == 0 && format == kFormat;
}

BOOL ReadFlag(HANDLE printer, const char16_t *name, int32_t *value) {
  Key k(printer);
  if (!k.key) return FALSE;
  BYTE data[4] = {};
  DWORD size = sizeof data, type = 0;
  // Any registry type of exactly four bytes is accepted, which matters because the two flags are
  // written with different types. `value` may be null to ask only whether the flag exists.
  if (RegQueryValueExW(k.key, name, nullptr, &type, data, &size) != ERROR_SUCCESS || size != sizeof data) return FALSE;
  if (value) std::memcpy(value, data, sizeof *value);
  return TRUE;
}

}  // namespace

// The first 436 bytes have the same layout for every item; from there on, the kind in byte 435
// decides what the bytes mean. That byte is stored in the clear because the loader needs it to
// choose the layout.
void StoreControlInfoItem(HANDLE printer, const InterimItemDefinition *d, BYTE *item) {
  // Zeroing first gives the gaps, and the whole kind area of an unlisted kind, a fixed content.
  std::memset(item, 0, kControlInfoItemSize);
  item[0] = d->lead;
  item[412] = d->displayState;
  item[434] = d->inputAttribute;
  item[435] = d->kind;
  StoreText(printer, item + 1, 81, item + 82, d->label, sizeof d->label);
  StoreText(printer, item + 84, 273, item + 358, d->secondText, sizeof d->secondText);
  StoreText(printer, item + 360, 49, item + 410, d->key, sizeof d->key);
  StoreText(printer, item + 414, 17, item + 432, d->shortText, sizeof d->shortText);
  BYTE *k = item + kKindAreaAt;
  switch (d->kind) {
    case 1:
      StoreText(printer, k, 401, k + 402, d->text.text, sizeof d->text.text);
      std::memcpy(k + 404, d->text.tail, 4);
      break;
    case 5: StoreText(printer, k, 401, k + 402, d->fixedText, sizeof d->fixedText); break;
    case 2:
      // Only the value is stored as enciphered text; the display byte, the next byte and the two
      // limits stay plain.
      StoreNumber(printer, k, 33, k + 34, d->number.value);
      k[36] = d->number.display;
      k[37] = d->number.next;
      Put<int32_t>(k + 40, d->number.lower);
      Put<int32_t>(k + 44, d->number.upper);
      break;
    case 3:
      StoreNumber(printer, k, 17, k + 18, d->onOff.value);
      StoreText(printer, k + 20, 49, k + 70, d->onOff.first, sizeof d->onOff.first);
      StoreText(printer, k + 72, 49, k + 122, d->onOff.second, sizeof d->onOff.second);
      break;
    case 4:
      StoreNumber(printer, k, 17, k + 18, d->date.year);
      // The six fields are 20 bytes apart, each with 17 bytes of text and its length 18 bytes in:
      // field 2 has its text at k + 60 and its length at k + 78.
      for (int f = 0; f < 6; ++f)
        StoreText(printer, k + 20 + 20 * f, 17, k + 38 + 20 * f, d->date.fields[f], sizeof d->date.fields[f]);
      k[140] = d->date.format;
      k[141] = d->date.noDefault;
      break;
    case 6:
      StoreText(printer, k, 49, k + 50, d->list.defaultKey, sizeof d->list.defaultKey);
      k[52] = d->list.after;
      StoreList(printer, k + 54, d->list.count, d->list.entries);
      break;
    case 7:
      k[0] = d->table.first;
      // Unlike the date fields, the texts are packed together and their lengths follow as a
      // separate array. Text 3 is at k + 148 and its length at k + 988. The 20 lengths end at
      // 1022, where the next byte value goes.
      for (int t = 0; t < 20; ++t)
        StoreText(printer, k + 1 + 49 * t, 49, k + 982 + 2 * t, d->table.texts[t], sizeof d->table.texts[t]);
      k[1022] = d->table.after;
      // This is the largest layout: the list ends at 436 + 1024 + 4002 = 5462, within the 5464
      // bytes of an item.
      StoreList(printer, k + 1024, d->table.count, d->table.entries);
      break;
    case 9:
    case 10: {
      // Kinds 9 and 10 share one layout and use elements 0 and 1 of longText.
      const auto &l = d->longText[d->kind - 9];
      StoreText(printer, k, 401, k + 402, l.text, sizeof l.text);
      k[404] = l.after;
      StoreText(printer, k + 406, 49, k + 456, l.text32, sizeof l.text32);
      StoreText(printer, k + 458, 33, k + 492, l.text16, sizeof l.text16);
      std::memcpy(k + 494, l.tail, 3);
      break;
    }
    default: break;
  }
}

// Reads back the offsets written by StoreControlInfoItem. The definition is zeroed first, so
// members that the kind does not use are zero, and an unlisted kind keeps only its common part.
void LoadControlInfoItem(HANDLE printer, const BYTE *item, InterimItemDefinition *d) {
  std::memset(d, 0, sizeof *d);
  d->lead = item[0];
  d->displayState = item[412];
  d->inputAttribute = item[434];
  d->kind = item[435];
  LoadInto(printer, item + 1, 81, item + 82, d->label);
  LoadInto(printer, item + 84, 273, item + 358, d->secondText);
  LoadInto(printer, item + 360, 49, item + 410, d->key);
  LoadInto(printer, item + 414, 17, item + 432, d->shortText);
  const BYTE *k = item + kKindAreaAt;
  char number[17] = {};
  switch (d->kind) {
    case 1:
      LoadInto(printer, k, 401, k + 402, d->text.text);
      std::memcpy(d->text.tail, k + 404, 4);
      break;
    case 5: LoadInto(printer, k, 401, k + 402, d->fixedText); break;
    case 2: {
      char text[33] = {};
      LoadText(printer, k, 33, k + 34, text, 32);
      d->number.value = static_cast<int32_t>(NumberOf(text));
      d->number.display = k[36];
      d->number.next = k[37];
      d->number.lower = Get<int32_t>(k + 40);
      d->number.upper = Get<int32_t>(k + 44);
      break;
    }
    case 3:
      LoadText(printer, k, 17, k + 18, number, 16);
      // Any non-zero number becomes 1, so a stored 5 loads as 1.
      d->onOff.value = NumberOf(number) != 0 ? 1 : 0;
      LoadInto(printer, k + 20, 49, k + 70, d->onOff.first);
      LoadInto(printer, k + 72, 49, k + 122, d->onOff.second);
      break;
    case 4: {
      LoadText(printer, k, 17, k + 18, number, 16);
      d->date.year = static_cast<int16_t>(NumberOf(number));
      for (int f = 0; f < 6; ++f) LoadInto(printer, k + 20 + 20 * f, 17, k + 38 + 20 * f, d->date.fields[f]);
      d->date.format = k[140];
      d->date.noDefault = k[141];
      break;
    }
    case 6:
      LoadInto(printer, k, 49, k + 50, d->list.defaultKey);
      d->list.after = k[52];
      LoadList(printer, k + 54, &d->list.count, d->list.entries);
      break;
    case 7:
      d->table.first = k[0];
      for (int t = 0; t < 20; ++t) LoadInto(printer, k + 1 + 49 * t, 49, k + 982 + 2 * t, d->table.texts[t]);
      d->table.after = k[1022];
      LoadList(printer, k + 1024, &d->table.count, d->table.entries);
      break;
    case 9:
    case 10: {
      auto &l = d->longText[d->kind - 9];
      LoadInto(printer, k, 401, k + 402, l.text);
      l.after = k[404];
      LoadInto(printer, k + 406, 49, k + 456, l.text32);
      LoadInto(printer, k + 458, 33, k + 492, l.text16);
      std::memcpy(l.tail, k + 494, 3);
      break;
    }
    default: break;
  }
}

// Everything is assembled in memory and written with a single registry call, replacing the earlier
// value as a whole. A null record or a key that cannot be opened writes nothing, and the caller is
// not told.
void WriteControlInfo(HANDLE printer, int32_t id, const MiddleServerSettingRecord *record) {
  if (!record) return;
  std::vector<BYTE> blob(kControlInfoSize, 0);
  Key k(printer);
  if (!k.key) return;
  std::memcpy(blob.data(), kControlInfoMagic, 4);
  Put<double>(blob.data() + 8, kFormat);
  Put<int32_t>(blob.data() + kIdAt, id);
  // The name is stored in the clear, unlike the item texts. The zeroed blob terminates it after at
  // most 31 characters.
  std::memcpy(blob.data() + kNameAt, record->name, strnlen(record->name, 31));
  const int16_t count = record->count;
  Put<int16_t>(blob.data() + kCountAt, count);
  // The count is stored as given but at most ten items are written: a count of 12 is kept as 12
  // with items 0 to 9. ReadControlInfo applies the same limit.
  for (int i = 0; i < std::min<int>(count, 10); ++i)
    StoreControlInfoItem(printer, &record->items[i], blob.data() + kItemsAt + kControlInfoItemSize * i);
  StoreText(printer, blob.data() + kControlTextAt, 49, blob.data() + kControlTextLengthAt, record->controlText,
            kControlTextChars);
  RegSetValueExW(k.key, u"ControlInfo", 0, REG_BINARY, blob.data(), kControlInfoSize);
}

// With a null record this only tells whether a valid value is present. A given record is not
// touched until every check has passed, so a failed read leaves it as it was.
BOOL ReadControlInfo(HANDLE printer, MiddleServerSettingRecord *record) {
  std::vector<BYTE> blob(kControlInfoSize + 1, 0);
  Key k(printer);
  if (!k.key) return FALSE;
  DWORD size = static_cast<DWORD>(blob.size()), type = 0;
  // Room for one byte more: a longer value is refused, not cut.
  if (RegQueryValueExW(k.key, u"ControlInfo", nullptr, &type, blob.data(), &size) != ERROR_SUCCESS ||
      size != kControlInfoSize)
    return FALSE;
  if (!ValidBlob(blob)) {
    // A value of the right size but with a wrong magic or format also loses its renewal flag,
    // while the value itself stays. A missing value or one of the wrong size returns earlier and
    // leaves the flag alone.
    RegDeleteValueW(k.key, u"RenewalFlag");
    return FALSE;
  }
  if (!record) return TRUE;
  std::memset(record->name, 0, sizeof record->name);
  record->count = 0;
  // All items are cleared, so those past the stored count do not keep data from an earlier use of
  // the record.
  std::memset(record->items, 0, sizeof record->items);
  std::memset(record->controlText, 0, sizeof record->controlText);
  std::memcpy(record->name, blob.data() + kNameAt, 31);
  record->name[31] = 0;
  const int16_t count = Get<int16_t>(blob.data() + kCountAt);
  record->count = count;
  // A negative count makes the loop run zero times, and one above ten stops at the tenth item.
  for (int i = 0; i < std::min<int>(count, 10); ++i)
    LoadControlInfoItem(printer, blob.data() + kItemsAt + kControlInfoItemSize * i, &record->items[i]);
  char text[32] = {};
  LoadText(printer, blob.data() + kControlTextAt, 49, blob.data() + kControlTextLengthAt, text, kControlTextChars);
  std::memcpy(record->controlText, text, sizeof text);
  return TRUE;
}

// Removes only the saved record; both flags stay.
void DeleteControlInfo(HANDLE printer) {
  Key k(printer);
  if (k.key) RegDeleteValueW(k.key, u"ControlInfo");
}

BOOL ReadRenewalFlag(HANDLE printer, int32_t *value) { return ReadFlag(printer, u"RenewalFlag", value); }
BOOL ReadResetFlag(HANDLE printer, int32_t *value) { return ReadFlag(printer, u"ResetFlag", value); }

// The four bytes written here are exactly the size that ReadFlag insists on.
void WriteRenewalFlag(HANDLE printer, int32_t value) {
  Key k(printer);
  if (k.key) RegSetValueExW(k.key, u"RenewalFlag", 0, REG_BINARY, reinterpret_cast<const BYTE *>(&value), 4);
}

void DeleteRenewalFlag(HANDLE printer) {
  Key k(printer);
  if (k.key) RegDeleteValueW(k.key, u"RenewalFlag");
}

// Stored as a REG_DWORD, whereas the renewal flag is REG_BINARY; ReadFlag reads both because it
// checks only the size.
void WriteResetFlag(HANDLE printer, int32_t value) {
  Key k(printer);
  const DWORD v = static_cast<DWORD>(value);
  if (k.key) RegSetValueExW(k.key, u"ResetFlag", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4);
}

}  // namespace qv::devlink
