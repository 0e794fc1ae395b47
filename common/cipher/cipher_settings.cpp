#include "cipher_settings.h"

#include <strings.h>

#include <cstdlib>

#include "model_sections.h"

namespace qv::cipher {

CipherSettings &UiCipherSettings() {
  static CipherSettings settings;
  return settings;
}

void ApplyUiEncryptionPair(CipherSettings &settings, const char *name, const char *value) {
  if (!name || !value) return;
  if (strcasecmp(name, "Encryption") == 0) {
    settings.mode = strcasecmp(value, "AES") == 0 ? kCipherAes : strcasecmp(value, "DES") == 0 ? kCipherDes : kCipherNone;
  } else if (strcasecmp(name, "EncKeyID") == 0) {
    settings.keyId = static_cast<int32_t>(std::atol(value));
  } else if (strcasecmp(name, "ModelID") == 0) {
    settings.modelId = static_cast<int32_t>(std::atol(value));
  }
}

void LoadUiEncryptionSettings(VmdFile *file, CipherSettings &settings) {
  if (!file) return;
  VmdForEachPair(file, "UI_Encryption",
                 [&](const char *name, const char *value) { ApplyUiEncryptionPair(settings, name, value); });
}

}  // namespace qv::cipher
