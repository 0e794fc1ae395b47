// The middle server's answers as the store keeps them (an InterimUIRecord), each value enciphered with the UI
// cipher the test set.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "auth_store.h"
#include "cipher_settings.h"
#include "password_cipher.h"

namespace simdev {

// Enciphers `text` into the field as the store keeps it; its cipher length.
inline SHORT Encipher(BYTE *field, size_t size, const std::string &text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), text.size());
  const DWORD n = EncryptPasswordAes(qv::cipher::UiCipherSettings(), nullptr, field, static_cast<DWORD>(size));
  EXPECT_GT(n, 0u);
  return static_cast<SHORT>(n);
}

inline void PutShort(BYTE *at, SHORT v) { std::memcpy(at, &v, sizeof v); }

// An InterimUIRecord with one answer per (key, kind, value); a kind-4 value is "form|y|m|d|h|min|zh|zm".
struct Answer {
  const char *key;
  BYTE kind;
  std::string value;
};
inline std::vector<BYTE> InterimRecord(const char *name, const char *closing, const std::vector<Answer> &answers,
                                int16_t count = -1) {
  std::vector<BYTE> r(qv::auth::kInterimRecordSize);
  std::memcpy(&r[4], name, std::strlen(name));
  std::memcpy(&r[4440], closing, std::strlen(closing));
  PutShort(&r[36], count >= 0 ? count : static_cast<int16_t>(answers.size()));
  for (size_t i = 0; i < answers.size() && i < 10; ++i) {
    BYTE *a = &r[40 + 440 * i];
    const Answer &x = answers[i];
    std::memcpy(a, x.key, std::strlen(x.key));
    a[32] = x.kind;
    switch (x.kind) {
      case 1: case 5: case 9: case 10: PutShort(a + 438, Encipher(a + 36, 401, x.value)); break;
      case 2: case 3: PutShort(a + 54, Encipher(a + 36, 17, x.value)); break;
      case 6: PutShort(a + 70, Encipher(a + 36, 33, x.value)); break;
      case 4: {
        std::vector<std::string> parts;
        std::stringstream in(x.value);
        for (std::string p; std::getline(in, p, '|');) parts.push_back(p);
        parts.resize(8);
        a[36] = static_cast<BYTE>(std::atoi(parts[0].c_str()));
        const size_t at[7] = {37, 56, 76, 96, 116, 136, 156}, len[7] = {54, 74, 94, 114, 134, 154, 174};
        for (int f = 0; f < 7; ++f)
          if (!parts[f + 1].empty()) PutShort(a + len[f], Encipher(a + at[f], 17, parts[f + 1]));
        break;
      }
      default: std::memcpy(a + 36, x.value.data(), x.value.size()); break;
    }
  }
  return r;
}

// Leaves the store's answers as a test wants them: both places emptied, then the first `bytes` bytes of
// `record` (none for 0) under `name` ("InterimUI", which a print copies over, or "InterimUITmp").
inline void StoreInterimAnswers(const qv::auth::StorePlace &place, const char16_t *name,
                                const std::vector<BYTE> &record, size_t bytes) {
  ASSERT_TRUE(qv::auth::DeleteInterimUI(place));
  ASSERT_TRUE(qv::auth::DeleteInterimUITmp(place));
  if (!bytes) return;
  HKEY middle = qv::auth::OpenMiddleServerKey(place);
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ(RegSetValueExW(middle, name, 0, REG_BINARY, record.data(), static_cast<DWORD>(bytes)), ERROR_SUCCESS);
  RegCloseKey(middle);
}

}  // namespace simdev
