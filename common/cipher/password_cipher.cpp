/*
 * Enciphers and deciphers short texts in place and returns the new length, with 0 for a failure.
 * EncryptPassword and DecryptPassword pick DES or AES by the settings' mode; their Aes variants
 * keep to AES whenever the mode is not none. Table keys come from the active key configuration,
 * fetched again on each call. With key id 0, AES uses a string derived from the seed in the
 * printer's own data, so text enciphered under one seed needs that same seed to be read back.
 */
#include "password_cipher.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "cipher_primitives.h"
#include "key_config.h"

using namespace qv::cipher;

namespace {

constexpr DWORD kMinSeedBytes = 42;
constexpr DWORD kSeedBytes = 64;
constexpr DWORD kMaxSeedBytes = 4096;

DWORD text_length(const BYTE *buffer, DWORD size) {
  // Bounded by the buffer: without a NUL the length is the full size.
  return static_cast<DWORD>(strnlen(reinterpret_cast<const char *>(buffer), size));
}

// The AES key material for (key id, model id): the scrambled table material, or for key id 0 the printer's
// key string, else the configured default material.
std::optional<KeyMaterial> aes_material(const KeyConfig &config, const char *keyString, LONG keyId, LONG modelId) {
  // A key id other than 0 ignores keyString, so callers may pass null with it.
  if (keyId != 0) return ScrambleKeyMaterial(config, FindAesKeyMaterial(config, keyId, modelId));
  KeyMaterial material{};
  if (keyString) {
    // A shorter key is taken with zero bytes after it, as the device reads it from a zeroed buffer.
    std::memcpy(material.data(), keyString, strnlen(keyString, kKeyMaterialBytes));
    return material;
  }
  if (!config.hasDefaultMaterial) return std::nullopt;
  return config.defaultMaterial;
}

// AES-256-CBC with key = SHA-256 of material bytes 0-9 and IV = the first half of SHA-256 of bytes 10-19.
bool aes_with_material(const KeyMaterial &material, std::span<uint8_t> data, bool encrypt) {
  Sha256 key = Sha256Digest(std::span(material).first(10));
  Sha256 ivDigest = Sha256Digest(std::span(material).subspan(10, 10));
  std::span<const uint8_t, 16> iv(ivDigest.data(), 16);
  bool ok = encrypt ? AesCbcEncrypt(key, iv, data) : AesCbcDecrypt(key, iv, data);
  // Wipes the derived key from the stack before returning.
  std::fill(key.begin(), key.end(), 0);
  return ok;
}

// Empty for a key id other than 0 or a printer without a usable seed; callers then pass a null key
// string, which for key id 0 selects the default material.
std::optional<PrinterKeyString> printer_key(HANDLE printer, const CipherSettings &settings) {
  PrinterKeyString key;
  if (!GetPrinterKeyString(printer, settings, &key)) return std::nullopt;
  return key;
}

DWORD terminate_after(BYTE *buffer, DWORD result, DWORD size) {
  // A result of 0 leaves the buffer alone, and a cipher that fills the buffer gets no NUL. 72
  // bytes in a 73-byte buffer put it at index 72.
  if (result > 0 && result < size) buffer[result] = 0;
  return result;
}

}  // namespace

DWORD DesEncryptPadded(BYTE *buffer, DWORD bufferSize, LONG keyId, LONG modelId) {
  if (!buffer || bufferSize < kDesCipherBytes) return 0;
  const KeyConfig *config = ActiveKeyConfig();
  if (!config) return 0;
  DWORD length = text_length(buffer, bufferSize);
  // The length test also protects the subtraction below, which is unsigned and would wrap for a
  // text over 64 bytes.
  if (length > kDesTextBytes || std::memchr(buffer, '+', length)) return 0;
  // A text of 5 characters gets 59 '+' signs up to byte 64, then eight bytes of value 8.
  std::memset(buffer + length, '+', kDesTextBytes - length);
  std::memset(buffer + kDesTextBytes, kDesBlock, kDesCipherBytes - kDesTextBytes);  // a whole PKCS #5 block
  DesKey key = FindDesKey(*config, keyId, modelId);
  if (!DesEncryptBuffer(key, std::span(buffer, kDesCipherBytes))) {
    // The text has been padded by now and may be partly enciphered, so a failure clears it rather
    // than leaving a mixture.
    std::memset(buffer, 0, kDesCipherBytes);
    return 0;
  }
  return kDesCipherBytes;
}

DWORD DesDecryptPadded(BYTE *buffer, DWORD cipherLength, DWORD bufferSize, LONG keyId, LONG modelId) {
  if (!buffer || cipherLength > bufferSize) return 0;
  DWORD whole = cipherLength / kDesBlock * kDesBlock;
  const KeyConfig *config = ActiveKeyConfig();
  if (whole == 0 || !config) return 0;
  DesKey key = FindDesKey(*config, keyId, modelId);
  if (!DesDecryptBuffer(key, std::span(buffer, whole))) return 0;
  BYTE pad = buffer[whole - 1];
  // With 72 bytes and a last byte of 8, the NUL goes to index 64 and the text search ends there. A
  // value outside 1 to 8 cuts nothing.
  if (pad >= 1 && pad <= kDesBlock) buffer[whole - pad] = 0;
  DWORD length = text_length(buffer, whole);
  if (auto *plus = static_cast<BYTE *>(std::memchr(buffer, '+', length))) {
    // Clears to the end of the whole buffer, not just of the cipher, so no padding stays behind
    // the text.
    std::memset(plus, 0, bufferSize - static_cast<DWORD>(plus - buffer));
    length = static_cast<DWORD>(plus - buffer);
  }
  return length;
}

DWORD AesEncryptString(BYTE *buffer, DWORD bufferSize, const char *keyString, LONG keyId, LONG modelId) {
  if (!buffer) return 0;
  const KeyConfig *config = ActiveKeyConfig();
  if (!config) return 0;
  std::optional<KeyMaterial> material = aes_material(*config, keyString, keyId, modelId);
  if (!material) return 0;
  DWORD length = text_length(buffer, bufferSize);
  // At least one byte of padding is added: 5 characters give 16 bytes, 16 characters give 32.
  DWORD padded = (length / kAesBlock + 1) * kAesBlock;
  // Checked before the first write, which is why a buffer that is too small keeps its text.
  if (padded > bufferSize) return 0;
  // Each padding byte holds the padding count less one, not the count as in PKCS #7: 5 characters
  // are followed by 11 bytes of value 10. AesDecryptString relies on this.
  std::memset(buffer + length, static_cast<int>(padded - length - 1), padded - length);
  if (!aes_with_material(*material, std::span(buffer, padded), true)) {
    std::memset(buffer, 0, padded);
    return 0;
  }
  return padded;
}

DWORD AesDecryptString(BYTE *buffer, DWORD cipherLength, DWORD bufferSize, const char *keyString, LONG keyId,
                       LONG modelId) {
  if (!buffer || cipherLength > bufferSize) return 0;
  // Bytes after the last whole block are ignored: 40 becomes 32.
  DWORD whole = cipherLength / kAesBlock * kAesBlock;
  const KeyConfig *config = ActiveKeyConfig();
  if (whole == 0 || !config) return 0;
  std::optional<KeyMaterial> material = aes_material(*config, keyString, keyId, modelId);
  if (!material || !aes_with_material(*material, std::span(buffer, whole), false)) return 0;
  DWORD pad = buffer[whole - 1];
  // The padding takes pad + 1 bytes, so a pad of whole or more would make the unsigned length
  // below wrap.
  if (pad >= whole) {
    std::memset(buffer, 0, whole);  // a wrong key or damaged cipher: keep none of what came out
    return 0;
  }
  // 16 bytes ending in 10 leave 16 - 10 - 1 = 5 characters; a last byte of 15 means an empty text.
  DWORD length = whole - pad - 1;
  std::memset(buffer + length, 0, pad + 1);
  return length;
}

BOOL GetPrinterKeyString(HANDLE printer, const CipherSettings &settings, PrinterKeyString *key) {
  if (settings.keyId != 0 || !printer || !key) return FALSE;
  WCHAR name[] = u"InitDataBackup";
  DWORD type = 0;
  DWORD needed = 0;
  // The first call passes no buffer and only asks for the size.
  DWORD rc = GetPrinterDataW(printer, name, &type, nullptr, 0, &needed);
  if ((rc != ERROR_MORE_DATA && rc != ERROR_SUCCESS) || needed < kMinSeedBytes || needed > kMaxSeedBytes)
    return FALSE;
  std::vector<BYTE> seed(needed);
  // The second call writes needed again, so the minimum is checked once more before it is used as
  // an index.
  if (GetPrinterDataW(printer, name, &type, seed.data(), needed, &needed) != ERROR_SUCCESS || needed < kMinSeedBytes)
    return FALSE;
  for (DWORD i = 0; i < kPrinterKeyChars / 2; ++i) {
    // Adds the bytes at equal distance from both ends and keeps the low eight bits: 0xF0 + 0x25 =
    // 0x115 gives "15".
    unsigned v = (seed[i] + seed[needed - 1 - i]) & 0xFF;
    // Three bytes are two digits and a NUL. The next pair overwrites that NUL, and the last one
    // lands at index 20, the spare element of text.
    std::snprintf(&key->text[2 * i], 3, "%02X", v);
  }
  std::fill(seed.begin(), seed.end(), 0);
  return TRUE;
}

void SetUIAesKeyInfo(HANDLE printer, const CipherSettings &settings) {
  if (settings.keyId != 0 || !printer) return;
  PrinterKeyString existing;
  if (GetPrinterKeyString(printer, settings, &existing)) return;
  BYTE seed[kSeedBytes];
  if (!RandomBytes(seed)) return;
  WCHAR name[] = u"InitDataBackup";
  SetPrinterDataW(printer, name, REG_BINARY, seed, sizeof seed);
  std::memset(seed, 0, sizeof seed);
}

DWORD EncryptPassword(const CipherSettings &settings, HANDLE printer, BYTE *buffer, DWORD bufferSize) {
  if (!buffer || bufferSize == 0) return 0;
  DWORD result = 0;
  switch (settings.mode) {
    case kCipherDes:
      result = DesEncryptPadded(buffer, bufferSize, settings.keyId, settings.modelId);
      break;
    case kCipherAes: {
      auto key = printer_key(printer, settings);
      result = AesEncryptString(buffer, bufferSize, key ? key->c_str() : nullptr, settings.keyId, settings.modelId);
      break;
    }
    default:
      // Any mode other than DES and AES ends here with the text untouched.
      return text_length(buffer, bufferSize);
  }
  return terminate_after(buffer, result, bufferSize);
}

DWORD DecryptPassword(const CipherSettings &settings, HANDLE printer, BYTE *buffer, DWORD cipherLength,
                      DWORD bufferSize) {
  if (!buffer) return 0;
  DWORD result = 0;
  switch (settings.mode) {
    case kCipherDes:
      result = DesDecryptPadded(buffer, cipherLength, bufferSize, settings.keyId, settings.modelId);
      break;
    case kCipherAes: {
      auto key = printer_key(printer, settings);
      result = AesDecryptString(buffer, cipherLength, bufferSize, key ? key->c_str() : nullptr, settings.keyId,
                                settings.modelId);
      break;
    }
    default:
      return text_length(buffer, bufferSize);
  }
  // Unlike terminate_after this also writes at result 0, so a failed call leaves an empty string
  // instead of cipher bytes.
  if (result < bufferSize) buffer[result] = 0;
  return result;
}

DWORD EncryptPasswordAes(const CipherSettings &settings, HANDLE printer, BYTE *buffer, DWORD bufferSize) {
  if (!buffer || bufferSize == 0) return 0;
  if (settings.mode == kCipherAes) return EncryptPassword(settings, printer, buffer, bufferSize);
  if (settings.mode != kCipherDes) return text_length(buffer, bufferSize);
  // DES mode has no AES key of its own, so both directions must name the same fixed record, 1 and
  // 0.
  return terminate_after(buffer, AesEncryptString(buffer, bufferSize, nullptr, 1, 0), bufferSize);
}

DWORD DecryptPasswordAes(const CipherSettings &settings, HANDLE printer, BYTE *buffer, DWORD cipherLength,
                         DWORD bufferSize) {
  if (!buffer) return 0;
  if (settings.mode == kCipherAes) return DecryptPassword(settings, printer, buffer, cipherLength, bufferSize);
  if (settings.mode != kCipherDes) return text_length(buffer, bufferSize);
  DWORD result = AesDecryptString(buffer, cipherLength, bufferSize, nullptr, 1, 0);
  if (result < bufferSize) buffer[result] = 0;
  return result;
}

DWORD EncryptDeviceKeyRecord(const CipherSettings &settings, HANDLE printer, const BYTE *source, DWORD length,
                             int kind, BYTE *deviceOptionBlock) {
  if (!deviceOptionBlock || (!source && length) || length > kDesCipherBytes) return ERROR_INVALID_PARAMETER;
  // One byte more than the longest source, and zeroed, so even 72 source bytes are NUL-terminated.
  BYTE work[kPasswordBufferBytes] = {};
  if (length) std::memcpy(work, source, length);
  DWORD result = EncryptPassword(settings, printer, work, sizeof work);
  if (result > kDeviceKeyRecordLengthAt - kDeviceKeyRecordAt) result = 0;  // never past the key's field
  // Without a cipher the block keeps its earlier key and length, while the flag below is still
  // written as 0.
  if (result) {
    std::memcpy(deviceOptionBlock + kDeviceKeyRecordAt, work, result);
    WORD stored = static_cast<WORD>(result);
    std::memcpy(deviceOptionBlock + kDeviceKeyRecordLengthAt, &stored, sizeof stored);
  }
  WORD flag = (kind == 2 && result) ? 1 : 0;
  std::memcpy(deviceOptionBlock + kDeviceKeyRecordFlagAt, &flag, sizeof flag);
  std::memset(work, 0, sizeof work);
  return 0;
}
