// The client's answer decoder over arbitrary frames, for every op and answer size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  // Byte 0 picks op 1 to 8, byte 1 the output size; the rest is the frame, possibly empty.
  const uint16_t op = static_cast<uint16_t>(1 + data[0] % 8);
  static const size_t sizes[] = {0, 4, 64, 388, 768, 20004};
  const size_t outSize = sizes[data[1] % 6];
  std::vector<uint8_t> out(outSize);
  std::vector<uint8_t> frame(data + 2, data + size);
  std::string detail;
  const int32_t status =
      qv::linkapi::wire::DecodeAnswer(op, frame.data(), frame.size(), out.data(), out.size(), &detail);
  if (detail.size() > qv::linkapi::wire::kDetailMax) __builtin_trap();
  // An accepted frame must fit the head plus the caller's buffer. The trap turns a broken rule
  // into a crash that the fuzzer records.
  if (status == qv::linkapi::kStatusOk && frame.size() > qv::linkapi::wire::kHeadSize + outSize) __builtin_trap();
  return 0;
}
