// The per-printer key: built from each printer's own seed, never shared between printers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cipher_fixture.h"
#include "password_cipher.h"
#include "spooler_fixture.h"

using namespace qv::cipher;

namespace {

// Checks the key material a printer contributes to password encryption, by way of a seed kept in
// the printer's own data. SetUp opens one printer, and AddSecondPrinter makes another on the same
// port and driver for tests that compare two. A test plants seed bytes with SetSeed or lets
// SetUIAesKeyInfo create them, reads the result with GetPrinterKeyString, and may run a password
// through EncryptPassword and DecryptPassword. TearDown closes both handles before the base
// fixture is taken down.
class PrinterKeyTest : public CipherTest {
 protected:
  void SetUp() override {
    CipherTest::SetUp();
    spltest::add_test_driver();
    port_ = spltest::add_file_port(u"C:\\out.prn");
    spltest::add_test_printer(port_);
    first_ = spltest::open(spltest::kPrinter, PRINTER_ALL_ACCESS);
  }
  void TearDown() override {
    if (first_) ClosePrinter(first_);
    if (second_) ClosePrinter(second_);
    CipherTest::TearDown();
  }
  HANDLE AddSecondPrinter() {
    PRINTER_INFO_2W pi{};
    std::u16string name = u"Second Printer", drv = spltest::kDriver, proc = u"winprint";
    pi.pPrinterName = name.data();
    pi.pPortName = port_.data();
    pi.pDriverName = drv.data();
    pi.pPrintProcessor = proc.data();
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    EXPECT_NE(h, nullptr) << GetLastError();
    if (h) ClosePrinter(h);
    // The handle from AddPrinterW was only proof of success; the printer is opened again by name
    // to get full access. The fixture owns the result and closes it in TearDown, so a test must
    // not close it.
    second_ = spltest::open(name, PRINTER_ALL_ACCESS);
    return second_;
  }
  void SetSeed(HANDLE printer, std::vector<BYTE> seed) {
    WCHAR name[] = u"InitDataBackup";
    ASSERT_EQ(SetPrinterDataW(printer, name, REG_BINARY, seed.data(), static_cast<DWORD>(seed.size())), 0u);
  }
  std::u16string port_;
  HANDLE first_ = nullptr;
  HANDLE second_ = nullptr;
  const CipherSettings own_{kCipherAes, 0, 0};
};

TEST_F(PrinterKeyTest, KeyStringIsTheHexOfMirroredSeedBytes) {
  std::vector<BYTE> seed(42);
  for (size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<BYTE>(i * 7 + 200);
  SetSeed(first_, seed);
  PrinterKeyString key;
  ASSERT_TRUE(GetPrinterKeyString(first_, own_, &key));
  std::string expected;
  char pair[3];
  for (size_t i = 0; i < 10; ++i) {
    // Byte i is paired with byte 41 - i and the sum keeps its low eight bits. For i = 0 that is
    // 200 + 231 = 431, which becomes 175, written "AF". Ten pairs give twenty digits.
    std::snprintf(pair, sizeof pair, "%02X", (seed[i] + seed[41 - i]) & 0xFF);
    expected += pair;
  }
  EXPECT_EQ(std::string(key.c_str()), expected);

  SetSeed(first_, std::vector<BYTE>(41, 1));
  EXPECT_FALSE(GetPrinterKeyString(first_, own_, &key)) << "41 bytes are too few";
  EXPECT_FALSE(GetPrinterKeyString(first_, CipherSettings{kCipherAes, 1, 0}, &key)) << "only key id 0 has one";
}

TEST_F(PrinterKeyTest, EachPrinterHasItsOwnKey) {
  HANDLE second = AddSecondPrinter();
  ASSERT_NE(second, nullptr);
  SetUIAesKeyInfo(first_, own_);
  SetUIAesKeyInfo(second, own_);
  PrinterKeyString a, b;
  ASSERT_TRUE(GetPrinterKeyString(first_, own_, &a));
  ASSERT_TRUE(GetPrinterKeyString(second, own_, &b));
  EXPECT_STRNE(a.c_str(), b.c_str());

  // A password enciphered for one printer deciphers there, after the other printer was used too.
  BYTE forFirst[73] = "per-printer";
  // The text is replaced in place by its ciphertext. Eleven characters fill one 16-byte block, so
  // n is 16, while deciphering gives back the length 11.
  DWORD n = EncryptPassword(own_, first_, forFirst, sizeof forFirst);
  ASSERT_EQ(n, 16u);
  BYTE forSecond[73] = "per-printer";
  ASSERT_EQ(EncryptPassword(own_, second, forSecond, sizeof forSecond), 16u);
  EXPECT_NE(std::memcmp(forFirst, forSecond, 16), 0);
  EXPECT_EQ(DecryptPassword(own_, first_, forFirst, n, sizeof forFirst), 11u);
  EXPECT_STREQ(reinterpret_cast<char *>(forFirst), "per-printer");
}

TEST_F(PrinterKeyTest, SetupKeepsAnExistingSeedAndSkipsTableKeys) {
  SetUIAesKeyInfo(first_, CipherSettings{kCipherAes, 5, 0});
  PrinterKeyString key;
  EXPECT_FALSE(GetPrinterKeyString(first_, own_, &key)) << "a table key writes no seed";

  SetUIAesKeyInfo(first_, own_);
  ASSERT_TRUE(GetPrinterKeyString(first_, own_, &key));
  std::string before = key.c_str();
  BYTE stored[73] = "kept";
  DWORD n = EncryptPassword(own_, first_, stored, sizeof stored);
  SetUIAesKeyInfo(first_, own_);  // set up again: the passwords stored so far must stay readable
  ASSERT_TRUE(GetPrinterKeyString(first_, own_, &key));
  EXPECT_EQ(std::string(key.c_str()), before);
  EXPECT_EQ(DecryptPassword(own_, first_, stored, n, sizeof stored), 4u);
}

TEST_F(PrinterKeyTest, WithoutSeedThePrinterUsesTheDefaultMaterial) {
  BYTE withPrinter[73] = "no-seed";
  BYTE withoutPrinter[73] = "no-seed";
  // Neither SetSeed nor SetUIAesKeyInfo has run for first_, so passing its handle must give the
  // same block as passing no printer.
  ASSERT_EQ(EncryptPassword(own_, first_, withPrinter, 73), 16u);
  ASSERT_EQ(EncryptPassword(own_, nullptr, withoutPrinter, 73), 16u);
  EXPECT_EQ(std::memcmp(withPrinter, withoutPrinter, 16), 0);
}

}  // namespace
