// Which cipher protects the passwords a library stores: the model description's section "UI_Encryption"
// names DES or AES and the key record. One set per loaded library, filled when it reads the model.
#pragma once

#include <windows.h>

#include <cstdint>

#include "vmd_file.h"

namespace qv::cipher {

enum CipherMode : int32_t { kCipherNone = 0, kCipherDes = 1, kCipherAes = 2 };

struct CipherSettings {
  int32_t mode = kCipherNone;
  int32_t keyId = 1;  // 0: the printer's own key, built from its seed
  int32_t modelId = 0;
};

// The settings library's set.
CipherSettings &UiCipherSettings();

// One name/value pair of "UI_Encryption" ("Encryption" AES/DES, "EncKeyID", "ModelID"); names and the
// words AES and DES compare without regard to case, numbers read by ParseDecimal.
void ApplyUiEncryptionPair(CipherSettings &settings, const char *name, const char *value);
// A decimal number as the C run-time reads it (no number: 0), held to 32 bits.
int32_t ParseDecimal(const char *text);
// Reads the section into `settings`; a missing section leaves them as they are.
void LoadUiEncryptionSettings(VmdFile *file, CipherSettings &settings);

}  // namespace qv::cipher
