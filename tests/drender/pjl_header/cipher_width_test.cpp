// An enciphered value is inserted whole or its command is dropped: hex text longer than the placeholder's
// width would be a cut ciphertext the device cannot decipher. One rule for both generations' writer.
#include "pjl_fixture.h"

namespace {

TEST(CipherWidth, HexLongerThanTheWidthDropsTheCommand) {
  struct Case {
    const char *width;
    int result;
    const char *out;
  };
  // The test cipher gives 16 bytes: 32 hexadecimal characters.
  const std::string hex = "04A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5";
  for (Case c : {Case{"32", 1, nullptr}, Case{"40", 1, nullptr}, Case{"31", 0, ""}, Case{"20", 0, ""}}) {
    pjltest::Job j;
    j.job.machine_encryption = 2;
    PJL_SET_WIDE(j.settings, szUserName, u"abcd");
    std::string text = std::string("\"@PJL SET AUTHUSER=%s{(RecipientUserName),") + c.width + ",ANSI,DES}\\r\\n\"";
    EXPECT_EQ(qv::render::EmitCommandText(j.job, text.c_str()), c.result) << c.width;
    EXPECT_EQ(j.out(), c.out ? c.out : "@PJL SET AUTHUSER=" + hex + "\r\n") << c.width;
  }
}

// A width too small for the ciphertext inserts the value empty. On the 2012 plug-in an AES device's "/OMIT"
// command is still written with it (its first byte held the plain text there); a DES device's, and the 2016
// driver's, are dropped.
TEST(CipherWidth, AValueTooWideForItsCipherIsInsertedEmpty) {
  struct Case {
    int machine_encryption;
    qv::render::PjlGeneration generation;
    bool omit;
    const char *out;
  };
  using G = qv::render::PjlGeneration;
  const Case cases[] = {
      {1, G::kPlugin2012, true, "@PJL SET AUTHPASSWORD=\r\n"},
      {2, G::kPlugin2012, true, ""},
      {1, G::kDriver2016, true, ""},
      {1, G::kPlugin2012, false, "@PJL SET AUTHPASSWORD=\r\n"},
      {2, G::kPlugin2012, false, "@PJL SET AUTHPASSWORD=\r\n"},
      {2, G::kDriver2016, false, "@PJL SET AUTHPASSWORD=\r\n"},
  };
  for (const Case &c : cases) {
    pjltest::Job j;
    j.job.machine_encryption = c.machine_encryption;
    j.job.generation = c.generation;
    std::memcpy(j.settings.UserPass, "secret", 6);
    j.settings.nUserPassLen = 6;
    // The test cipher needs 16 bytes of room.
    std::string text = std::string("\"@PJL SET AUTHPASSWORD=%s{(RecipientPassword),10,ANSI,AES}\\r\\n\"") +
                       (c.omit ? "/OMIT" : "");
    EXPECT_EQ(qv::render::EmitCommandText(j.job, text.c_str()), 1) << text;
    EXPECT_EQ(j.out(), c.out) << c.machine_encryption << " " << static_cast<int>(c.generation) << " " << text;
  }
}

}  // namespace
