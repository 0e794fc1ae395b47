/*
 * Moves passwords between UTF-16 text and their enciphered fields in an OEMDEV block. A
 * PasswordField gives the offsets and limits, so one pair of functions serves all four passwords.
 * Storing checks the code page, converts, enciphers in a work buffer and only then touches the
 * block; reading reverses this with the same cipher settings and printer handle. The stored length
 * is the cipher's, not the text's, and 0 means no password.
 */
#include "password_text.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cipher_settings.h"
#include "password_cipher.h"

// In order: the field's offset, its size in bytes, the offset of its length, and the most
// characters taken, one below the size to leave room for a zero.
const PasswordField kSecurePrintPassword{offsetof(OEMDEV, SecurePrintPass), 73, offsetof(OEMDEV, nSecurePrintPassLen), 72};
const PasswordField kExpenseCodePassword{offsetof(OEMDEV, ExpenseCodePass), 73, offsetof(OEMDEV, nExpenseCodePassLen), 72};
const PasswordField kUserPassword{offsetof(OEMDEV, UserPass), 81, offsetof(OEMDEV, nUserPassLen), 80};
const PasswordField kDepartmentPassword{offsetof(OEMDEV, DepartmentPass), 73, offsetof(OEMDEV, nDepartmentPassLen), 72};

namespace {

constexpr UINT kPasswordCodePage = 1252;

BYTE *At(OEMDEV &b, size_t at) { return reinterpret_cast<BYTE *>(&b) + at; }
const BYTE *At(const OEMDEV &b, size_t at) { return reinterpret_cast<const BYTE *>(&b) + at; }

}  // namespace

// The empty text is answered first because the conversion fails on a length of 0.
// WC_NO_BEST_FIT_CHARS stops look-alike replacement: without it U+0101 would quietly become "a"
// and a different password would be stored.
bool FitsPasswordCodePage(const std::u16string &text) {
  if (text.empty()) return true;
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(kPasswordCodePage, WC_NO_BEST_FIT_CHARS, text.data(), int(text.size()), nullptr,
                                    0, nullptr, &usedDefault);
  return n > 0 && !usedDefault;
}

// The whole text is checked before it is cut, so an unsuitable character past the limit also
// refuses it. On any result but Stored the block is unchanged.
PasswordStore StorePasswordText(HANDLE printer, OEMDEV &block, const PasswordField &field, const std::u16string &text) {
  if (!FitsPasswordCodePage(text)) return PasswordStore::OutsideCodePage;
  std::vector<BYTE> buffer(field.size, 0);
  // A 100-character user password keeps its first 80. Code page 1252 uses one byte per character,
  // so these fit the 80 bytes offered.
  const size_t chars = std::min(text.size(), field.maxChars);
  int n = 0;
  if (chars) {
    BOOL usedDefault = FALSE;
    n = WideCharToMultiByte(kPasswordCodePage, WC_NO_BEST_FIT_CHARS, text.data(), int(chars),
                            reinterpret_cast<char *>(buffer.data()), int(field.size) - 1, nullptr, &usedDefault);
    if (n <= 0 || usedDefault) {
      OPENSSL_cleanse(buffer.data(), buffer.size());
      return PasswordStore::OutsideCodePage;
    }
  }
  // Enciphers in place over the full field size. An empty text skips the cipher and goes on with
  // length 0, which clears the stored password.
  const DWORD length = n > 0 ? EncryptPassword(qv::cipher::UiCipherSettings(), printer, buffer.data(), DWORD(buffer.size())) : 0;
  if (n > 0 && (length == 0 || length > field.size)) {
    OPENSSL_cleanse(buffer.data(), buffer.size());
    return PasswordStore::NotEnciphered;
  }
  std::memset(At(block, field.at), 0, field.size);
  if (length) std::memcpy(At(block, field.at), buffer.data(), field.size);
  const SHORT stored = SHORT(length);
  std::memcpy(At(block, field.lengthAt), &stored, sizeof stored);
  OPENSSL_cleanse(buffer.data(), buffer.size());
  return PasswordStore::Stored;
}

std::u16string StoredPasswordText(HANDLE printer, const OEMDEV &block, const PasswordField &field) {
  SHORT length;
  std::memcpy(&length, At(block, field.lengthAt), sizeof length);
  // A length that cannot belong to the field reads as no password.
  if (length <= 0 || size_t(length) > field.size) return u"";
  std::vector<BYTE> buffer(field.size + 1, 0);
  std::memcpy(buffer.data(), At(block, field.at), field.size);
  const DWORD n = DecryptPassword(qv::cipher::UiCipherSettings(), printer, buffer.data(), DWORD(length), DWORD(field.size));
  std::u16string text;
  const size_t bytes = std::min<size_t>(n, field.size);
  // Stops at the first zero, so padding after the text is dropped; the buffer's extra byte ensures
  // there is one.
  const size_t shown = std::min(bytes, std::strlen(reinterpret_cast<const char *>(buffer.data())));
  if (shown) {
    text.resize(shown);
    const int w = MultiByteToWideChar(kPasswordCodePage, 0, reinterpret_cast<const char *>(buffer.data()), int(shown),
                                      text.data(), int(text.size()));
    text.resize(w > 0 ? size_t(w) : 0);
  }
  OPENSSL_cleanse(buffer.data(), buffer.size());
  return text;
}

