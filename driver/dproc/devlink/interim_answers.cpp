/*
 * Turns the item definitions of a middle-server record into a linked list of nodes and fills an
 * answer record with one enciphered default per node. ResetInterimAnswers drives the whole path:
 * it builds the nodes, lets BuildDefaultInterimAnswers pick a default by kind, frees the nodes and
 * writes the same bytes to both stores. The nodes point into the record instead of copying it, so
 * the record has to outlive them. Default values pass through SealInterimValue, and
 * OpenInterimValue is its inverse. An answer whose length stays 0 stands for an empty value
 * throughout.
 */
#include "interim_answers.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "auth_store.h"
#include "cipher_settings.h"
#include "password_cipher.h"

namespace qv::devlink {
namespace {

using qv::linkapi::InterimAnswer;
using qv::linkapi::InterimItemDefinition;
using qv::linkapi::InterimUIRecord;
using qv::linkapi::MiddleServerSettingRecord;

constexpr int kMaxAnswers = 10;
constexpr size_t kListEntries = 20;

// The count comes from a record and may be out of range: -3 gives 0 and 25 gives 10, so loops over
// the item and answer arrays stay bounded.
int AnswerCount(int16_t count) { return std::clamp<int>(count, 0, kMaxAnswers); }

// A text of the definition read only inside its field.
std::string FieldText(const void *at, size_t size) {
  // strnlen stops at the field's end, since a text that fills its field has no terminator.
  const char *p = static_cast<const char *>(at);
  return std::string(p, strnlen(p, size));
}

int16_t Seal(HANDLE printer, uint8_t *buffer, size_t size, const std::string &text) {
  return SealInterimValue(printer, buffer, size, text);
}

// Text without leading digits, an empty field included, gives 0; DefaultDate then lifts it to the
// field's lower bound, so an empty month becomes 1.
int Number(const void *at, size_t size, bool skipPlus) {
  std::string text = FieldText(at, size);
  if (skipPlus && !text.empty() && text[0] == '+') text.erase(0, 1);
  return std::atoi(text.c_str());
}

std::string Decimal(long v) {
  char text[24];
  std::snprintf(text, sizeof text, "%ld", v);
  return text;
}

// Reads a fixed layout: a 16-bit year at 0, then 8-byte texts from 2 to 49, the form at 50 and a
// flag at 51. The form is copied even when the flag leaves the date empty.
void DefaultDate(HANDLE printer, const uint8_t *data, InterimAnswer &a) {
  auto &d = a.value.date;
  d.form = data[50];
  // The caller has zeroed the answer, so every length is still 0 here and opens as an empty text.
  if (data[51] == 1) return;  // the fields start empty
  int16_t year;
  std::memcpy(&year, data, sizeof year);
  // Offset of each 8-byte text and the range it is held to: a month of "13" becomes 12, an hour of
  // "-1" becomes 0.
  struct Field {
    size_t at;
    int lo, hi;
  } const fields[4] = {{2, 1, 12}, {10, 1, 31}, {18, 0, 23}, {26, 0, 59}};
  uint8_t buffer[17];
  int16_t length = Seal(printer, buffer, sizeof buffer, Decimal(std::clamp<int>(year, 0, 9999)));
  std::memcpy(d.year, buffer, sizeof buffer);
  std::memcpy(&d.yearLength, &length, sizeof length);
  for (int i = 0; i < 4; ++i) {
    // One buffer serves all the fields because Seal zeroes it first; nothing of a longer earlier
    // value stays behind.
    length = Seal(printer, buffer, sizeof buffer,
                  Decimal(std::clamp(Number(data + fields[i].at, 8, false), fields[i].lo, fields[i].hi)));
    std::memcpy(d.fields[i].text, buffer, sizeof buffer);
    std::memcpy(&d.fields[i].length, &length, sizeof length);
  }
  char hours[8], minutes[8];
  // Hours and minutes are worked out together, since the sign of the minutes can move to the
  // hours.
  InterimDefaultZone(FieldText(data + 34, 8).c_str(), FieldText(data + 42, 8).c_str(), hours, minutes);
  const char *zone[2] = {hours, minutes};
  // The zone pair goes behind the four date and time fields, into fields 4 and 5.
  for (int i = 0; i < 2; ++i) {
    length = Seal(printer, buffer, sizeof buffer, zone[i]);
    std::memcpy(d.fields[4 + i].text, buffer, sizeof buffer);
    std::memcpy(&d.fields[4 + i].length, &length, sizeof length);
  }
}

// Looks for the entry whose key equals the default key, ignoring case. Without a match the answer
// keeps the zeros the caller gave it, so named stays 0.
void DefaultList(HANDLE printer, const uint8_t *data, InterimAnswer &a) {
  const std::string wanted = FieldText(data, 33);
  const size_t count = std::min<size_t>(data[33], kListEntries);
  for (size_t n = 0; n < count; ++n) {
    // Entries are 168 bytes apart from offset 34, so entry 2 starts at 34 + 336 = 370; its key is
    // the first 32 bytes.
    const std::string key = FieldText(data + 34 + 168 * n, 32);
    if (_stricmp(key.c_str(), wanted.c_str()) != 0) continue;
    uint8_t buffer[33];
    // The entry's own spelling is sealed, not that of the default key, which may differ in case.
    const int16_t length = Seal(printer, buffer, sizeof buffer, key);
    std::memcpy(a.value.list.key, buffer, sizeof buffer);
    std::memcpy(&a.value.list.length, &length, sizeof length);
    const int32_t named = 1;
    std::memcpy(&a.value.list.named, &named, sizeof named);
    return;
  }
}

// The buffer takes up to 400 bytes of text; the callers here pass at most 256.
void DefaultText(HANDLE printer, const std::string &text, InterimAnswer &a) {
  uint8_t buffer[401];
  const int16_t length = Seal(printer, buffer, sizeof buffer, text);
  std::memcpy(a.value.text.text, buffer, sizeof buffer);
  std::memcpy(&a.value.text.length, &length, sizeof length);
}

void DefaultNumber(HANDLE printer, const std::string &text, InterimAnswer &a) {
  uint8_t buffer[17];
  const int16_t length = Seal(printer, buffer, sizeof buffer, text);
  std::memcpy(a.value.number.text, buffer, sizeof buffer);
  std::memcpy(&a.value.number.length, &length, sizeof length);
}

}  // namespace

const uint8_t *InterimKindData(const InterimItemDefinition &item) {
  const auto *base = reinterpret_cast<const uint8_t *>(&item);
  switch (item.kind) {
    case 1: return base + offsetof(InterimItemDefinition, text);
    case 2: return base + offsetof(InterimItemDefinition, number);
    case 3: return base + offsetof(InterimItemDefinition, onOff);
    case 4: return base + offsetof(InterimItemDefinition, date);
    case 5: return base + offsetof(InterimItemDefinition, fixedText);
    case 6: return base + offsetof(InterimItemDefinition, list);
    case 9: return base + offsetof(InterimItemDefinition, longText);
    // Kind 10 has no member of its own here: its data starts directly behind longText.
    case 10: return base + offsetof(InterimItemDefinition, longText) + sizeof(InterimItemDefinition::LongText);
  }
  return nullptr;
}

// A null record is no failure: it gives TRUE and an empty list.
BOOL BuildInterimItemNodes(const MiddleServerSettingRecord *record, InterimItemNode **out) {
  if (!out) return FALSE;
  *out = nullptr;
  if (!record) return TRUE;
  // tail is the address of the pointer to fill next, first *out and then each node's next, so
  // order is kept and the first node needs no special case.
  InterimItemNode **tail = out;
  for (int i = 0; i < AnswerCount(record->count); ++i) {
    auto *node = new (std::nothrow) InterimItemNode;
    if (!node) {
      FreeInterimItemNodes(*out);
      *out = nullptr;
      return FALSE;
    }
    const InterimItemDefinition &item = record->items[i];
    node->kind = item.kind;
    node->label = item.label;
    node->item = &item;
    node->data = InterimKindData(item);
    *tail = node;
    tail = &node->next;
  }
  return TRUE;
}

void FreeInterimItemNodes(InterimItemNode *nodes) {
  while (nodes) {
    InterimItemNode *next = nodes->next;
    delete nodes;
    nodes = next;
  }
}

// The comparison covers all the key's bytes, those behind a terminator too. The result points into
// answers and lives no longer than it.
const InterimAnswer *FindStoredAnswer(const InterimItemDefinition *item, const InterimUIRecord *answers) {
  if (!item || !answers) return nullptr;
  for (int i = 0; i < AnswerCount(answers->count); ++i) {
    const InterimAnswer &a = answers->answers[i];
    if (a.kind == item->kind && std::memcmp(a.key, item->key, sizeof a.key) == 0) return &a;
  }
  return nullptr;
}

// Null texts count as 0. "+5" and "+45" give "5" and "30", while "-3" and "-30" stay as they are.
// Minutes of size 16 to 45 become 30, all others 0.
void InterimDefaultZone(const char *hoursText, const char *minutesText, char (&hours)[8], char (&minutes)[8]) {
  std::string h = hoursText ? FieldText(hoursText, 8) : "", m = minutesText ? FieldText(minutesText, 8) : "";
  if (!h.empty() && h[0] == '+') h.erase(0, 1);
  if (!m.empty() && m[0] == '+') m.erase(0, 1);
  const int hour = std::clamp(std::atoi(h.c_str()), -12, 13);
  const int given = std::atoi(m.c_str());
  const int size = std::abs(given);
  int minute = size >= 16 && size <= 45 ? 30 : 0;
  if (given < 0) minute = -minute;
  // A zero hour printed as a number cannot carry a minus, so the sign moves there: "0" and "-30"
  // give "-0" and "30".
  if (hour == 0 && minute < 0) {
    std::snprintf(hours, sizeof hours, "-0");
    std::snprintf(minutes, sizeof minutes, "%d", -minute);
  } else {
    std::snprintf(hours, sizeof hours, "%d", hour);
    std::snprintf(minutes, sizeof minutes, "%d", minute);
  }
}

// Cuts the text to size - 1 bytes and enciphers it in place, so size must be at least 1; 0 would
// wrap around.
int16_t SealInterimValue(HANDLE printer, uint8_t *buffer, size_t size, const std::string &text) {
  std::memset(buffer, 0, size);
  const size_t n = std::min(text.size(), size - 1);
  // An empty text is not enciphered: zeros and length 0 are its stored form.
  if (n == 0) return 0;
  std::memcpy(buffer, text.data(), n);
  return static_cast<int16_t>(EncryptPasswordAes(qv::cipher::UiCipherSettings(), printer, buffer, DWORD(size)));
}

std::string OpenInterimValue(HANDLE printer, const uint8_t *buffer, size_t size, int16_t length) {
  if (!buffer || length <= 0 || static_cast<size_t>(length) > size) return {};
  // Deciphering works in place, so it runs on a copy and the stored value stays enciphered.
  std::vector<uint8_t> work(buffer, buffer + size);
  const DWORD n = DecryptPasswordAes(qv::cipher::UiCipherSettings(), printer, work.data(), DWORD(length), DWORD(size));
  std::string text;
  if (n < size) text.assign(reinterpret_cast<const char *>(work.data()), strnlen(reinterpret_cast<const char *>(work.data()), size));
  // The clear text is wiped before the vector gives its memory back to the heap.
  OPENSSL_cleanse(work.data(), work.size());
  return text;
}

// The nodes must be built from this same record, and their data is read without a null check for
// the kinds handled below.
BOOL BuildDefaultInterimAnswers(HANDLE printer, const MiddleServerSettingRecord *record, const InterimItemNode *nodes,
                                InterimUIRecord *answers) {
  if (!record || !answers) return FALSE;
  std::memcpy(answers->controlText, record->controlText, sizeof answers->controlText);
  std::memset(answers->name, 0, sizeof answers->name);
  std::memcpy(answers->name, record->name, strnlen(record->name, 31));
  int16_t count = 0;
  for (const InterimItemNode *n = nodes; n && count < kMaxAnswers; n = n->next, ++count) {
    InterimAnswer &a = answers->answers[count];
    // Zeroing first lets a default routine return early and still leave a valid empty answer.
    std::memset(&a, 0, sizeof a);
    std::memcpy(a.key, n->item->key, sizeof a.key);
    a.kind = static_cast<uint8_t>(n->kind);
    const uint8_t *data = n->data;
    switch (n->kind) {
      case 1: case 9: case 10: DefaultText(printer, FieldText(data, 256), a); break;
      case 5: DefaultText(printer, FieldText(data, 256), a); break;
      case 2: {
        int32_t v;
        // Copied bytewise because a byte pointer promises no alignment for an int32_t.
        std::memcpy(&v, data, sizeof v);
        DefaultNumber(printer, Decimal(v), a);
        break;
      }
      case 3: DefaultNumber(printer, Decimal(data[0]), a); break;
      case 4: DefaultDate(printer, data, a); break;
      case 6: DefaultList(printer, data, a); break;
      // A kind without a default keeps its key and kind but no value; data may be null here.
      default: break;
    }
  }
  std::memcpy(&answers->count, &count, sizeof count);
  return TRUE;
}

BOOL ResetInterimAnswers(HANDLE printer, const MiddleServerSettingRecord *record) {
  if (!record) return FALSE;
  const qv::auth::StorePlace place = qv::auth::LibraryPlace(printer);
  if (AnswerCount(record->count) == 0) {
    // Answers to other control information must not go with the next login.
    qv::auth::DeleteInterimUI(place);
    qv::auth::DeleteInterimUITmp(place);
    return TRUE;
  }
  InterimItemNode *nodes = nullptr;
  if (!BuildInterimItemNodes(record, &nodes)) return FALSE;
  std::unique_ptr<InterimUIRecord> answers(new (std::nothrow) InterimUIRecord{});
  BOOL ok = answers && BuildDefaultInterimAnswers(printer, record, nodes, answers.get());
  // The answers hold copies by now, so the nodes can go before the stores are written.
  FreeInterimItemNodes(nodes);
  if (ok) {
    BYTE bytes[qv::auth::kInterimRecordSize];
    static_assert(sizeof bytes == sizeof(InterimUIRecord));
    std::memcpy(bytes, answers.get(), sizeof bytes);
    // The second store is written only after the first succeeded, so FALSE can also mean that
    // InterimUI already holds the new defaults.
    ok = qv::auth::WriteInterimUI(place, bytes) && qv::auth::WriteInterimUITmp(place, bytes);
    OPENSSL_cleanse(bytes, sizeof bytes);
  }
  if (answers) OPENSSL_cleanse(answers.get(), sizeof(InterimUIRecord));
  return ok;
}

}  // namespace qv::devlink
