// The output buffer to the spooler.
#include "spooler_output.h"

#include <cstring>

namespace qv::render {

// Hands a block to WritePrinter until it is all written or a call fails. A call that writes nothing counts
// as a failure: the spooler would otherwise be asked for ever.
static void WriteAllToPrinter(SpoolerOutput &out, const uint8_t *bytes, DWORD length) {
  while (length > 0 && (out.flags & kWriteFailed) == 0) {
    DWORD written = 0;
    if (!WritePrinter(out.printer, const_cast<uint8_t *>(bytes), length, &written) || written == 0 ||
        written > length) {
      out.flags |= kWriteFailed;
      return;
    }
    bytes += written;
    length -= written;
  }
}

static BOOL NotFailed(const SpoolerOutput &out) { return (out.flags & kWriteFailed) == 0 ? TRUE : FALSE; }

BOOL FlushSpoolerBuffer(SpoolerOutput &out) {
  if (out.waiting == 0) return TRUE;
  DWORD count = out.waiting;
  out.waiting = 0;  // the waiting bytes leave the buffer whatever follows
  if (out.suppress) return TRUE;
  WriteAllToPrinter(out, out.data.data(), count);
  return NotFailed(out);
}

BOOL WriteSpoolerBytes(SpoolerOutput &out, const void *bytes, DWORD length) {
  if (length == 0) return TRUE;
  if (bytes == nullptr) return FALSE;
  if (length > SpoolerOutput::kCapacity) {
    FlushSpoolerBuffer(out);
    if (out.suppress) return TRUE;
    WriteAllToPrinter(out, static_cast<const uint8_t *>(bytes), length);
    return NotFailed(out);
  }
  if (out.waiting + length >= SpoolerOutput::kCapacity && out.waiting > 0) FlushSpoolerBuffer(out);
  std::memcpy(out.data.data() + out.waiting, bytes, length);
  out.waiting += length;
  return TRUE;
}

void SpoolerSink::append(std::span<const uint8_t> bytes) {
  WriteSpoolerBytes(out_, bytes.data(), static_cast<DWORD>(bytes.size()));
}

}  // namespace qv::render
