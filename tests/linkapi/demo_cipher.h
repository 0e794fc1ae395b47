// The demo model's key file and the AES cipher of its table record, as the settings library uses them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cipher_settings.h"
#include "key_config.h"

namespace simdev {

inline void UseDemoCipher() {
  std::ifstream in(std::filesystem::path(QV_SOURCE_DIR) / "models/RXT410/QVPDRJ1K.KEY", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto loaded = qv::cipher::ParseKeyConfig(text.str());
  ASSERT_TRUE(loaded.config) << loaded.error;
  qv::cipher::SetKeyConfig(loaded.config);
  qv::cipher::UiCipherSettings() = qv::cipher::CipherSettings{qv::cipher::kCipherAes, 1, 0};
}

}  // namespace simdev
