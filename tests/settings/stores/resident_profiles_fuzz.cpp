// The resident profile list's value reader over arbitrary stored bytes: a value is taken only at the record's
// size, and every name it keeps ends inside its field.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "resident_profiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  qv::stores::ResidentProfileRecord record;
  std::memset(&record, 0x5A, sizeof record);
  const bool taken = qv::stores::TakeResidentProfileValue(data, static_cast<DWORD>(size), &record);
  if (taken != (size == sizeof record)) __builtin_trap();
  if (taken && (record.szProfileName[40] || record.szDownloadName[40])) __builtin_trap();
  if (!taken) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(&record);
    for (size_t i = 0; i < sizeof record; ++i)
      if (bytes[i] != 0x5A) __builtin_trap();  // a refused value leaves the slot as it was
  }
  return 0;
}
