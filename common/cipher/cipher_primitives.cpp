#include "cipher_primitives.h"

#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>
#include <mutex>

namespace qv::cipher {
namespace {

struct CtxFree {
  void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
struct CipherFree {
  void operator()(EVP_CIPHER *c) const { EVP_CIPHER_free(c); }
};

// Single DES lives in OpenSSL 3's legacy provider; the default provider is loaded beside it, as loading any
// provider explicitly stops the default one from loading by itself. Both stay loaded for the process.
EVP_CIPHER *des_ecb() {
  static std::once_flag once;
  static EVP_CIPHER *cipher = nullptr;
  std::call_once(once, [] {
    OSSL_PROVIDER_load(nullptr, "default");
    OSSL_PROVIDER_load(nullptr, "legacy");
    cipher = EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr);
  });
  return cipher;
}

// One pass of `cipher` over whole blocks in place, without OpenSSL's padding (callers pad themselves).
bool run_cipher(const EVP_CIPHER *cipher, bool encrypt, const uint8_t *key, const uint8_t *iv, std::span<uint8_t> data,
                size_t block) {
  if (!cipher || data.size() % block != 0 || data.size() > INT_MAX) return false;
  if (data.empty()) return true;
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex2(ctx.get(), cipher, key, iv, encrypt ? 1 : 0, nullptr) != 1) return false;
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  int out = 0;
  int tail = 0;
  if (EVP_CipherUpdate(ctx.get(), data.data(), &out, data.data(), static_cast<int>(data.size())) != 1) return false;
  if (EVP_CipherFinal_ex(ctx.get(), data.data() + out, &tail) != 1) return false;
  return static_cast<size_t>(out + tail) == data.size();
}

}  // namespace

bool DesEncryptBuffer(std::span<const uint8_t, 8> key, std::span<uint8_t> data) {
  return run_cipher(des_ecb(), true, key.data(), nullptr, data, kDesBlock);
}

bool DesDecryptBuffer(std::span<const uint8_t, 8> key, std::span<uint8_t> data) {
  return run_cipher(des_ecb(), false, key.data(), nullptr, data, kDesBlock);
}

bool AesCbcEncrypt(std::span<const uint8_t, 32> key, std::span<const uint8_t, 16> iv, std::span<uint8_t> data) {
  return run_cipher(EVP_aes_256_cbc(), true, key.data(), iv.data(), data, kAesBlock);
}

bool AesCbcDecrypt(std::span<const uint8_t, 32> key, std::span<const uint8_t, 16> iv, std::span<uint8_t> data) {
  return run_cipher(EVP_aes_256_cbc(), false, key.data(), iv.data(), data, kAesBlock);
}

Sha256 Sha256Digest(std::span<const uint8_t> data) {
  Sha256 digest{};
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

bool RandomBytes(std::span<uint8_t> out) {
  return out.size() <= INT_MAX && RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

}  // namespace qv::cipher
