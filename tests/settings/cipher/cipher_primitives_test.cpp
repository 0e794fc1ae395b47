// Known-answer tests of the primitives as the cipher uses them: DES-ECB (FIPS 81 and the classic worked
// example), AES-256-CBC (NIST SP 800-38A F.2.5/F.2.6) and SHA-256 (FIPS 180-4 examples).
#include <gtest/gtest.h>

#include <string>

#include "cipher_primitives.h"
#include "test_keys.h"

using namespace qv::cipher;

namespace {

// One known answer, all in hexadecimal: an 8-byte key and a plain text whose length is a multiple
// of 8 bytes.
struct DesCase {
  const char *key, *plain, *cipher;
};

// Both directions work in place on the same buffer, so deciphering starts from the cipher just
// checked and must restore the plain text.
TEST(CipherPrimitives, DesEcbKnownAnswers) {
  const DesCase cases[] = {
      {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},  // FIPS 81 ECB: "Now is t"
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
      // Two blocks: ECB enciphers each alone, so equal blocks give equal cipher.
      {"0123456789ABCDEF", "4E6F7720697320744E6F772069732074", "3FA40E8A984D48153FA40E8A984D4815"},
  };
  for (const DesCase &c : cases) {
    auto key = FromHex(c.key);
    auto data = FromHex(c.plain);
    // The primitive takes a span of exactly 8 bytes, so the key's length is fixed by the type. A
    // failed encryption stops the test, as the steps after it would compare meaningless data.
    ASSERT_TRUE(DesEncryptBuffer(std::span<const uint8_t, 8>(key.data(), 8), data)) << c.key;
    EXPECT_EQ(ToHex(data.data(), data.size()), c.cipher) << c.key;
    ASSERT_TRUE(DesDecryptBuffer(std::span<const uint8_t, 8>(key.data(), 8), data));
    EXPECT_EQ(ToHex(data.data(), data.size()), c.plain);
  }
}

TEST(CipherPrimitives, DesRefusesPartialBlocks) {
  auto key = FromHex("0123456789ABCDEF");
  // 12 bytes are one and a half blocks. The refusal has to come before the first block is
  // enciphered, or the buffer would be left half changed.
  std::vector<uint8_t> data(12, 0x41);
  EXPECT_FALSE(DesEncryptBuffer(std::span<const uint8_t, 8>(key.data(), 8), data));
  EXPECT_EQ(data, std::vector<uint8_t>(12, 0x41));
}

TEST(CipherPrimitives, Aes256CbcKnownAnswer) {
  auto key = FromHex("603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4");
  auto iv = FromHex("000102030405060708090A0B0C0D0E0F");
  const std::string plain =
      "6BC1BEE22E409F96E93D7E117393172AAE2D8A571E03AC9C9EB76FAC45AF8E51"
      "30C81C46A35CE411E5FBC1191A0A52EFF69F2445DF4F9B17AD2B417BE66C3710";
  const std::string cipher =
      "F58C4C04D6E5F1BA779EABFB5F7BFBD69CFC4E967EDB808D679F777BC6702C7D"
      "39F23369A9D9BACFA530E26304231461B2EB05E2C39BE9FCDA6C19078C6A9D1B";
  // 64 bytes, four blocks of 16, go in and 64 come out: this primitive adds no padding, so padding
  // is up to its caller.
  auto data = FromHex(plain);
  std::span<const uint8_t, 32> k(key.data(), 32);
  std::span<const uint8_t, 16> v(iv.data(), 16);
  ASSERT_TRUE(AesCbcEncrypt(k, v, data));
  EXPECT_EQ(ToHex(data.data(), data.size()), cipher);
  ASSERT_TRUE(AesCbcDecrypt(k, v, data));
  EXPECT_EQ(ToHex(data.data(), data.size()), plain);
  // 20 bytes are one block and 4 bytes over, which is refused rather than padded.
  std::vector<uint8_t> partial(20);
  EXPECT_FALSE(AesCbcEncrypt(k, v, partial));
}

TEST(CipherPrimitives, Sha256KnownAnswers) {
  // The lengths are 0, 3 and 56 bytes. At 56 the padding and the 8-byte length no longer fit into
  // the first 64-byte block, so the digest needs a second one.
  const std::pair<std::string, std::string> cases[] = {
      {"", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
      {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
  };
  for (const auto &[text, digest] : cases) {
    Sha256 d = Sha256Digest(std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()));
    EXPECT_EQ(ToHex(d.data(), d.size()), digest) << text;
  }
}

TEST(CipherPrimitives, RandomBytesDiffer) {
  // Both arrays start as zeros, so a generator that reported success without writing would leave
  // them equal and fail here. Two real draws of 32 bytes practically never match.
  std::array<uint8_t, 32> a{}, b{};
  ASSERT_TRUE(RandomBytes(a));
  ASSERT_TRUE(RandomBytes(b));
  EXPECT_NE(a, b);
}

}  // namespace
