// Golden-byte checks for the stream writers: on a mismatch, the first differing offset and both sides in hex.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pclxl_decode.h"
#include "xl_state.h"

namespace xltest {

inline std::string Hex(const std::vector<uint8_t> &bytes) {
  std::string out;
  char cell[4];
  for (uint8_t b : bytes) {
    std::snprintf(cell, sizeof cell, "%02X ", b);
    out += cell;
  }
  return out;
}

inline ::testing::AssertionResult SameBytes(const std::vector<uint8_t> &actual, const std::vector<uint8_t> &expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << "first difference at offset " << at << "\n  actual:   " << Hex(actual)
                                       << "\n  expected: " << Hex(expected);
}

// A writer state on a memory sink.
struct Writer {
  qv::render::MemorySink sink;
  qv::render::XLWriterState dev;
  Writer() { dev.sink = &sink; }
  std::vector<uint8_t> take() {
    std::vector<uint8_t> b = sink.bytes();
    sink.clear();
    return b;
  }
};

// Decodes stream bytes that end at an operator; fails the test with the decoder's offset otherwise.
inline qv::pclxl::Job Decode(const std::vector<uint8_t> &bytes) {
  auto result = qv::pclxl::decode_stream(bytes);
  EXPECT_TRUE(result) << "decoder refused at offset " << result.error.offset << ": " << result.error.message
                      << "\n  " << Hex(bytes);
  return result ? *result.job : qv::pclxl::Job{};
}

}  // namespace xltest
