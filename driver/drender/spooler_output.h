// The output buffer to the spooler: small writes gather in a 512-byte area and leave in one WritePrinter
// call, blocks larger than the area go straight through. After a failed write nothing more is sent, and
// while output is suppressed everything is dropped and reported as written.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <span>

#include "xl_sink.h"

namespace qv::render {

// Bits of the job-state flags word.
inline constexpr uint32_t kJobBegun = 1;
inline constexpr uint32_t kPageBegun = 2;
inline constexpr uint32_t kWriteFailed = 8;

struct SpoolerOutput {
  static constexpr uint32_t kCapacity = 512;
  HANDLE printer = nullptr;
  std::array<uint8_t, kCapacity> data{};
  uint32_t waiting = 0;
  uint32_t flags = 0;     // the job-state flags word
  bool suppress = false;  // set by the UI driver's suppress escapes
};

// Both return FALSE only when the write-failed bit is set at the end of the call.
BOOL WriteSpoolerBytes(SpoolerOutput &out, const void *bytes, DWORD length);
BOOL FlushSpoolerBuffer(SpoolerOutput &out);

// The stream writers' sink when pages are not recorded.
class SpoolerSink final : public ByteSink {
 public:
  explicit SpoolerSink(SpoolerOutput &out) : out_(out) {}
  void append(std::span<const uint8_t> bytes) override;

 private:
  SpoolerOutput &out_;
};

}  // namespace qv::render
