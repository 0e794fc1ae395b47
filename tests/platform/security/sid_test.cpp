/*
 * Converts SIDs between text and binary form, builds them by hand, and checks what the accessors
 * read back and which malformed input is refused. Text goes through sid_from_text into a vector
 * that owns the bytes, and sid_text turns a binary SID back into text, so the two together make
 * the round trip. Blocks handed out by the conversion calls go back through free_local, while the
 * SID from AllocateAndInitializeSid goes back through FreeSid. Refusal checks read the last error
 * right after the failing call, before another call can change it.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "caller_memory.h"
#include "win/security.h"

namespace {

// Refused text gives an empty vector. The bytes are copied out before the block is freed, so the
// result can be used without an owner for the SID. Its size is 8 bytes plus 4 for each
// sub-authority: S-1-5-32-544 gives 8 + 2 * 4 = 16.
std::vector<uint8_t> sid_from_text(const char16_t *text) {
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(text, &sid)) return {};
  auto *p = static_cast<const uint8_t *>(sid);
  std::vector<uint8_t> out(p, p + GetLengthSid(sid));
  free_local(sid);
  return out;
}

TEST(Sid, BinaryLayoutOfAWellKnownSid) {
  // Administrators: revision 1, two sub-authorities, NT authority 5, then 32 and 544 little-endian.
  const std::vector<uint8_t> expected = {1, 2, 0, 0, 0, 0, 0, 5, 0x20, 0, 0, 0, 0x20, 0x02, 0, 0};
  EXPECT_EQ(sid_from_text(u"S-1-5-32-544"), expected);
  EXPECT_EQ(sid_from_text(u"BA"), expected) << "the alias names the same SID";
  // The leading S is accepted in lower case too.
  EXPECT_EQ(sid_from_text(u"s-1-5-32-544"), expected);
}

TEST(Sid, TextRoundTrips) {
  const std::array<const char16_t *, 6> cases = {
      u"S-1-5-21-3623811015-3361044348-30300820-1013",
      u"S-1-1-0",
      u"S-1-5-18",
      u"S-1-5",  // no sub-authorities
      u"S-1-0x123456789abc-7",  // an authority of 2^32 or more is hex
      u"S-1-5-4294967295-0-1-2-3-4-5-6-7-8-9-10-11-12-13",  // 15 sub-authorities, the largest value
  };
  for (const char16_t *text : cases) {
    auto bytes = sid_from_text(text);
    // Stops before an empty vector's data pointer would be read as a SID.
    ASSERT_FALSE(bytes.empty()) << std::string(text, text + std::u16string_view(text).size());
    EXPECT_EQ(sid_text(bytes.data()), text);
  }
  // A large authority given in decimal is written back in hex.
  auto big = sid_from_text(u"S-1-4294967296-1");
  // 4294967296 is 2^32, or 0x100000000, padded to the twelve hex digits of a six-byte authority.
  EXPECT_EQ(sid_text(big.data()), u"S-1-0x000100000000-1");
}

TEST(Sid, MalformedTextIsRefused) {
  // Several cases sit one past a limit: 4294967296 does not fit a 32-bit sub-authority, the long
  // one has 16 sub-authorities where 15 is the most, and 0x1000000000000 is 2^48, too big for a
  // six-byte authority.
  const std::array<const char16_t *, 11> cases = {
      u"", u"S", u"S-1", u"S-1-", u"S-2-5-32", u"S-1-5-", u"X-1-5-32", u"S-1-5-4294967296", u"S-1-5-a",
      u"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", u"S-1-0x1000000000000-1",
  };
  for (const char16_t *text : cases) {
    PSID sid = reinterpret_cast<PSID>(0x1);
    // Cleared so that an error left by the previous case cannot pass for this one.
    SetLastError(0);
    EXPECT_FALSE(ConvertStringSidToSidW(text, &sid)) << std::u16string_view(text).size();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SID));
  }
}

TEST(Sid, AllocateInitializeAndTheAccessors) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                       0, &admins));
  EXPECT_TRUE(IsValidSid(admins));
  EXPECT_EQ(GetLengthSid(admins), 16u);
  EXPECT_EQ(*GetSidSubAuthorityCount(admins), 2);
  EXPECT_EQ(*GetSidSubAuthority(admins, 1), 544u);
  // The authority is stored with its high byte first, so a small value such as 5 sits in the last
  // of the six bytes.
  EXPECT_EQ(GetSidIdentifierAuthority(admins)->Value[5], 5);
  EXPECT_EQ(sid_text(admins), u"S-1-5-32-544");

  alignas(4) BYTE buf[SECURITY_MAX_SID_SIZE];
  // The SID needs 16 bytes, so a limit of 12 is too short although buf itself is large enough.
  EXPECT_FALSE(CopySid(12, buf, admins));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_TRUE(CopySid(sizeof buf, buf, admins));
  EXPECT_TRUE(EqualSid(buf, admins));
  *GetSidSubAuthority(buf, 1) = DOMAIN_ALIAS_RID_POWER_USERS;
  EXPECT_FALSE(EqualSid(buf, admins));
  EXPECT_EQ(sid_text(buf), u"S-1-5-32-547");

  alignas(4) BYTE made[12];
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  // This fills in the revision, count and authority; the sub-authority has to be set before the
  // SID means anything. The 12 bytes are 8 plus one sub-authority of 4.
  ASSERT_TRUE(InitializeSid(made, &world, 1));
  *GetSidSubAuthority(made, 0) = SECURITY_WORLD_RID;
  EXPECT_EQ(sid_text(made), u"S-1-1-0");
  EXPECT_EQ(GetSidLengthRequired(1), 12u);
  EXPECT_EQ(FreeSid(admins), nullptr);

  PSID too_many = nullptr;
  // The call has eight value slots, so a count of nine is refused.
  EXPECT_FALSE(AllocateAndInitializeSid(&nt, 9, 0, 0, 0, 0, 0, 0, 0, 0, &too_many));
}

TEST(Sid, InvalidSidsAreRefused) {
  alignas(4) BYTE bad[16] = {2, 1, 0, 0, 0, 0, 0, 5, 1, 0, 0, 0};  // revision 2
  EXPECT_FALSE(IsValidSid(bad));
  // The revision is made right first, so the count is the one thing wrong in the next check.
  bad[0] = 1;
  bad[1] = 16;  // more sub-authorities than a SID may have
  EXPECT_FALSE(IsValidSid(bad));
  LPWSTR text = nullptr;
  EXPECT_FALSE(ConvertSidToStringSidW(bad, &text));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SID));
  EXPECT_FALSE(IsValidSid(nullptr));
}

TEST(Sid, NarrowConversion) {
  auto bytes = sid_from_text(u"S-1-5-21-1-2-3-1001");
  LPSTR text = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidA(bytes.data(), &text));
  EXPECT_STREQ(text, "S-1-5-21-1-2-3-1001");
  free_local(text);
  PSID sid = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidA("S-1-5-21-1-2-3-1001", &sid));
  EXPECT_TRUE(EqualSid(sid, bytes.data()));
  free_local(sid);
}

}  // namespace
