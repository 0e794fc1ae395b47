// Test key configurations and small helpers shared by the cipher tests. These keys exist only here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "key_config.h"

// Key 2 has records for model ids 1 and 2 and key 3 only for model id 0, to show the table scan.
inline constexpr std::string_view kTestKeyFile = R"(# test keys
des 1 0 0123456789ABCDEF
des 2 1 133457799BBCDFF1
des 2 2 0E329232EA6D0D73
des 3 0 FEDCBA9876543210
aes 1 0 000102030405060708090A0B0C0D0E0F10111213
aes 2 0 A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3
aes 2 3 C0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3
default 31415926535897932384
permutation 5 6 7 8 9 0 1 2 3 4 15 16 17 18 19 10 11 12 13 14
des-order 1 0 3 2 5 4 7 6
aes-generation GenA 2 3
aes-generation GenB 1 0
des-generation GenD 3 0
)";

inline qv::cipher::KeyConfig TestKeys() {
  auto result = qv::cipher::ParseKeyConfig(kTestKeyFile);
  return *result.config;
}

inline std::vector<uint8_t> FromHex(std::string_view hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

inline std::string ToHex(const uint8_t *bytes, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}
