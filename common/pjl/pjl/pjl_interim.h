// The interim (middle-server) authentication record, 4472 bytes of registry input, turned into the job's
// controls for the interim keys.
#pragma once

#include <windows.h>

#include "pjl_placeholders.h"

namespace qv::render {

inline constexpr DWORD kPjlInterimRecordSize = 4472;
inline constexpr LONG kInterimMaxControls = 10;

// Fills the job's interim controls, count and screen id from `record` (null or short: none). The count is
// taken within 0..10; ids and the screen id end inside their fields; an enciphered field whose stored length
// is negative or beyond its field keeps that length, so its key refuses its command rather than read past it.
void ReadInterimRecord(PjlJob &job, const BYTE *record, size_t size);

}  // namespace qv::render
