// The password cipher: passwords and similar values a driver stores or sends are kept enciphered with DES
// (the text padded with '+' to 64 bytes, then a PKCS #5 block: 72 bytes) or AES-256-CBC (key and IV from
// SHA-256 of the key material). Cipher text is raw binary written over the text in the caller's buffer.
//
// The '+' padding cannot tell a '+' of the text from padding, and the form holds 64 bytes: DES therefore
// refuses a text with '+' or longer than 64 bytes (result 0) instead of giving back less than it took.
#pragma once

#include <windows.h>

#include <array>

#include "cipher_settings.h"

inline constexpr DWORD kDesCipherBytes = 72;
inline constexpr DWORD kDesTextBytes = 64;
inline constexpr DWORD kPasswordBufferBytes = 73;
inline constexpr DWORD kPrinterKeyChars = 20;

// The printer's own AES key material: 20 upper-case hexadecimal characters, built from its seed.
struct PrinterKeyString {
  std::array<char, kPrinterKeyChars + 1> text{};
  const char *c_str() const { return text.data(); }
};

// DES with the table key of (key id, model id). 72, or 0 when the buffer is below 72 bytes, the text cannot
// be held without loss or there is no key configuration. Bytes 64..71 of the buffer are overwritten.
DWORD DesEncryptPadded(BYTE *buffer, DWORD bufferSize, LONG keyId, LONG modelId);
// The text length, 0 for a cipher length that is not whole blocks or does not fit the buffer.
DWORD DesDecryptPadded(BYTE *buffer, DWORD cipherLength, DWORD bufferSize, LONG keyId, LONG modelId);

// AES: key id 0 takes `keyString` (its first 20 characters, zero bytes after a shorter one) as the key material, or the configured default material
// when it is null; any other key id the scrambled table material. The cipher length, 0 when the buffer is
// too small (the text stays) or there is no key configuration.
DWORD AesEncryptString(BYTE *buffer, DWORD bufferSize, const char *keyString, LONG keyId, LONG modelId);
DWORD AesDecryptString(BYTE *buffer, DWORD cipherLength, DWORD bufferSize, const char *keyString, LONG keyId,
                       LONG modelId);

// The printer's key from its printer data "InitDataBackup" (at least 42 bytes); FALSE with key id not 0 or
// without a usable seed. Read from each printer's own data on every call.
BOOL GetPrinterKeyString(HANDLE printer, const qv::cipher::CipherSettings &settings, PrinterKeyString *key);
// With key id 0, gives the printer a fresh 64-byte seed from the CSPRNG unless it already has a usable one
// (a new seed would make the passwords stored under the old one unreadable).
void SetUIAesKeyInfo(HANDLE printer, const qv::cipher::CipherSettings &settings);

// The model's cipher over a NUL-terminated text: the cipher length (0 for no buffer or one too small); mode
// none the text length, text unchanged. A NUL follows the cipher when the buffer has room for it.
DWORD EncryptPassword(const qv::cipher::CipherSettings &settings, HANDLE printer, BYTE *buffer, DWORD bufferSize);
// Deciphers in place: the text length, NUL-terminated when shorter than the buffer. Mode none: the length of
// the buffer's string.
DWORD DecryptPassword(const qv::cipher::CipherSettings &settings, HANDLE printer, BYTE *buffer, DWORD cipherLength,
                      DWORD bufferSize);
// Always AES: the model's key in AES mode, the table record of key id 1, model id 0 in DES mode.
DWORD EncryptPasswordAes(const qv::cipher::CipherSettings &settings, HANDLE printer, BYTE *buffer, DWORD bufferSize);
DWORD DecryptPasswordAes(const qv::cipher::CipherSettings &settings, HANDLE printer, BYTE *buffer,
                         DWORD cipherLength, DWORD bufferSize);

// Fields of the device-option block the device's key is stored in.
inline constexpr DWORD kDeviceKeyRecordFlagAt = 480;
inline constexpr DWORD kDeviceKeyRecordAt = 482;
inline constexpr DWORD kDeviceKeyRecordLengthAt = 556;
inline constexpr DWORD kDeviceKeyRecordBlockSize = 972;
// Enciphers `length` (at most 72) source bytes with EncryptPassword into the block: cipher at 482, its
// length (16-bit) at 556, and at 480 the flag 1 when `kind` is 2 and a cipher came out. 0; a source over
// 72 bytes is refused (ERROR_INVALID_PARAMETER) with the block untouched.
DWORD EncryptDeviceKeyRecord(const qv::cipher::CipherSettings &settings, HANDLE printer, const BYTE *source,
                             DWORD length, int kind, BYTE *deviceOptionBlock);
