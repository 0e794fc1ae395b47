// Random item definitions through the template builder, the stored-answer lookup and the defaults: every item
// record lies inside the block and starts on a DWORD boundary, a found answer is one of the record's first ten,
// the defaults give one answer per node of its kind and key, and a default zone's texts survive the dialog's
// zone value and back. The same bytes as a device's capability record name the server table's rows: each row's
// text stays terminated, and no more rows are named than the record's bounded count.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "auth_dialogs.h"
#include "interim_answers.h"
#include "interim_template.h"
#include "middle_server_dialog.h"

using qv::linkapi::InterimItemDefinition;
using qv::linkapi::InterimUIRecord;
using qv::linkapi::MiddleServerSettingRecord;

namespace {

// Walks a sz-or-ordinal field; false when it runs past the end.
bool SkipText(const uint8_t *t, size_t size, size_t &at) {
  if (at + 2 > size) return false;
  uint16_t first;
  std::memcpy(&first, t + at, 2);
  if (first == 0xFFFF) return (at += 4) <= size;
  for (;;) {
    if (at + 2 > size) return false;
    uint16_t c;
    std::memcpy(&c, t + at, 2);
    at += 2;
    if (!c) return true;
  }
}

void FuzzServerNames(const uint8_t *data, size_t size) {
  qv::linkapi::AuthCapability capability{};
  if (size) std::memcpy(&capability, data, std::min(size, sizeof capability));
  ResetServerTable();
  ApplyDeviceServerNames(capability);
  size_t named = 0;
  for (const ServerRow &row : ServerTable()) {
    if (row.item.szText[47]) __builtin_trap();
    named += row.deviceNamed;
  }
  if (named > std::min<size_t>(capability.serverCount, 20)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzServerNames(data, size);
  std::unique_ptr<MiddleServerSettingRecord> record(new MiddleServerSettingRecord{});
  if (size < 2) return 0;
  record->count = int16_t(data[0] % 14);
  // Each item from the input in turn: a kind, attributes and a label, then bytes spread over its kind data.
  size_t at = 1;
  for (int i = 0; i < 10 && at < size; ++i) {
    InterimItemDefinition &d = record->items[i];
    auto *raw = reinterpret_cast<uint8_t *>(&d);
    const uint8_t kinds[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 0};
    d.kind = kinds[data[at++] % 10];
    for (size_t b = 0; b < sizeof d && at < size; b += 1 + data[at] % 97, ++at) raw[b] = data[at];
    d.kind = kinds[d.kind % 10] ? d.kind : 1;
  }
  qv::devlink::InterimItemNode *nodes = nullptr;
  if (!qv::devlink::BuildInterimItemNodes(record.get(), &nodes)) return 0;
  if (DLGTEMPLATE *t = BuildInterimDlgTemplate(nodes)) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(t);
    const size_t total = GlobalSize(GlobalHandle(t));
    uint16_t count;
    std::memcpy(&count, bytes + 8, 2);
    size_t p = 18;
    for (int k = 0; k < 3; ++k)
      if (!SkipText(bytes, total, p)) __builtin_trap();
    p += 2;
    if (!SkipText(bytes, total, p)) __builtin_trap();
    for (uint16_t k = 0; k < count; ++k) {
      p = (p + 3) & ~size_t(3);
      p += 18;
      if (!SkipText(bytes, total, p) || !SkipText(bytes, total, p)) __builtin_trap();
      p += 2;
      if (p > total) __builtin_trap();
    }
    FreeInterimDlgTemplate(t);
  }
  // The lookup over answers made of the same bytes.
  std::unique_ptr<InterimUIRecord> answers(new InterimUIRecord{});
  std::memcpy(answers.get(), data, std::min(size, sizeof *answers));
  for (qv::devlink::InterimItemNode *n = nodes; n; n = n->next) {
    const auto *a = qv::devlink::FindStoredAnswer(n->item, answers.get());
    if (a && (a < answers->answers || a >= answers->answers + 10)) __builtin_trap();
  }
  std::unique_ptr<InterimUIRecord> defaults(new InterimUIRecord{});
  if (!qv::devlink::BuildDefaultInterimAnswers(nullptr, record.get(), nodes, defaults.get())) __builtin_trap();
  int16_t made = 0;
  for (qv::devlink::InterimItemNode *n = nodes; n && made < 10; n = n->next, ++made) {
    const auto &a = defaults->answers[made];
    if (a.kind != uint8_t(n->kind) || std::memcmp(a.key, n->item->key, sizeof a.key) != 0) __builtin_trap();
  }
  int16_t count;
  std::memcpy(&count, &defaults->count, sizeof count);
  if (count != made) __builtin_trap();
  qv::devlink::FreeInterimItemNodes(nodes);
  char fields[2][8] = {};
  std::memcpy(fields, data + 1, std::min(size - 1, sizeof fields));
  char hours[8], minutes[8];
  qv::devlink::InterimDefaultZone(fields[0], fields[1], hours, minutes);
  std::string h, m;
  InterimZoneTexts(InterimZoneValue(hours, minutes), h, m);
  if (h != hours || m != minutes) __builtin_trap();
  return 0;
}
