#include "pjl_interim.h"

#include <algorithm>
#include <cstring>

namespace qv::render {
namespace {

constexpr size_t kCountAt = 36, kItemsAt = 40, kItemSize = 440, kScreenIdAt = 4440;
constexpr size_t kIdBytes = 32, kKindAt = 32, kSubKindAt = 36;

struct FieldAt {
  PjlCipherField PjlInterimControl::*field;
  size_t at, bytes, length_at;
};

// The enciphered value fields of an item: {offset, bytes, offset of the 16-bit length}.
constexpr FieldAt kFields[] = {
    {&PjlInterimControl::string_value, 36, 401, 438}, {&PjlInterimControl::numeric, 36, 17, 54},
    {&PjlInterimControl::toggle, 36, 17, 54},         {&PjlInterimControl::year, 37, 17, 54},
    {&PjlInterimControl::month, 56, 17, 74},          {&PjlInterimControl::day, 76, 17, 94},
    {&PjlInterimControl::hour, 96, 17, 114},          {&PjlInterimControl::minute, 116, 17, 134},
    {&PjlInterimControl::tz_hour, 136, 17, 154},      {&PjlInterimControl::tz_minute, 156, 33, 174},
    {&PjlInterimControl::selection, 36, 33, 70},
};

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
  std::memcpy(&count, record + kCountAt, sizeof count);
  job.interim_control_count = std::clamp<LONG>(count, 0, kInterimMaxControls);
  for (LONG i = 0; i < job.interim_control_count; ++i) {
    const BYTE *item = record + kItemsAt + kItemSize * static_cast<size_t>(i);
    PjlInterimControl c;
    c.id = FieldText(item, kIdBytes);
    c.type = item[kKindAt];
    c.datetime_kind = item[kSubKindAt];
    for (const FieldAt &f : kFields) {
      PjlCipherField &out = c.*(f.field);
      out.bytes.assign(item + f.at, item + std::min(f.at + f.bytes, kItemSize));
      int16_t length = 0;
      std::memcpy(&length, item + f.length_at, sizeof length);
      out.length = static_cast<uint16_t>(length);
    }
    job.interim_controls.push_back(std::move(c));
  }
  job.interim_screen_id = FieldText(record + kScreenIdAt, kPjlInterimRecordSize - kScreenIdAt);
}

}  // namespace qv::render
