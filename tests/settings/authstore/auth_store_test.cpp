// The per-user authentication store against a real spooler printer: its key paths (a connection name keeps its
// backslashes in the printer key, not in the middle-server key), the read limits, exact sizes of the fixed
// values, and the record copies with passwords clamped to their fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "auth_store.h"
#include "oemdev_block.h"
#include "../test_printers.h"

using namespace qv::auth;

namespace {

class AuthStore : public ::testing::Test {
 protected:
  void SetUp() override {
    settingstest::AddLocalPort(u"C:\\auth.prn");
    printer_ = settingstest::AddPrinterOn(u"Auth Printer", u"C:\\auth.prn", u"Auth Driver");
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override { ClosePrinter(printer_); }
  StorePlace Place() const { return StorePlace{printer_, u"VELDRA QUORSEN"}; }
  HKEY Key(const char16_t *sub) {
    std::u16string path = u"Software\\VELDRA QUORSEN\\Auth Driver\\Auth Printer\\" + std::u16string(sub);
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return key;
  }
  void Set(const char16_t *sub, const char16_t *name, DWORD type, const void *data, DWORD size) {
    HKEY key = Key(sub);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE *>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  HANDLE printer_ = nullptr;
};

TEST_F(AuthStore, KeyPaths) {
  EXPECT_EQ(PrinterKeyPath(Place(), u"Authentication"), u"Software\\VELDRA QUORSEN\\Auth Driver\\Auth Printer\\Authentication");
  EXPECT_TRUE(PrinterKeyPath(StorePlace{printer_, nullptr}).empty());
  EXPECT_TRUE(PrinterKeyPath(StorePlace{nullptr, u"X"}).empty());
}

TEST_F(AuthStore, NothingStoredKeepsTheDefaults) {
  AuthSettingsRecord r = FreshAuthSettings(3);
  EXPECT_FALSE(ReadAllAuthSettings(Place(), &r));
  EXPECT_EQ(r.nUserType, 0);
  EXPECT_EQ(r.nServerSetting, 1);
  EXPECT_EQ(r.nOutputMethod, 3);
  EXPECT_EQ(r.szUserName[0], 0);
  EXPECT_EQ(r.nUserPassLen, 0);
}

TEST_F(AuthStore, ValuesWithinTheirLimitsAreRead) {
  DWORD type = 1, server = 2;
  Set(u"Authentication", u"UserType", REG_DWORD, &type, 4);
  Set(u"Authentication", u"UserName", REG_SZ, u"bob", 8);
  Set(u"Authentication", u"UserPass", REG_BINARY, "\x10\x20", 2);
  Set(u"Authentication", u"UserServerSetting", REG_DWORD, &server, 4);
  Set(u"AccountTrack", u"DepartmentName", REG_SZ, u"ops", 8);
  Set(u"AccountTrack", u"DepartmentPass", REG_BINARY, "", 0);  // an empty password is a zero-length value
  Set(u"SecurePrint", u"Pass", REG_BINARY, "abc", 3);
  Set(u"OutputMethod", u"OutputMethodValue", REG_BINARY, "\x02", 1);
  Set(u"PassCopy", u"Pass", REG_BINARY, "z", 1);
  AuthSettingsRecord r = FreshAuthSettings(0);
  EXPECT_TRUE(ReadAllAuthSettings(Place(), &r));
  EXPECT_EQ(r.nUserType, 1);
  EXPECT_EQ(std::u16string(r.szUserName), u"bob");
  EXPECT_EQ(r.nUserPassLen, 2);
  EXPECT_EQ(r.nServerSetting, 2);
  EXPECT_EQ(std::u16string(r.szDepartmentName), u"ops");
  EXPECT_EQ(r.nDepartmentPassLen, 0);
  EXPECT_EQ(r.nSecurePrintPassLen, 3);
  EXPECT_EQ(r.nOutputMethod, 2);
  EXPECT_EQ(r.nPassCopyPassLen, 1);

  // An 81-character user name (no room for its terminator) is not read; the rest still is.
  std::u16string longName(81, u'n');
  Set(u"Authentication", u"UserName", REG_SZ, longName.c_str(), DWORD((longName.size() + 1) * 2));
  AuthSettingsRecord again = FreshAuthSettings(0);
  EXPECT_FALSE(ReadUserAuthentication(Place(), &again));
  EXPECT_EQ(again.szUserName[0], 0);
  EXPECT_EQ(again.nUserType, 1);
}

TEST_F(AuthStore, FixedSizeMiddleServerValues) {
  HKEY middle = Key(u"Middle Server Setting");
  BYTE record[kInterimRecordSize] = {1, 2, 3};
  for (DWORD size : {kInterimRecordSize - 1, kInterimRecordSize + 1}) {
    std::string bytes(size, 'x');
    RegSetValueExW(middle, u"InterimUI", 0, REG_BINARY, reinterpret_cast<const BYTE *>(bytes.data()), size);
    EXPECT_FALSE(ReadInterimUI(Place(), record)) << size;
  }
  std::string exact(kInterimRecordSize, 'y');
  RegSetValueExW(middle, u"InterimUI", 0, REG_BINARY, reinterpret_cast<const BYTE *>(exact.data()), kInterimRecordSize);
  EXPECT_TRUE(ReadInterimUI(Place(), record));
  EXPECT_EQ(record[0], 'y');
  EXPECT_TRUE(WriteInterimUITmp(Place(), record));
  BYTE copy[kInterimRecordSize] = {};
  EXPECT_TRUE(ReadInterimUITmp(Place(), copy));
  EXPECT_EQ(std::memcmp(copy, record, kInterimRecordSize), 0);
  WORD shortCount = 7;
  RegSetValueExW(middle, u"UpdateCount", 0, REG_BINARY, reinterpret_cast<const BYTE *>(&shortCount), 2);
  DWORD count = 0;
  EXPECT_FALSE(ReadUpdateCount(Place(), &count));
  EXPECT_TRUE(WriteLastUpdateCount(Place(), 7));
  EXPECT_TRUE(ReadLastUpdateCount(Place(), &count));
  EXPECT_EQ(count, 7u);
  RegCloseKey(middle);
}

TEST_F(AuthStore, RecordCopiesClampPasswordLengths) {
  OEMDEV block = GetOEMDevTemplate();
  AuthSettingsRecord r{};
  r.nUserPassLen = 500;
  r.nDepartmentPassLen = -4;
  for (auto &c : r.szUserName) c = u'a';  // no terminator within the field
  ApplyAuthSettingsToPageData(&block, &r);
  EXPECT_EQ(block.nUserPassLen, 81);
  EXPECT_EQ(block.nDepartmentPassLen, 0);
  EXPECT_EQ(block.szUserName[80], 0);
  ApplyAuthSettingsToPageData(nullptr, &r);
  ApplyAuthSettingsToPageData(&block, nullptr);

  std::memcpy(block.ExpenseCodePass, "EXP", 3);
  block.nExpenseCodePassLen = 3;
  JobUserAuthRecord job = MakeJobUserAuthRecord(block);
  EXPECT_EQ(job.nExpenseCodePassLen, 3);
  EXPECT_EQ(std::memcmp(job.ExpenseCodePass, "EXP", 3), 0);
}

}  // namespace
