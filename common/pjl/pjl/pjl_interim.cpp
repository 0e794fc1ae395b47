/*
 * Copies a packed answer record into the job's interim controls, field by field at the offsets of
 * the linkapi structures. A table pairs each enciphered field of a control with its bytes and its
 * stored length, and one loop applies that table to every answer. Nothing is deciphered here: the
 * bytes and lengths are kept as stored, and the key table's producers decipher them when a
 * placeholder asks for one.
 */
#include "pjl_interim.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "linkapi_records.h"

namespace qv::render {
namespace {

using qv::linkapi::InterimAnswer;
using qv::linkapi::InterimUIRecord;
// The offsets below come from the structure, while the size check uses the constant, so the two
// must agree.
static_assert(sizeof(InterimUIRecord) == kPjlInterimRecordSize);

constexpr size_t kIdBytes = sizeof(InterimAnswer::key);

// Member pointer and offsets let one loop fill every field; the offsets count from the start of an
// answer.
struct FieldAt {
  PjlCipherField PjlInterimControl::*field;
  size_t at, bytes, length_at;
};

// The numeric and toggle rows read the same bytes.
#define QV_INTERIM_FIELD(member, value_field, length_field)                                                     \
  FieldAt {                                                                                                    \
    &PjlInterimControl::member, offsetof(InterimAnswer, value_field), sizeof(InterimAnswer{}.value_field),    \
        offsetof(InterimAnswer, length_field)                                                                  \
  }

// The enciphered value fields of an answer, in the stored layout: {offset, bytes, offset of the 16-bit length}.
constexpr FieldAt kFields[] = {
    QV_INTERIM_FIELD(string_value, value.text.text, value.text.length),
    QV_INTERIM_FIELD(numeric, value.number.text, value.number.length),
    QV_INTERIM_FIELD(toggle, value.number.text, value.number.length),
    QV_INTERIM_FIELD(year, value.date.year, value.date.yearLength),
    QV_INTERIM_FIELD(month, value.date.fields[0].text, value.date.fields[0].length),
    QV_INTERIM_FIELD(day, value.date.fields[1].text, value.date.fields[1].length),
    QV_INTERIM_FIELD(hour, value.date.fields[2].text, value.date.fields[2].length),
    QV_INTERIM_FIELD(minute, value.date.fields[3].text, value.date.fields[3].length),
    QV_INTERIM_FIELD(tz_hour, value.date.fields[4].text, value.date.fields[4].length),
    QV_INTERIM_FIELD(tz_minute, value.date.fields[5].text, value.date.fields[5].length),
    QV_INTERIM_FIELD(selection, value.list.key, value.list.length),
};
#undef QV_INTERIM_FIELD

// A field filled to its last byte has no terminator, so the field size bounds the search.
std::string FieldText(const BYTE *at, size_t bytes) {
  const char *text = reinterpret_cast<const char *>(at);
  return std::string(text, strnlen(text, bytes));
}

}  // namespace

void ReadInterimRecord(PjlJob &job, const BYTE *record, size_t size) {
  job.interim_controls.clear();
  job.interim_control_count = 0;
  job.interim_screen_id.clear();
  if (!record || size < kPjlInterimRecordSize) return;
  int16_t count = 0;
  std::memcpy(&count, record + offsetof(InterimUIRecord, count), sizeof count);
  // A stored count of -3 gives 0 controls, and 25 gives 10.
  job.interim_control_count = std::clamp<LONG>(count, 0, kInterimMaxControls);
  for (LONG i = 0; i < job.interim_control_count; ++i) {
    const BYTE *item = record + offsetof(InterimUIRecord, answers) + sizeof(InterimAnswer) * static_cast<size_t>(i);
    PjlInterimControl c;
    c.id = FieldText(item + offsetof(InterimAnswer, key), kIdBytes);
    c.type = item[offsetof(InterimAnswer, kind)];
    c.datetime_kind = item[offsetof(InterimAnswer, value.date.form)];
    // Every field is copied whatever the control's type.
    for (const FieldAt &f : kFields) {
      PjlCipherField &out = c.*(f.field);
      out.bytes.assign(item + f.at, item + f.at + f.bytes);
      int16_t length = 0;
      std::memcpy(&length, item + f.length_at, sizeof length);
      // A stored -1 becomes 65535, which is larger than the field, so ControlText refuses it.
      out.length = static_cast<uint16_t>(length);
    }
    job.interim_controls.push_back(std::move(c));
  }
  job.interim_screen_id = FieldText(record + offsetof(InterimUIRecord, controlText), sizeof(InterimUIRecord::controlText));
}

}  // namespace qv::render
