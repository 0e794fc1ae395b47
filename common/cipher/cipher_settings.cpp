/*
 * Fills a CipherSettings from the name/value pairs of one section; a pair changes at most one
 * field, so fields the section does not name keep the value they had.
 */
#include "cipher_settings.h"

#include <strings.h>

#include <cstdint>
#include <cstdlib>

#include "model_sections.h"

namespace qv::cipher {

int32_t ParseDecimal(const char *text) {
  long v = std::strtol(text, nullptr, 10);  // leading blanks and a sign; stops at the first non-digit
  // Clamping matters where long has 64 bits: 3000000000 becomes 2147483647 instead of wrapping to
  // a negative id.
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

CipherSettings &UiCipherSettings() {
  static CipherSettings settings;
  return settings;
}

void ApplyUiEncryptionPair(CipherSettings &settings, const char *name, const char *value) {
  if (!name || !value) return;
  if (strcasecmp(name, "Encryption") == 0) {
    // A word other than AES or DES sets mode none rather than keeping the earlier mode.
    settings.mode = strcasecmp(value, "AES") == 0 ? kCipherAes : strcasecmp(value, "DES") == 0 ? kCipherDes : kCipherNone;
  } else if (strcasecmp(name, "EncKeyID") == 0) {
    settings.keyId = ParseDecimal(value);
  } else if (strcasecmp(name, "ModelID") == 0) {
    settings.modelId = ParseDecimal(value);
  }
}

void LoadUiEncryptionSettings(VmdFile *file, CipherSettings &settings) {
  if (!file) return;
  VmdForEachPair(file, "UI_Encryption",
                 [&](const char *name, const char *value) { ApplyUiEncryptionPair(settings, name, value); });
}

}  // namespace qv::cipher
