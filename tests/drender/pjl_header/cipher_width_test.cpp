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

}  // namespace
