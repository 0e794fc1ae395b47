// The cipher primitives, all from OpenSSL: single DES in ECB mode (the legacy provider), AES-256 in CBC mode
// and SHA-256. Each works in place on whole blocks the caller has padded; false when OpenSSL refuses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qv::cipher {

inline constexpr size_t kDesBlock = 8;
inline constexpr size_t kAesBlock = 16;

using Sha256 = std::array<uint8_t, 32>;

// `data` a multiple of 8 bytes.
bool DesEncryptBuffer(std::span<const uint8_t, 8> key, std::span<uint8_t> data);
bool DesDecryptBuffer(std::span<const uint8_t, 8> key, std::span<uint8_t> data);
// `data` a multiple of 16 bytes.
bool AesCbcEncrypt(std::span<const uint8_t, 32> key, std::span<const uint8_t, 16> iv, std::span<uint8_t> data);
bool AesCbcDecrypt(std::span<const uint8_t, 32> key, std::span<const uint8_t, 16> iv, std::span<uint8_t> data);
Sha256 Sha256Digest(std::span<const uint8_t> data);
// Fresh bytes from the system's CSPRNG.
bool RandomBytes(std::span<uint8_t> out);

}  // namespace qv::cipher
