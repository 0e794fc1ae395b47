/*
 * Tests the values stored with a printer: their types and sizes, enumeration, writers in two
 * processes and faults set on purpose. The fixture gives each test a printer and a handle with
 * full access, through which the values are written and read. Names are text and sizes are bytes
 * throughout, and a read with too small a buffer reports the size it needs. Faults stay in force
 * until they are taken back with error 0.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "qv/platform.h"
#include "qv/spooler.h"
#include "spooler_fixture.h"

namespace {

using namespace spltest;

class PrinterData : public ::testing::Test {
 protected:
  void SetUp() override {
    add_test_driver();
    add_test_printer(u"NUL:");
    h_ = open(kPrinter, PRINTER_ALL_ACCESS);
  }
  void TearDown() override { ClosePrinter(h_); }
  HANDLE h_ = nullptr;
};

TEST_F(PrinterData, ValuesOfEachTypeRoundTripWithTheirSizes) {
  std::vector<uint8_t> binary(1024);
  // Stepping by 7 and wrapping at 256 brings up every byte value, zero included, so data cut at a
  // zero byte would be noticed.
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<uint8_t>(i * 7);
  DWORD dword = 0x12345678;
  std::u16string text = u"Private DevMode";
  // Sizes are in bytes and text counts its terminator: the 15 characters of the label take 32
  // bytes.
  struct Case {
    const char16_t *name;
    DWORD type;
    const void *data;
    DWORD size;
  } cases[] = {
      {u"Private DevMode01", REG_BINARY, binary.data(), 1024},
      {u"WMInfoCnt", REG_DWORD, &dword, 4},
      {u"Label", REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2)},
      {u"Empty", REG_BINARY, nullptr, 0},
  };
  for (const auto &c : cases)
    ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(c.name), c.type, (LPBYTE)c.data, c.size), 0u);
  // Reads only after all values are written, so one that overwrote another would show.
  for (const auto &c : cases) {
    DWORD type = 0, needed = 0;
    LPWSTR name = const_cast<LPWSTR>(c.name);
    // Without a buffer a value answers ERROR_MORE_DATA and its size, but the empty value fits into
    // nothing and succeeds.
    EXPECT_EQ(GetPrinterDataW(h_, name, &type, nullptr, 0, &needed), c.size ? DWORD{ERROR_MORE_DATA} : 0u);
    EXPECT_EQ(needed, c.size);
    if (c.size > 1) {
      std::vector<BYTE> small(c.size - 1);
      EXPECT_EQ(GetPrinterDataW(h_, name, &type, small.data(), c.size - 1, &needed), DWORD{ERROR_MORE_DATA});
    }
    // Four marker bytes follow the value's own length, so a write past its end can be seen.
    std::vector<BYTE> buf(c.size + 4, 0xEE);
    ASSERT_EQ(GetPrinterDataW(h_, name, &type, buf.data(), static_cast<DWORD>(buf.size()), &needed), 0u);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(needed, c.size);
    if (c.size) {
      EXPECT_EQ(std::memcmp(buf.data(), c.data, c.size), 0);
    }
    EXPECT_EQ(buf[c.size], 0xEE);  // nothing written past the value
  }
  DWORD needed = 0;
  EXPECT_EQ(GetPrinterDataW(h_, const_cast<LPWSTR>(u"missing"), nullptr, nullptr, 0, &needed),
            DWORD{ERROR_FILE_NOT_FOUND});
  EXPECT_EQ(DeletePrinterDataW(h_, const_cast<LPWSTR>(u"WMInfoCnt")), 0u);
  // The deleted value is not found under a lower-case spelling either.
  EXPECT_EQ(GetPrinterDataW(h_, const_cast<LPWSTR>(u"wminfocnt"), nullptr, nullptr, 0, &needed),
            DWORD{ERROR_FILE_NOT_FOUND});
}

TEST_F(PrinterData, EnumerationGivesTheLargestSizesThenEachValueInOrder) {
  DWORD one = 1;
  BYTE two[40] = {};
  SetPrinterDataW(h_, const_cast<LPWSTR>(u"A"), REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4);
  SetPrinterDataW(h_, const_cast<LPWSTR>(u"Longer name"), REG_BINARY, two, sizeof two);
  DWORD name_size = 0, data_size = 0, type = 0;
  // Both sizes are 0, which asks for the largest name and data among all values, not those of
  // index 0. "Longer name" has 11 characters, 12 with its terminator, so 24 bytes; the largest
  // data is the 40-byte array, while "A" holds only 4.
  EXPECT_EQ(EnumPrinterDataW(h_, 0, nullptr, 0, &name_size, &type, nullptr, 0, &data_size), DWORD{ERROR_MORE_DATA});
  EXPECT_EQ(name_size, 24u);
  EXPECT_EQ(data_size, 40u);
  std::vector<WCHAR> name(name_size / 2);
  std::vector<BYTE> data(data_size);
  std::vector<std::u16string> names;
  // Runs until the spooler says there are no more items; any other error stops the test.
  for (DWORD i = 0;; ++i) {
    DWORD n = 0, d = 0;
    DWORD r = EnumPrinterDataW(h_, i, name.data(), name_size, &n, &type, data.data(), data_size, &d);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, 0u);
    names.emplace_back(name.data());
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"Longer name"}));
}

TEST_F(PrinterData, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kPerChild = 100;
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = fork();
    if (kids[k] == 0) {
      // Each child opens the printer itself and does not use the handle inherited from the parent.
      HANDLE h = open(kPrinter, PRINTER_ALL_ACCESS);
      int failures = 0;
      for (int i = 0; i < kPerChild; ++i) {
        // The letter tells the children apart and the digits count from 00 to 99: child 1 writes
        // "VB42" with the value 1042. No name is used twice, so each write must leave a value of
        // its own.
        std::u16string name = u"V" + std::u16string(1, u'A' + k) + std::u16string(1, u'0' + i / 10) +
                              std::u16string(1, u'0' + i % 10);
        DWORD v = k * 1000 + i;
        failures += SetPrinterDataW(h, name.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4) != 0;
      }
      // _exit ends the child at once, so it neither runs the rest of the tests nor the parent's
      // clean-up. The exit status tells whether a write failed.
      _exit(failures ? 1 : 0);
    }
  }
  for (pid_t kid : kids) {
    int status = 0;
    // Both children must be done before the values are counted.
    waitpid(kid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  int found = 0;
  for (DWORD i = 0;; ++i) {
    WCHAR name[16];
    BYTE data[4];
    DWORD n = 0, d = 0, type = 0;
    if (EnumPrinterDataW(h_, i, name, sizeof name, &n, &type, data, sizeof data, &d) != 0) break;
    ++found;
  }
  // Exactly 200 values: fewer would mean that one process undid the other's write.
  EXPECT_EQ(found, 2 * kPerChild);
}

// The faults a test asks for: only the named value or level of the named printer fails, until removed.
TEST_F(PrinterData, RefusedWritesFailWithTheirErrorUntilRemoved) {
  DWORD v = 7;
  auto set = [&](const char16_t *name) {
    return SetPrinterDataW(h_, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4);
  };
  // Printer and value are spelled in another case than in the writes below, which must still be
  // refused.
  qv::spooler::refuse_printer_data(u"qv test PRINTER", u"devoption", ERROR_ACCESS_DENIED);
  EXPECT_EQ(set(u"DevOption"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The refusal goes by the value's name and holds under another key too.
  EXPECT_EQ(SetPrinterDataExW(h_, u"Other", u"DevOption", REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4),
            static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(set(u"LDCol"), static_cast<DWORD>(ERROR_SUCCESS));
  DWORD type = 0, needed = 0;
  // A refused write leaves no value behind.
  EXPECT_EQ(GetPrinterDataW(h_, const_cast<LPWSTR>(u"DevOption"), &type, nullptr, 0, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  dm.dmSpecVersion = DM_SPECVERSION;
  PRINTER_INFO_9W p9{&dm};
  qv::spooler::refuse_set_printer(kPrinter, 9, ERROR_DISK_FULL);
  SetLastError(0);
  EXPECT_FALSE(SetPrinterW(h_, 9, reinterpret_cast<LPBYTE>(&p9), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  // Levels 8 and 9 both consist of a single DEVMODE pointer, so one structure serves both. Level 8
  // succeeds because only level 9 is refused.
  EXPECT_TRUE(SetPrinterW(h_, 8, reinterpret_cast<LPBYTE>(&p9), 0)) << GetLastError();

  // Error 0 removes a fault; the writes refused before now succeed.
  qv::spooler::refuse_printer_data(kPrinter, u"DevOption", 0);
  qv::spooler::refuse_set_printer(kPrinter, 9, 0);
  EXPECT_EQ(set(u"DevOption"), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(SetPrinterW(h_, 9, reinterpret_cast<LPBYTE>(&p9), 0)) << GetLastError();
}

}  // namespace
