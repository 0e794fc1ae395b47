// What the cipher tests stand on: the test keys installed for the test and removed after it, and the
// openssl program as a second opinion on a cipher.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "key_config.h"
#include "qvtest.h"
#include "read_file.h"
#include "test_keys.h"

class CipherTest : public ::testing::Test {
 protected:
  void SetUp() override { qv::cipher::SetKeyConfig(TestKeys()); }
  void TearDown() override { qv::cipher::SetKeyConfig(std::nullopt); }
};

// Deciphers `cipher` with `openssl enc -d` (no padding removed), e.g. "-des-ecb -K ..." or
// "-aes-256-cbc -K ... -iv ...". Empty when openssl fails.
inline std::vector<uint8_t> OpensslDecrypt(const std::string &cipherArgs, const uint8_t *cipher, size_t n) {
  auto in = qvtest::root() / "openssl-in.bin";
  auto out = qvtest::root() / "openssl-out.bin";
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char *>(cipher), static_cast<std::streamsize>(n));
  std::string command = "openssl enc -d -nopad -provider legacy -provider default " + cipherArgs + " -in '" +
                        in.string() + "' -out '" + out.string() + "' 2>&1";
  std::string output;
  if (qvtest::run(command, &output) != 0) {
    ADD_FAILURE() << command << "\n" << output;
    return {};
  }
  return qvtest::read_file<std::vector<uint8_t>>(out);
}
