// The password cipher over the test keys: DES and AES forms checked byte for byte against openssl, the
// refusals that keep a password from coming back shorter than it went in, and the cipher settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cipher_fixture.h"
#include "cipher_primitives.h"
#include "password_cipher.h"
#include "vmdc.h"
#include "read_file.h"

using namespace qv::cipher;

namespace {

// 128 zeroed bytes, more than any size the tests pass on, so text() finds a terminator behind a
// password. On cipher bytes text() stops at the first zero, so ciphers are compared with memcmp
// instead.
struct Buffer {
  BYTE bytes[128] = {};
  explicit Buffer(const std::string &text) { std::memcpy(bytes, text.data(), text.size()); }
  std::string text() const { return reinterpret_cast<const char *>(bytes); }
};

// The text may be at most 64 characters, since the subtraction is unsigned and would wrap to a
// huge count.
std::string PlusPadded(const std::string &text) { return text + std::string(64 - text.size(), '+'); }

// openssl's arguments for the AES key and IV made from 20 bytes of key material.
std::string AesArgs(const uint8_t *material) {
  // The first 10 bytes are hashed into the key and the last 10 into the IV. The key takes all 32
  // bytes of its digest, the IV only the first 16.
  Sha256 key = Sha256Digest(std::span(material, 10));
  Sha256 iv = Sha256Digest(std::span(material + 10, 10));
  return "-aes-256-cbc -K " + ToHex(key.data(), 32) + " -iv " + ToHex(iv.data(), 16);
}

using PasswordCipherTest = CipherTest;

TEST_F(PasswordCipherTest, DesPasswordIsSeventyTwoBytesOpensslReadsAndItComesBack) {
  CipherSettings des{kCipherDes, 2, 2};
  Buffer b("secret1234");
  // A marker right behind the 72 cipher bytes, so that the zero expected there must have been
  // written. This is why callers pass 73, not 72.
  b.bytes[72] = 0x55;
  ASSERT_EQ(EncryptPassword(des, nullptr, b.bytes, 73), 72u);
  EXPECT_EQ(b.bytes[72], 0) << "a NUL follows the cipher";
  // Key record (2, 2) is 0E329232EA6D0D73, taken in the order 1 0 3 2 5 4 7 6.
  auto plain = OpensslDecrypt("-des-ecb -K 320E32926DEA730D", b.bytes, 72);
  ASSERT_EQ(plain.size(), 72u);
  // The plain text is 64 bytes of password filled up with '+', then a block of eight 8s: 64 is
  // already a multiple of 8, so the padding takes a whole block of its own.
  EXPECT_EQ(std::string(plain.begin(), plain.begin() + 64), PlusPadded("secret1234"));
  EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 64, plain.end()), std::vector<uint8_t>(8, 8));
  // The '+' filling is removed as well as the padding, so the length is that of the password, 10,
  // not 64.
  EXPECT_EQ(DecryptPassword(des, nullptr, b.bytes, 72, 73), 10u);
  EXPECT_EQ(b.text(), "secret1234");
  EXPECT_EQ(b.bytes[10], 0);
}

TEST_F(PasswordCipherTest, DesRefusesWhatItCouldNotGiveBack) {
  CipherSettings des{kCipherDes, 1, 0};
  struct Case {
    const char *name;
    std::string text;
    DWORD size;
    DWORD expected;
  };
  // The 65-byte text is given a 128-byte buffer, so only the form can be the reason for refusing
  // it. 71 is one byte below the cipher's size. A 64-byte password leaves no '+' to mark its end
  // and must still come back whole.
  const Case cases[] = {
      {"a '+' would cut the password", "pass+word", 73, 0},
      {"65 bytes do not fit the form", std::string(65, 'x'), 128, 0},
      {"a buffer below 72 bytes", "short", 71, 0},
      {"64 bytes fill the form", std::string(64, 'x'), 73, 72},
      {"the empty password", "", 73, 72},
  };
  for (const Case &c : cases) {
    Buffer b(c.text);
    EXPECT_EQ(EncryptPassword(des, nullptr, b.bytes, c.size), c.expected) << c.name;
    // A refusal returns 0 and must not have touched the text, so there is nothing to decipher.
    if (c.expected == 0) {
      EXPECT_EQ(b.text(), c.text) << c.name << ": the text stays";
      continue;
    }
    EXPECT_EQ(DecryptPassword(des, nullptr, b.bytes, c.expected, c.size), c.text.size()) << c.name;
    EXPECT_EQ(b.text(), c.text) << c.name;
  }
}

TEST_F(PasswordCipherTest, DesDecryptionCutsAtAPlusAndRefusesShortCipher) {
  // A cipher made elsewhere from "ab+cd" padded the same way still comes back cut, as the device reads it.
  Buffer b(PlusPadded("ab+cd"));
  // The plain form is built by hand and enciphered with the bare primitive, because
  // EncryptPassword refuses a password containing '+'.
  std::memset(b.bytes + 64, 8, 8);
  DesKey key = FindDesKey(TestKeys(), 1, 0);
  ASSERT_TRUE(DesEncryptBuffer(key, std::span(b.bytes, 72)));
  CipherSettings des{kCipherDes, 1, 0};
  // The first '+' is at index 2, so two characters are left; the password's own '+' cannot be told
  // from the filling.
  EXPECT_EQ(DecryptPassword(des, nullptr, b.bytes, 72, 73), 2u);
  EXPECT_EQ(b.text(), "ab");
  EXPECT_EQ(b.bytes[40], 0) << "everything from the '+' is cleared";
  Buffer none("x");
  // Three lengths that yield no password: nothing at all, less than one 8-byte block, and 80 bytes
  // against a buffer of 73.
  EXPECT_EQ(DecryptPassword(des, nullptr, none.bytes, 0, 73), 0u);
  EXPECT_EQ(DecryptPassword(des, nullptr, none.bytes, 7, 73), 0u);
  EXPECT_EQ(DecryptPassword(des, nullptr, none.bytes, 80, 73), 0u) << "cipher longer than the buffer";
}

TEST_F(PasswordCipherTest, AesPaddingAndLengthsAsOpensslSeesThem) {
  CipherSettings aes{kCipherAes, 2, 3};
  KeyConfig keys = TestKeys();
  // The material is looked up and permuted before hashing, the same steps the cipher takes, so
  // openssl works with the same key and IV.
  KeyMaterial material = ScrambleKeyMaterial(keys, FindAesKeyMaterial(keys, 2, 3));
  struct Case {
    size_t length;
    DWORD cipher;
    uint8_t pad;
  };
  // At least one padding byte is added, and each holds the number of padding bytes less one. 15
  // characters get a single 0; 16 get a further block of sixteen 15s; an empty password becomes
  // one block of sixteen 15s. The last byte is therefore padding at any length.
  const Case cases[] = {{16, 32, 15}, {15, 16, 0}, {0, 16, 15}, {1, 16, 14}, {31, 32, 0}};
  for (const Case &c : cases) {
    std::string text(c.length, 'p');
    Buffer b(text);
    ASSERT_EQ(EncryptPassword(aes, nullptr, b.bytes, 73), c.cipher) << c.length;
    auto plain = OpensslDecrypt(AesArgs(material.data()), b.bytes, c.cipher);
    ASSERT_EQ(plain.size(), c.cipher);
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + c.length), text);
    EXPECT_EQ(std::vector<uint8_t>(plain.begin() + c.length, plain.end()),
              std::vector<uint8_t>(c.cipher - c.length, c.pad))
        << c.length;
    EXPECT_EQ(DecryptPassword(aes, nullptr, b.bytes, c.cipher, 73), c.length);
    EXPECT_EQ(b.text(), text);
  }
}

TEST_F(PasswordCipherTest, AesRefusalsLeaveTheTextAndBadPaddingGivesNothing) {
  CipherSettings aes{kCipherAes, 1, 0};
  Buffer small("sixteen-letters!");
  // 16 characters need a second block for padding, 32 bytes in all, so a buffer of 31 is one
  // short. It has to be refused before anything is written.
  EXPECT_EQ(EncryptPassword(aes, nullptr, small.bytes, 31), 0u);
  EXPECT_EQ(small.text(), "sixteen-letters!");
  // A block whose last byte claims more padding than the cipher has.
  KeyConfig keys = TestKeys();
  KeyMaterial material = ScrambleKeyMaterial(keys, FindAesKeyMaterial(keys, 1, 0));
  Buffer bad("0123456789abcde");
  // 15 characters leave index 15 for the padding byte. A value of 16 stands for 17 padding bytes,
  // more than the 16 bytes of the whole cipher.
  bad.bytes[15] = 16;
  Sha256 key = Sha256Digest(std::span(material).first(10));
  Sha256 iv = Sha256Digest(std::span(material).subspan(10, 10));
  // Enciphered with the primitive, since EncryptPassword would add correct padding of its own.
  ASSERT_TRUE(AesCbcEncrypt(key, std::span<const uint8_t, 16>(iv.data(), 16), std::span(bad.bytes, 16)));
  // Bad padding, such as a wrong key would usually leave, gives length 0 and an empty buffer, so
  // no garbage is passed on as a password.
  EXPECT_EQ(DecryptPassword(aes, nullptr, bad.bytes, 16, 73), 0u);
  EXPECT_EQ(bad.text(), "");
}

TEST_F(PasswordCipherTest, AesFormsAlwaysUseAes) {
  Buffer viaDes("card-1234");
  // The settings name DES and key 3, yet the result must equal a direct AES call with key 1 and
  // model 0: the key id set for DES is not used as an AES key id.
  CipherSettings des{kCipherDes, 3, 0};
  DWORD n = EncryptPasswordAes(des, nullptr, viaDes.bytes, 73);
  ASSERT_EQ(n, 16u);
  Buffer direct("card-1234");
  ASSERT_EQ(AesEncryptString(direct.bytes, 73, nullptr, 1, 0), 16u) << "DES mode takes the AES record of key 1";
  EXPECT_EQ(std::memcmp(viaDes.bytes, direct.bytes, 16), 0);
  EXPECT_EQ(DecryptPasswordAes(des, nullptr, viaDes.bytes, n, 73), 9u);
  EXPECT_EQ(viaDes.text(), "card-1234");

  CipherSettings none{kCipherNone, 1, 0};
  Buffer plain("as-is");
  EXPECT_EQ(EncryptPasswordAes(none, nullptr, plain.bytes, 73), 5u);
  EXPECT_EQ(EncryptPassword(none, nullptr, plain.bytes, 73), 5u);
  // Without a cipher the text stays as it is and its own length is returned. The cipher length of
  // 99 is ignored, although it is larger than the buffer.
  EXPECT_EQ(DecryptPassword(none, nullptr, plain.bytes, 99, 73), 5u);
  EXPECT_EQ(plain.text(), "as-is");
}

TEST_F(PasswordCipherTest, KeyIdZeroWithoutPrinterSeedUsesTheDefaultMaterial) {
  CipherSettings aes{kCipherAes, 0, 0};
  Buffer b("default-key");
  ASSERT_EQ(EncryptPassword(aes, nullptr, b.bytes, 73), 16u);
  // The default material goes into the hashes in its written order; unlike a record found by key
  // id, it is not permuted first.
  const char *material = "31415926535897932384";
  auto plain = OpensslDecrypt(AesArgs(reinterpret_cast<const uint8_t *>(material)), b.bytes, 16);
  ASSERT_EQ(plain.size(), 16u);
  EXPECT_EQ(std::string(plain.begin(), plain.begin() + 11), "default-key");
}

TEST(PasswordCipherWithoutKeys, EveryCipherFailsRatherThanGuessAKey) {
  // A plain TEST is used because the fixture would install the test keys. Clearing them again
  // makes the test independent of whatever ran before it.
  SetKeyConfig(std::nullopt);  // a test program has no key file beside it
  for (int32_t mode : {kCipherDes, kCipherAes}) {
    CipherSettings s{mode, 1, 0};
    Buffer b("secret");
    // Failing with 0 and leaving the text lets the caller see that nothing was enciphered.
    EXPECT_EQ(EncryptPassword(s, nullptr, b.bytes, 73), 0u) << mode;
    EXPECT_EQ(b.text(), "secret");
  }
}

TEST_F(PasswordCipherTest, DeviceKeyRecordFillsItsFields) {
  // The filler 0xEE makes visible which bytes the call writes and which it leaves alone.
  std::vector<BYTE> block(kDeviceKeyRecordBlockSize, 0xEE);
  CipherSettings des{kCipherDes, 1, 0};
  const BYTE key[] = "device-key";
  // The result is an error code, so 0 is success here, whereas the password functions return a
  // length and use 0 for failure.
  EXPECT_EQ(EncryptDeviceKeyRecord(des, nullptr, key, 10, 2, block.data()), 0u);
  WORD flag = 0, length = 0;
  // The fields are read by byte offset: the flag at 480, the cipher from 482 to 553 and its length
  // at 556. Copying them out avoids reading a WORD through a byte pointer.
  std::memcpy(&flag, &block[480], 2);
  std::memcpy(&length, &block[556], 2);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(length, 72);
  EXPECT_EQ(block[558], 0xEE) << "nothing past the length";
  BYTE back[73] = {};
  std::memcpy(back, &block[482], 72);
  EXPECT_EQ(DecryptPassword(des, nullptr, back, 72, 73), 10u);
  EXPECT_STREQ(reinterpret_cast<char *>(back), "device-key");

  // The same block is used again, with the flag still 1 from the first call, so the 0 below shows
  // that the flag is written for other kinds too.
  EXPECT_EQ(EncryptDeviceKeyRecord(des, nullptr, key, 10, 1, block.data()), 0u);
  std::memcpy(&flag, &block[480], 2);
  EXPECT_EQ(flag, 0) << "only kind 2 sets the flag";
  std::vector<BYTE> untouched(kDeviceKeyRecordBlockSize, 0xEE);
  // The array is larger than the 73 bytes claimed, so the length alone is what gets refused, and
  // the block must then stay as it was.
  BYTE longKey[80] = {};
  EXPECT_EQ(EncryptDeviceKeyRecord(des, nullptr, longKey, 73, 2, untouched.data()), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(untouched, std::vector<BYTE>(kDeviceKeyRecordBlockSize, 0xEE));
}

TEST(CipherSettingsTest, UiEncryptionSectionSetsModeKeyAndModel) {
  struct Case {
    const char *source;
    CipherSettings expected;
  };
  // Names and cipher words match in any letter case, but the word must match whole: AESX is no
  // cipher. "7x" reads as 7, stopping at the first non-digit. With no entry the key id is 1 and
  // the model id 0, while a written key id of 0 is kept.
  const Case cases[] = {
      {"[UI_Encryption] pairs32\nEncryption AES\nEncKeyID 12\nModelID 3\n", {kCipherAes, 12, 3}},
      {"[UI_Encryption] pairs32\nencryption des\n", {kCipherDes, 1, 0}},
      {"[UI_Encryption] pairs32\nEncryption RC4\nEncKeyID 0\n", {kCipherNone, 0, 0}},
      {"[UI_Encryption] pairs32\nEncryption AESX\nENCKEYID  7x\n", {kCipherNone, 7, 0}},
      {"[DevInfo] pairs32\nEncryption AES\n", {kCipherNone, 1, 0}},  // no section: the defaults
  };
  for (const Case &c : cases) {
    auto bytes = qv::vmdc::CompileFixture(c.source);
    VmdFile *file = VmdOpenMemory(bytes);
    CipherSettings s;
    LoadUiEncryptionSettings(file, s);
    VmdCloseFile(file);
    EXPECT_EQ(s.mode, c.expected.mode) << c.source;
    EXPECT_EQ(s.keyId, c.expected.keyId) << c.source;
    EXPECT_EQ(s.modelId, c.expected.modelId) << c.source;
  }
}

}  // namespace

namespace {

TEST(DemoModelCipher, TheDemoModelsPasswordsRoundTripWithTheDemoKeys) {
  std::vector<char> raw = qvtest::read_file<std::vector<char>>(qvtest::driver_dir() / "QVPDRJ1D.VMD");
  ASSERT_FALSE(raw.empty());
  VmdFile *file = VmdOpenMemory(std::as_bytes(std::span(raw)));
  // The ids start at -1, so the 1 and 0 expected below cannot be left over from the initial
  // values.
  CipherSettings s{kCipherNone, -1, -1};
  LoadUiEncryptionSettings(file, s);
  VmdCloseFile(file);
  EXPECT_EQ(s.mode, kCipherAes);
  EXPECT_EQ(s.keyId, 1);
  EXPECT_EQ(s.modelId, 0);

  // The loader wants a Windows path, so the host path is put behind Z:, the drive that shows the
  // host's root, and its slashes are turned: /a/b becomes Z:\a\b. Widening character by character
  // is right for ASCII paths only.
  KeyConfigResult keys = LoadKeyConfigFile(u"Z:" + [] {
    std::string p = (qvtest::driver_dir() / "QVPDRJ1K.KEY").string();
    std::u16string w(p.begin(), p.end());
    for (auto &c : w)
      if (c == u'/') c = u'\\';
    return w;
  }());
  ASSERT_TRUE(keys.config) << keys.error;
  SetKeyConfig(std::move(keys.config));
  Buffer b("demo password");
  DWORD n = EncryptPassword(s, nullptr, b.bytes, 73);
  // 13 characters and three padding bytes fill one 16-byte block.
  ASSERT_EQ(n, 16u);
  EXPECT_NE(b.text().substr(0, 4), "demo");
  EXPECT_EQ(DecryptPassword(s, nullptr, b.bytes, n, 73), 13u);
  EXPECT_EQ(b.text(), "demo password");
  // The keys are shared by the whole program, and no fixture removes them here, so later tests
  // would otherwise run with the demo keys.
  SetKeyConfig(std::nullopt);
}

}  // namespace
