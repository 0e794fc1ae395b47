// Every listed escape with its payload missing, one byte short, exact and longer; the support query.
#include <cstring>
#include <string>
#include <vector>

#include "escape_fixture.h"
#include "escape/private_escapes.h"

namespace {

using esctest::EscapeTest;

// The sizes are the least the escape accepts; the test makes the short and long calls from them.
// An out of 0 means the escape gives nothing back.
struct Payload {
  ULONG code;
  std::vector<BYTE> in;  // the exact input
  ULONG out;             // the output bytes needed
};

std::vector<BYTE> Dword(DWORD v) {
  std::vector<BYTE> b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

std::vector<BYTE> Text(const char *t, size_t size) {
  std::vector<BYTE> b(size);
  // The rest stays zero, which supplies the terminator: "20261215" has 8 characters in 9 bytes.
  std::memcpy(b.data(), t, std::min(size, std::strlen(t)));
  return b;
}

// Valid payloads for a job before its first page, built from the job's own copy where a block is needed.
std::vector<Payload> Payloads(const std::vector<BYTE> &copy) {
  // Bytes 232 to 7631 hold the block and 7780 to 8751 the options, the same places the fixture
  // reads.
  std::vector<BYTE> block(copy.begin() + 232, copy.begin() + 232 + 7400);
  std::vector<BYTE> options(copy.begin() + 7780, copy.begin() + 7780 + 972);
  std::vector<BYTE> chapter(82);
  // The last byte is the tab mark; the four before it select the page.
  std::vector<BYTE> tab_mark = {0, 0, 0, 0, 1};
  return {
      {8, Dword(0x10001), 0},
      {0x10001, {}, 30648},
      {0x10004, {}, 1},
      {0x10005, {}, 30648},
      {0x20001, Dword(0), 0},
      {0x20002, Dword(1), 0},
      {0x20004, Dword(7), 0},
      {0x2000a, chapter, 0},
      {0x2000d, tab_mark, 0},
      {0x2000f, std::vector<BYTE>(602), 0},
      {0x20010, {}, 4},
      {0x20011, Dword(1), 0},
      {0x20012, Dword(1), 0},
      {0x20013, Dword(1), 0},
      {0x20014, Dword(0), 0},
      {0x30007, Text("00155D0012340123456789ABCD", 27), 0},
      {0x30011, Text("20261215", 9), 0},
      {0x40003, {}, 4},
      {0x40004, block, 0},
      {0x40005, std::vector<BYTE>(4472, 0x5A), 0},
      {0x40010, block, 0},
      {0x40012, {}, 4},
      {0x40020, options, 0},
      {0x40031, {}, 4},
  };
}

TEST_F(EscapeTest, EachPayloadIsRefusedMissingOrShortAndTakenExactOrLonger) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  // The copy is taken once, before any escape runs. All rows then act on one device in order, so
  // each must still be valid after those before it.
  for (const Payload &p : Payloads(Copy(d))) {
    // The trace shows the code in decimal: 0x10001 appears as 65537.
    SCOPED_TRACE(std::to_string(p.code));
    ULONG in_size = static_cast<ULONG>(p.in.size());
    std::vector<BYTE> in = p.in, longer = p.in;
    longer.resize(p.in.size() + 16);
    std::vector<BYTE> out(p.out + 16);
    void *o = p.out ? out.data() : nullptr;
    // An escape without input has nothing to leave out, and in_size - 1 would wrap.
    if (in_size > 0) {
      EXPECT_EQ(Esc(d, p.code, nullptr, in_size, o, p.out), 0u) << "missing input";
      EXPECT_EQ(Esc(d, p.code, in.data(), in_size - 1, o, p.out), 0u) << "input one short";
    }
    if (p.out > 0) {
      EXPECT_EQ(Esc(d, p.code, in.data(), in_size, nullptr, p.out), 0u) << "missing output";
      EXPECT_EQ(Esc(d, p.code, in.data(), in_size, out.data(), p.out - 1), 0u) << "output one short";
    }
    EXPECT_EQ(Esc(d, p.code, in.data(), in_size, o, p.out), 1u) << "exact";
    // Where no output is needed, this passes a null buffer with a length of 16, which must not be
    // refused.
    EXPECT_EQ(Esc(d, p.code, longer.data(), in_size + 16, o, p.out + 16), 1u) << "longer";
  }
  disable(d);
}

TEST_F(EscapeTest, TheSupportQueryAnswersFromTheTableAndPerformsNothing) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  struct Case {
    DWORD code;
    ULONG answer;
  };
  // 10000 and 10004 are supported because the settings library beside the core exports their SPRINST_* calls.
  const Case cases[] = {{8, 1},       {17, 1},      {0x10001, 1}, {0x40002, 1}, {0x60002, 1}, {0x12345, 0},
                        {0x30004, 1}, {0x30001, 0}, {0x40006, 0}, {10000, 1},   {10004, 1},   {0, 0}};
  for (const Case &c : cases) {
    // The buffer is large enough for the 30648 bytes of 0x10001, so a query that carried out the
    // escape would overwrite the 0xAA pattern.
    std::vector<BYTE> out(30648, 0xAA);
    EXPECT_EQ(Esc(d, 8, &c.code, 4, out.data(), static_cast<ULONG>(out.size())), c.answer) << c.code;
    EXPECT_EQ(std::count(out.begin(), out.end(), BYTE{0xAA}), 30648) << c.code;
  }
  EXPECT_EQ(Esc(d, 8, "\x01\x00\x01", 3), 0u);  // three bytes are no escape number
  // Starts at 7 so that the 0 checked below must have been written by the escape.
  DWORD suppressed = 7;
  ASSERT_EQ(Esc(d, 0x40003, nullptr, 0, &suppressed, 4), 1u);
  EXPECT_EQ(suppressed, 0u);  // the query for 0x40002 did not suppress
  EXPECT_EQ(Esc(d, 0x12345), 0u);
  disable(d);
}

TEST_F(EscapeTest, ABadRecordIsRefusedWithInvalidParameter) {
  SURFOBJ so{};
  // A zeroed record of full size can be read throughout, so the refusal comes from its contents.
  // Code 0x40002 takes no payload, which rules out a size check as the cause.
  std::vector<BYTE> fake(30648);
  so.dhpdev = reinterpret_cast<DHPDEV>(fake.data());
  // Cleared so that the error found afterwards comes from this call.
  SetLastError(0);
  EXPECT_EQ(entry<PFN_DrvEscape>(INDEX_DrvEscape)(&so, 0x40002, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
