// Test support: byte strings built from pieces, for tests that write wire records and streams by hand.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace qvtest {

using Bytes = std::vector<uint8_t>;

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace qvtest
