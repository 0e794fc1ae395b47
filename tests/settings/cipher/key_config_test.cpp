// The key file: what it accepts, what it refuses (the whole file, naming the line), and the table lookups.
#include <gtest/gtest.h>

#include <fstream>

#include "key_config.h"
#include "qvtest.h"
#include "read_file.h"
#include "test_keys.h"

using namespace qv::cipher;

namespace {

const char kOrder[] = "permutation 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19\ndes-order 0 1 2 3 4 5 6 7\n";

TEST(KeyConfig, ReadsEveryRecordKind) {
  // Records keep their own vectors and their order, which matters because a lookup with model id 0
  // takes the first record of a key.
  KeyConfig c = TestKeys();
  ASSERT_EQ(c.des.size(), 4u);
  EXPECT_EQ(c.des[1].keyId, 2);
  EXPECT_EQ(c.des[1].modelId, 1);
  EXPECT_EQ(ToHex(c.des[1].key.data(), 8), "133457799BBCDFF1");
  ASSERT_EQ(c.aes.size(), 3u);
  EXPECT_EQ(ToHex(c.aes[2].material.data(), 20), "C0782B45F52A6B11DD665010A88DCBAD6296DE12");
  ASSERT_TRUE(c.hasDefaultMaterial);
  // The default material is 20 characters used as they stand, not hexadecimal: each character is
  // one byte.
  EXPECT_EQ(std::string(c.defaultMaterial.begin(), c.defaultMaterial.end()), "31415926535897932384");
  EXPECT_EQ(c.permutation[0], 5);
  EXPECT_EQ(c.desOrder[0], 1);
  ASSERT_EQ(c.aesGenerations.size(), 2u);
  EXPECT_EQ(c.aesGenerations[0].name, "GenA");
  ASSERT_EQ(c.desGenerations.size(), 1u);
  EXPECT_EQ(c.desGenerations[0].keyId, 3);
}

TEST(KeyConfig, RefusesBadFilesNamingTheLine) {
  struct Case {
    std::string text;
    const char *error;
  };
  // Each text breaks one rule. A second default is reported on its own line, 4, not where the
  // first stood. The two bad permutations repeat 0 and use 20, which lies outside 0 to 19, so a
  // permutation must hold each index once. A record that is absent altogether has no line, so the
  // error names the record instead.
  const Case cases[] = {
      {std::string(kOrder) + "des 1 0 0123456789ABCDE\n", "line 3"},       // 15 hex digits
      {std::string(kOrder) + "des 1 0 0123456789ABCDEG\n", "line 3"},      // not hexadecimal
      {std::string(kOrder) + "aes 1 0 00\n", "line 3"},
      {std::string(kOrder) + "des x 0 0123456789ABCDEF\n", "line 3"},      // key id not a number
      {std::string(kOrder) + "default 123\n", "line 3"},                   // not 20 characters
      {std::string(kOrder) + "default 31415926535897932384\ndefault 31415926535897932384\n", "line 4"},
      {std::string(kOrder) + "key 1 2 3\n", "line 3"},
      {std::string(kOrder) + "aes-generation GenA 1\n", "line 3"},
      {"permutation 0 0 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19\ndes-order 0 1 2 3 4 5 6 7\n", "line 1"},
      {"permutation 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 20\ndes-order 0 1 2 3 4 5 6 7\n", "line 1"},
      {"permutation 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19\ndes-order 0 1 2 3 4 5 6\n", "line 2"},
      {"des-order 0 1 2 3 4 5 6 7\n", "no permutation"},
      {"permutation 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19\n", "no des-order"},
  };
  for (const Case &c : cases) {
    KeyConfigResult r = ParseKeyConfig(c.text);
    // Good lines before the bad one do not help: no partial configuration is returned.
    EXPECT_FALSE(r.config) << c.text;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.text << " -> " << r.error;
  }
}

TEST(KeyConfig, CommentsBlankLinesAndCrLfAreAccepted) {
  // The key record comes before the permutation and the des-order here, so the required lines may
  // stand anywhere in the file.
  KeyConfigResult r = ParseKeyConfig("# keys\r\n\r\n  des 7 0 0123456789ABCDEF  # trailing note\r\n" + std::string(kOrder));
  ASSERT_TRUE(r.config) << r.error;
  EXPECT_EQ(r.config->des.size(), 1u);
}

TEST(KeyConfig, LookupTakesFirstKeyRecordThenScansForTheModel) {
  KeyConfig c = TestKeys();
  struct Case {
    int32_t keyId, modelId;
    const char *key;  // after the des-order 1 0 3 2 5 4 7 6
  };
  // The keys are expected after reordering, which swaps each pair of bytes: 01 23 45 67 89 AB CD
  // EF becomes 23 01 67 45 AB 89 EF CD. A pair of ids that is not found gives a key of zeros, not
  // an error.
  const Case cases[] = {
      {1, 0, "23016745AB89EFCD"},
      {2, 0, "34137957BC9BF1DF"},  // model id 0: the key's first record
      {2, 1, "34137957BC9BF1DF"},
      {2, 2, "320E32926DEA730D"},
      {2, 5, "0000000000000000"},  // no such model: the end record
      {9, 0, "0000000000000000"},
      {3, 0, "DCFE98BA54761032"},
  };
  for (const Case &k : cases) {
    DesKey key = FindDesKey(c, k.keyId, k.modelId);
    EXPECT_EQ(ToHex(key.data(), 8), k.key) << k.keyId << "/" << k.modelId;
  }
  // Unlike FindDesKey, this lookup returns the material in file order; the permutation is a
  // separate step, ScrambleKeyMaterial. An unknown model again gives zeros, here 20 bytes of them.
  EXPECT_EQ(ToHex(FindAesKeyMaterial(c, 2, 3).data(), 20), "C0782B45F52A6B11DD665010A88DCBAD6296DE12");
  EXPECT_EQ(ToHex(FindAesKeyMaterial(c, 2, 9).data(), 20), std::string(40, '0'));
  // The result holds the bytes 00 to 13 hexadecimal once each: the permutation moves bytes and
  // loses none.
  EXPECT_EQ(ToHex(ScrambleKeyMaterial(c, FindAesKeyMaterial(c, 1, 0)).data(), 20),
            "05060708090001020304" "0F10111213" "0A0B0C0D0E");
}

TEST(KeyConfig, GenerationsMatchOverTheShorterNameWithoutCase) {
  KeyConfig c = TestKeys();
  // Only as many characters as the shorter name has are compared, so "GenA-2024" meets the row
  // "GenA" after four. By that rule an empty name would match any row over zero characters, which
  // is why it has to be refused separately.
  EXPECT_EQ(FindGeneration(c.aesGenerations, "gena")->keyId, 2);
  EXPECT_EQ(FindGeneration(c.aesGenerations, "GenA-2024")->keyId, 2);  // the row's name is the shorter
  EXPECT_EQ(FindGeneration(c.aesGenerations, "GenB")->keyId, 1);
  EXPECT_EQ(FindGeneration(c.aesGenerations, "GenC"), nullptr);
  EXPECT_EQ(FindGeneration(c.aesGenerations, ""), nullptr);  // an empty name matches nothing
}

TEST(KeyConfig, LoadsAFileAndReportsAMissingOne) {
  // The drive_c folder under the test root is what the loader sees as C:, so the same file is
  // written by its host path and read by its Windows path.
  std::filesystem::path file = qvtest::root() / "drive_c" / "keys.txt";
  std::filesystem::create_directories(file.parent_path());
  // The stream is a temporary that closes at the end of this statement, so the whole text is on
  // disk before the loader opens it.
  std::ofstream(file) << kTestKeyFile;
  KeyConfigResult r = LoadKeyConfigFile(u"C:\\keys.txt");
  ASSERT_TRUE(r.config) << r.error;
  EXPECT_EQ(r.config->aes.size(), 3u);
  KeyConfigResult missing = LoadKeyConfigFile(u"C:\\none.txt");
  EXPECT_FALSE(missing.config);
  EXPECT_FALSE(missing.error.empty());
}

TEST(KeyConfig, TheDemoKeyFileBesideTheDriverIsWellFormed) {
  const std::filesystem::path key_file = qvtest::driver_dir() / "QVPDRJ1K.KEY";
  // Checked first, so that a file that was never put there is not mistaken for one with bad
  // contents.
  ASSERT_TRUE(std::ifstream(key_file)) << "the build puts the demo key file into the driver folder";
  std::string text = qvtest::read_file(key_file);
  KeyConfigResult r = ParseKeyConfig(text);
  ASSERT_TRUE(r.config) << r.error;
  // Only the presence of each kind is checked, not its values, so the demo keys can change without
  // touching this test.
  EXPECT_TRUE(r.config->hasDefaultMaterial);
  EXPECT_FALSE(r.config->des.empty());
  EXPECT_FALSE(r.config->aes.empty());
}

}  // namespace
