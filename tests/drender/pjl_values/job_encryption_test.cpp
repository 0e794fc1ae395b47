// The device cipher of job values: which key record a device gets, and what the printer receives,
// deciphered back through openssl with the test keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cipher_fixture.h"
#include "cipher_primitives.h"
#include "job_encryption.h"
#include "job_environment_services.h"
#include "password_cipher.h"
#include "vmdc.h"
#include "read_file.h"

using namespace qv::cipher;

namespace {

// Encrypts job values for a device and checks both the key record picked and the bytes produced.
// The path under test runs from the choice in the device option block to a machine name, from
// there through the model's machine table to a generation, and from the generation to a key id and
// model id. The fixture builds those linked tables; the tests vary the choice, the cipher switch
// and the key source. The cipher defaults and password settings are shared by the whole process,
// so they are reset before use, and the tests without the fixture must do that themselves.
OptionItem Value(const char *key) {
  OptionItem item{};
  item.head.dwSize = sizeof item;
  // Copying one byte less than the field leaves the last zero of the cleared item in place, so a
  // long name is cut but still terminated.
  std::strncpy(item.head.szKey, key, sizeof item.head.szKey - 1);
  return item;
}

// A model with a device-option list whose second option is "OpMachine", and a machine table.
class JobEncryptionTest : public CipherTest {
 protected:
  void SetUp() override {
    CipherTest::SetUp();
    // Both calls return references to shared settings that other tests change; without the reset a
    // result would depend on the order of the tests.
    PjlEncryptionDefaults() = {};
    PasswordCipherSettings() = {kCipherDes, 1, 0};
    // The position in this list is the choice number: 0 is MachineY, 1 GenB, 2 Nameless. The empty
    // item ends the list.
    machines_ = {Value("MachineY"), Value("GenB"), Value("Nameless"), Value("")};
    other_ = {Value("Tray2"), Value("")};
    options_.resize(3);
    std::strcpy(options_[0].szKey, "PaperDeck");
    options_[0].pValues = other_.data();
    // Written in lower case on purpose: the option has to be found whatever the case of its name.
    std::strcpy(options_[1].szKey, "opmachine");
    options_[1].pValues = machines_.data();
    pairs_ = {{"Colour", "Yes"}, {"EncryptionKey", "GenA"}, {}};
    // Rows point into pairs_, and the model and options point into the other vectors. A test may
    // overwrite an element in place, but growing or refilling a vector would leave these pointers
    // dangling.
    table_ = {{"MachineY", 3, pairs_.data()}, {"", 1, nullptr}};
    model_ = {};
    model_.pMachineInfo = table_.data();
    model_.nMachineInfoCount = static_cast<LONG>(table_.size());
    block_.assign(kDeviceOptionBlockSize, 0);
  }
  // The option sits at index 1, and choices are four bytes each, hence the offset of 4.
  void Choose(LONG machine) { std::memcpy(&block_[kDeviceOptionChoicesAt + 4], &machine, 4); }

  std::vector<OptionItem> machines_, other_;
  std::vector<DeviceOptionFeature> options_;
  std::vector<MachineInfoPair> pairs_;
  std::vector<MachineInfoEntry> table_;
  ModelInfo model_;
  std::vector<BYTE> block_;
};

TEST_F(JobEncryptionTest, KeyRecordFollowsTheDevicesGeneration) {
  struct Case {
    const char *name;
    LONG choice;
    bool withList;
    LONG aesKey, aesModel, desKey, desModel;
  };
  const Case cases[] = {
      {"the machine's EncryptionKey pair names the generation", 0, true, 2, 3, 1, 0},
      {"a machine without a table row is its own generation", 1, true, 1, 0, 1, 0},
      {"a generation the key file does not know keeps the defaults", 2, true, 1, 0, 1, 0},
      {"a choice past the option's values keeps the defaults", 7, true, 1, 0, 1, 0},
      {"no option list keeps the defaults", 0, false, 1, 0, 1, 0},
  };
  for (const Case &c : cases) {
    Choose(c.choice);
    // Starting from -1 shows that the defaults are really written when no record is found, and not
    // merely left as they were.
    LONG key = -1, modelId = -1;
    ChooseAesKeyRecord(block_.data(), c.withList ? options_.data() : nullptr, &model_, &key, &modelId);
    EXPECT_EQ(key, c.aesKey) << c.name;
    EXPECT_EQ(modelId, c.aesModel) << c.name;
    ChooseDesKeyRecord(block_.data(), c.withList ? options_.data() : nullptr, &model_, &key, &modelId);
    EXPECT_EQ(key, c.desKey) << c.name;
    EXPECT_EQ(modelId, c.desModel) << c.name;
  }
  // The DES table knows "GenD": a machine of that name picks record 3.
  machines_[1] = Value("GenD");
  Choose(1);
  LONG key = 0, modelId = -1;
  ChooseDesKeyRecord(block_.data(), options_.data(), &model_, &key, &modelId);
  EXPECT_EQ(key, 3);
}

// The fixture's model has byMachineEncryption at 0. The return value is then the plain length, 4,
// where 0 would mean that nothing usable was produced.
TEST_F(JobEncryptionTest, WithoutDeviceCipherTheValueStaysPlain) {
  char value[32] = "1234";
  EXPECT_EQ(EncryptPjlValue(nullptr, TRUE, block_.data(), &model_, options_.data(), value, sizeof value), 4u);
  EXPECT_STREQ(value, "1234");
}

TEST_F(JobEncryptionTest, AesValueDeciphersWithTheChosenRecordThroughOpenssl) {
  model_.byMachineEncryption = 1;
  Choose(0);  // GenA: record (2, 3)
  char value[64] = "job-pin-4711";
  DWORD n = EncryptPjlValue(nullptr, TRUE, block_.data(), &model_, options_.data(), value, sizeof value);
  ASSERT_EQ(n, 16u);
  KeyConfig keys = TestKeys();
  // The key is derived here independently of the code under test: the SHA-256 of the first ten
  // material bytes is the AES key, and the first 16 bytes of the SHA-256 of the next ten are the
  // IV.
  KeyMaterial material = ScrambleKeyMaterial(keys, FindAesKeyMaterial(keys, 2, 3));
  Sha256 key = Sha256Digest(std::span(material).first(10));
  Sha256 iv = Sha256Digest(std::span(material).subspan(10, 10));
  auto plain = OpensslDecrypt("-aes-256-cbc -K " + ToHex(key.data(), 32) + " -iv " + ToHex(iv.data(), 16),
                              reinterpret_cast<uint8_t *>(value), n);
  // The 12 characters are filled up to one block of 16. The padding is part of what comes back,
  // and its bytes hold the count less one.
  ASSERT_EQ(plain.size(), 16u);
  EXPECT_EQ(std::string(plain.begin(), plain.begin() + 12), "job-pin-4711");
  EXPECT_EQ(plain[15], 3) << "four padding bytes of value 3";

  char small[17] = "sixteen-chars!!!";  // a whole block of padding more than the room
  // Sixteen characters already fill a block, so the padded value needs 32 bytes and the room is
  // 17. The answer is 0, not a cut cipher text.
  EXPECT_EQ(EncryptPjlValue(nullptr, TRUE, block_.data(), &model_, options_.data(), small, sizeof small), 0u);
}

TEST_F(JobEncryptionTest, DesValueNeedsSeventyTwoBytesOfRoom) {
  model_.byMachineEncryption = 2;
  machines_[1] = Value("GenD");
  Choose(1);
  char narrow[71] = "secret";
  EXPECT_EQ(EncryptPjlValue(nullptr, TRUE, block_.data(), &model_, options_.data(), narrow, sizeof narrow), 0u);
  char value[80] = "secret";
  ASSERT_EQ(EncryptPjlValue(nullptr, TRUE, block_.data(), &model_, options_.data(), value, sizeof value), 72u);
  EXPECT_EQ(value[72], 0);
  // Cipher text can contain zero bytes, so the length is passed on from the call and never
  // measured as a string.
  auto plain = OpensslDecrypt("-des-ecb -K DCFE98BA54761032", reinterpret_cast<uint8_t *>(value), 72);
  ASSERT_EQ(plain.size(), 72u);
  // The text is filled with '+' to 64 characters, 6 + 58 here. The remaining eight of the 72 bytes
  // are not compared.
  EXPECT_EQ(std::string(plain.begin(), plain.begin() + 64), "secret" + std::string(58, '+'));
}

TEST_F(JobEncryptionTest, TheDevicesOwnKeyReplacesTheTableRecord) {
  model_.byMachineEncryption = 1;
  model_.EncryptionKey = 1;
  const char deviceKey[] = "0123456789ABCDEFGHIJ";
  // Stores the device's key in the option block, where the encryption call below finds it. This
  // uses the password cipher settings made in SetUp, so both steps must see the same settings.
  ASSERT_EQ(EncryptDeviceKeyRecord(PasswordCipherSettings(), nullptr, reinterpret_cast<const BYTE *>(deviceKey), 20,
                                   2, block_.data()),
            0u);
  char value[64] = "with-device-key";
  DWORD n = EncryptPjlValue(nullptr, TRUE, block_.data(), &model_, options_.data(), value, sizeof value);
  ASSERT_EQ(n, 16u);
  // Deciphering with the key given directly, and not by record ids, proves which key was used. The
  // 15 returned is the text length without its one padding byte.
  EXPECT_EQ(AesDecryptString(reinterpret_cast<BYTE *>(value), n, sizeof value, deviceKey, 0, 0), 15u);
  EXPECT_STREQ(value, "with-device-key");

  // Without the model's switch the stored key is not used: the machine's record (2, 3) is.
  model_.EncryptionKey = 0;
  char plainKey[64] = "with-table-key";
  n = EncryptPjlValue(nullptr, TRUE, block_.data(), &model_, options_.data(), plainKey, sizeof plainKey);
  ASSERT_EQ(n, 16u);
  // No choice was set, so the zeroed block selects machine 0, MachineY, whose generation GenA
  // leads to record (2, 3). A null key makes the call use these ids.
  EXPECT_EQ(AesDecryptString(reinterpret_cast<BYTE *>(plainKey), n, sizeof plainKey, nullptr, 2, 3), 14u);
}

TEST_F(JobEncryptionTest, CommandFileItemsSetTheDefaults) {
  PjlEncryptionItem onlyModel[] = {{"ModelID", "4"}, {"Mode", "0"}};
  ReadPjlEncryptionSettings(onlyModel, 2);
  EXPECT_EQ(PjlEncryptionDefaults().keyId, 1);
  EXPECT_EQ(PjlEncryptionDefaults().modelId, 4);
  // Names match in any case, a leading blank in the number is skipped and a minus sign is
  // accepted.
  PjlEncryptionItem both[] = {{"enckeyid", " 12"}, {"MODELID", "-3"}};
  ReadPjlEncryptionSettings(both, 2);
  EXPECT_EQ(PjlEncryptionDefaults().keyId, 12);
  EXPECT_EQ(PjlEncryptionDefaults().modelId, -3);
  PjlEncryptionItem unterminated{};
  std::memset(unterminated.szName, 'E', sizeof unterminated.szName);
  std::memset(unterminated.szValue, '9', sizeof unterminated.szValue);
  // Neither field contains a terminator, so a reader that looked for one would run past the item.
  // The 12 set by the previous call must still be there.
  ReadPjlEncryptionSettings(&unterminated, 1);  // read within its fields, changes nothing
  EXPECT_EQ(PjlEncryptionDefaults().keyId, 12);
}

TEST_F(JobEncryptionTest, PasswordCipherSettingsComeFromTheModel) {
  auto bytes = qv::vmdc::CompileFixture("[UI_Encryption] pairs32\nEncryption Blowfish\nEncKeyID 9\n");
  VmdFile *file = VmdOpenMemory(bytes);
  ReadEncryptionSettings(file);
  VmdCloseFile(file);
  // SetUp chose DES with key id 1, so both values have to change. The key id is taken over even
  // though the cipher word is not a known one.
  EXPECT_EQ(PasswordCipherSettings().mode, kCipherNone) << "another word turns the password cipher off";
  EXPECT_EQ(PasswordCipherSettings().keyId, 9);
}

}  // namespace

namespace {

TEST(PjlEncryptionSection, TheCommandFileSetsTheDeviceDefaults) {
  struct Case {
    const char *source;
    LONG keyId, modelId;
  };
  const Case cases[] = {
      {"[PJL_Encryption] params\nMode 0\nEncKeyID 7\nModelID 2\n", 7, 2},
      {"[PJL_Encryption] params\nModelID 5\n", 1, 5},  // only the model id: key id 1 stays
      {"[Other] params\nEncKeyID 9\n", 1, 0},
  };
  for (const Case &c : cases) {
    // Each case starts from the built-in defaults; otherwise the 7 and 2 of the first would still
    // be there in the cases that set less.
    PjlEncryptionDefaults() = {};
    auto bytes = qv::vmdc::CompileFixture(c.source, qv::vmdc::FileKind::Command);
    VmdFile *file = VmdOpenMemory(bytes);
    ReadPjlEncryptionSection(file);
    VmdCloseFile(file);
    EXPECT_EQ(PjlEncryptionDefaults().keyId, c.keyId) << c.source;
    EXPECT_EQ(PjlEncryptionDefaults().modelId, c.modelId) << c.source;
  }
  // The demo model's command file.
  std::vector<char> raw = qvtest::read_file<std::vector<char>>(qvtest::driver_dir() / "QVPDRJ1M.VMD");
  // Values no case expects, so the 1 and 0 checked below must have been written by the read.
  PjlEncryptionDefaults() = {-1, -1};
  VmdFile *file = VmdOpenMemory(std::as_bytes(std::span(raw)));
  ReadPjlEncryptionSection(file);
  VmdCloseFile(file);
  EXPECT_EQ(PjlEncryptionDefaults().keyId, 1);
  EXPECT_EQ(PjlEncryptionDefaults().modelId, 0);
  // Puts the shared defaults back for tests that run later in the same process.
  PjlEncryptionDefaults() = {};
}

}  // namespace

namespace {

TEST(PjlValueServices, EveryServiceIsFilledAndNoModelMeansNoCipher) {
  qv::render::PjlServices services;
  FillPjlValueServices(services);
  EXPECT_TRUE(services.wide_to_pjl_text && services.get_user_name_text && services.decrypt_password &&
              services.decrypt_password_aes && services.encrypt_pjl_value && services.format_number_list_text);
  char value[80] = "secret";
  // A missing model is not the same as a model without a cipher: the latter sends the value plain
  // and returns its length, while here the result is 0 and the value is held back.
  EXPECT_EQ(services.encrypt_pjl_value(nullptr, 1, nullptr, nullptr, value, sizeof value), 0)
      << "without the model's cipher a value meant for it is not sent";
  char pages[16] = {};
  // A null entry list with a count of 0 is valid input and leaves the chapter pages where they
  // are.
  services.format_number_list_text(nullptr, 0, u"2-3", pages, sizeof pages);
  EXPECT_STREQ(pages, "2,3");
}

}  // namespace
