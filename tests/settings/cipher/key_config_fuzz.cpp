// The key file parser over arbitrary bytes: it accepts or refuses, never reads past the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "key_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  auto result = qv::cipher::ParseKeyConfig(std::string_view(reinterpret_cast<const char *>(data), size));
  if (result.config) {
    qv::cipher::FindDesKey(*result.config, 1, 0);
    qv::cipher::ScrambleKeyMaterial(*result.config, qv::cipher::FindAesKeyMaterial(*result.config, 2, 1));
    qv::cipher::FindGeneration(result.config->aesGenerations, "G");
  }
  return 0;
}
