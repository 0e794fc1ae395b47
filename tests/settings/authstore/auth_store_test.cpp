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

// Every test gets a fresh printer handle from SetUp. Set and Key go to the registry directly, past
// the store functions, so a test can plant values of the wrong size and check what the store wrote
// without trusting its own readers.
class AuthStore : public ::testing::Test {
 protected:
  void SetUp() override {
    settingstest::AddLocalPort(u"C:\\auth.prn");
    // The driver name and the printer name given here become the last two parts of the key path
    // that Key spells out, so they must change together.
    printer_ = settingstest::AddPrinterOn(u"Auth Printer", u"C:\\auth.prn", u"Auth Driver");
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override { ClosePrinter(printer_); }
  StorePlace Place() const { return StorePlace{printer_, u"VELDRA QUORSEN"}; }
  // Creates the key when it is missing, so a test may call it before anything is stored. The path
  // is written out by hand rather than taken from PrinterKeyPath, which keeps it an independent
  // check. The caller closes the key.
  HKEY Key(const char16_t *sub) {
    std::u16string path = u"Software\\VELDRA QUORSEN\\Auth Driver\\Auth Printer\\" + std::u16string(sub);
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return key;
  }
  // The size is in bytes and, for strings, includes the terminator: u"bob" is four UTF-16 units,
  // so 8. A failed assertion here leaves only this helper, and the calling test goes on.
  void Set(const char16_t *sub, const char16_t *name, DWORD type, const void *data, DWORD size) {
    HKEY key = Key(sub);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE *>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  HANDLE printer_ = nullptr;
};

TEST_F(AuthStore, KeyPaths) {
  EXPECT_EQ(PrinterKeyPath(Place(), u"Authentication"), u"Software\\VELDRA QUORSEN\\Auth Driver\\Auth Printer\\Authentication");
  // With either half of the place absent the result is an empty path, not a shortened one that
  // would name some other key.
  EXPECT_TRUE(PrinterKeyPath(StorePlace{printer_, nullptr}).empty());
  EXPECT_TRUE(PrinterKeyPath(StorePlace{nullptr, u"X"}).empty());
}

TEST_F(AuthStore, NothingStoredKeepsTheDefaults) {
  // The argument is the default output method. The 3 must survive the failed read below, next to
  // the server setting default of 1.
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
  // The output method is stored as a single binary byte and is widened into the integer field.
  Set(u"OutputMethod", u"OutputMethodValue", REG_BINARY, "\x02", 1);
  Set(u"PassCopy", u"Pass", REG_BINARY, "z", 1);
  // The default output method is 0 here, so the 2 expected below can only come from the stored
  // byte.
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
  // 81 characters and a terminator make 82 units, or 164 bytes, one unit more than 80 characters
  // with their terminator would take.
  Set(u"Authentication", u"UserName", REG_SZ, longName.c_str(), DWORD((longName.size() + 1) * 2));
  AuthSettingsRecord again = FreshAuthSettings(0);
  // FALSE means that some value was not read, not that the record is untouched: the name stays
  // empty while the user type stored earlier still arrives.
  EXPECT_FALSE(ReadUserAuthentication(Place(), &again));
  EXPECT_EQ(again.szUserName[0], 0);
  EXPECT_EQ(again.nUserType, 1);
}

TEST_F(AuthStore, FixedSizeMiddleServerValues) {
  HKEY middle = Key(u"Middle Server Setting");
  BYTE record[kInterimRecordSize] = {1, 2, 3};
  // One byte too few is refused just like one byte too many. A check that only guarded the buffer
  // against overflow would let the short value through and leave the tail of the record stale.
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
  // The copy starts zeroed, so the comparison below shows that the whole record went through the
  // temporary value and back.
  BYTE copy[kInterimRecordSize] = {};
  EXPECT_TRUE(ReadInterimUITmp(Place(), copy));
  EXPECT_EQ(std::memcmp(copy, record, kInterimRecordSize), 0);
  // Two bytes under the counter's name must not be taken for a count, as a DWORD half filled from
  // them would look valid.
  WORD shortCount = 7;
  RegSetValueExW(middle, u"UpdateCount", 0, REG_BINARY, reinterpret_cast<const BYTE *>(&shortCount), 2);
  DWORD count = 0;
  EXPECT_FALSE(ReadUpdateCount(Place(), &count));
  // The last count is a value of its own: it reads back as 7 although UpdateCount still holds the
  // refused two bytes.
  EXPECT_TRUE(WriteLastUpdateCount(Place(), 7));
  EXPECT_TRUE(ReadLastUpdateCount(Place(), &count));
  EXPECT_EQ(count, 7u);
  RegCloseKey(middle);
}

TEST_F(AuthStore, RecordCopiesClampPasswordLengths) {
  OEMDEV block = GetOEMDevTemplate();
  AuthSettingsRecord r{};
  // 500 is cut to 81 and -4 is raised to 0, so later code can use the length as a byte count
  // without running past the field.
  r.nUserPassLen = 500;
  r.nDepartmentPassLen = -4;
  // With every unit filled, the copy itself has to end the name: the block keeps 80 characters and
  // a zero at index 80.
  for (auto &c : r.szUserName) c = u'a';  // no terminator within the field
  ApplyAuthSettingsToPageData(&block, &r);
  EXPECT_EQ(block.nUserPassLen, 81);
  EXPECT_EQ(block.nDepartmentPassLen, 0);
  EXPECT_EQ(block.szUserName[80], 0);
  // A null block or a null record must simply return; these two calls have no result to compare.
  ApplyAuthSettingsToPageData(nullptr, &r);
  ApplyAuthSettingsToPageData(&block, nullptr);

  std::memcpy(block.ExpenseCodePass, "EXP", 3);
  block.nExpenseCodePassLen = 3;
  JobUserAuthRecord job = MakeJobUserAuthRecord(block);
  EXPECT_EQ(job.nExpenseCodePassLen, 3);
  EXPECT_EQ(std::memcmp(job.ExpenseCodePass, "EXP", 3), 0);
}

// What the block saves reads back into another block; empty passwords are zero-length values.
TEST_F(AuthStore, SaveAndLoadRoundTrip) {
  OEMDEV block = GetOEMDevTemplate();
  block.nUserType = 1;
  // 12 bytes are the five letters of the name and their terminator.
  std::memcpy(block.szUserName, u"carol", 12);
  std::memcpy(block.UserPass, "\x01\x02\x03", 3);
  block.nUserPassLen = 3;
  std::memcpy(block.szDepartmentName, u"d1", 6);
  block.nDepartmentPassLen = 0;
  // A negative setting shows that the sign survives storage in an unsigned DWORD.
  block.nServerSetting = -2;
  block.nSecurePrintPassLen = 0;
  block.nPassCopyPassLen = 0;
  block.nOutputMethod = 5;
  EXPECT_TRUE(SaveAuthSettings(Place(), &block));

  HKEY key = Key(u"AccountTrack");
  // The size starts at 99 so that the 0 expected below must have been set by the query. With no
  // data pointer the query reports only type and size.
  DWORD type = 0, size = 99;
  EXPECT_EQ(RegQueryValueExW(key, u"DepartmentPass", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_BINARY));
  EXPECT_EQ(size, 0u);
  RegCloseKey(key);
  key = Key(u"Authentication");
  DWORD server = 0;
  size = sizeof server;
  EXPECT_EQ(RegQueryValueExW(key, u"UserServerSetting", nullptr, &type, reinterpret_cast<BYTE *>(&server), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(server, 0xFFFFFFFEu);  // sign-extended
  RegCloseKey(key);

  OEMDEV loaded = GetOEMDevTemplate();
  // A stale length of 9 proves that loading a zero-length password sets the length to 0 rather
  // than skipping the field.
  loaded.nDepartmentPassLen = 9;
  // The flag starts as TRUE because the load is expected to clear it.
  BOOL flag = TRUE;
  EXPECT_TRUE(LoadAuthSettings(Place(), &loaded, &flag, 0));
  EXPECT_FALSE(flag);
  EXPECT_EQ(loaded.nUserType, 1);
  EXPECT_EQ(std::u16string(loaded.szUserName), u"carol");
  EXPECT_EQ(loaded.nUserPassLen, 3);
  EXPECT_EQ(std::memcmp(loaded.UserPass, "\x01\x02\x03", 3), 0);
  EXPECT_EQ(std::u16string(loaded.szDepartmentName), u"d1");
  EXPECT_EQ(loaded.nDepartmentPassLen, 0);
  EXPECT_EQ(loaded.nServerSetting, -2);
  EXPECT_EQ(loaded.nOutputMethod, 5);
}

TEST_F(AuthStore, LoadWithNothingStoredGivesDefaults) {
  OEMDEV block = GetOEMDevTemplate();
  // These leftovers must not survive: a load that finds nothing puts the defaults into the block
  // instead of keeping what was there. The null flag pointer is allowed, and the last argument, 2,
  // becomes the output method.
  block.nUserType = 1;
  block.nUserPassLen = 4;
  block.nServerSetting = 3;
  EXPECT_FALSE(LoadAuthSettings(Place(), &block, nullptr, 2));
  EXPECT_EQ(block.nUserType, 0);
  EXPECT_EQ(block.nServerSetting, 1);
  EXPECT_EQ(block.nUserPassLen, 0);
  EXPECT_EQ(block.szUserName[0], 0);
  EXPECT_EQ(block.nOutputMethod, 2);
  EXPECT_FALSE(LoadAuthSettings(Place(), nullptr, nullptr, 2));
}

TEST_F(AuthStore, MiddleServerFlagsCountersAndDeletes) {
  DWORD value = 9;
  // A failed read leaves the caller's variable alone, so the 9 set before the call is still there.
  EXPECT_FALSE(ReadUpdateFlag(Place(), &value));
  EXPECT_EQ(value, 9u);
  EXPECT_TRUE(SetUpdateFlag(Place(), 2));
  EXPECT_TRUE(ReadUpdateFlag(Place(), nullptr));  // presence only
  EXPECT_TRUE(ReadUpdateFlag(Place(), &value));
  EXPECT_EQ(value, 2u);
  // A count close to the signed maximum comes back unchanged.
  EXPECT_TRUE(WriteUpdateCount(Place(), 0x7FFFFFFE));
  EXPECT_TRUE(ReadUpdateCount(Place(), &value));
  EXPECT_EQ(value, 0x7FFFFFFEu);

  BYTE record[kInterimRecordSize] = {7};
  EXPECT_TRUE(WriteInterimUI(Place(), record));
  EXPECT_TRUE(WriteInterimUITmp(Place(), record));
  // Deleting one record must leave its temporary counterpart readable, since the two are separate
  // values under the same key.
  EXPECT_TRUE(DeleteInterimUI(Place()));
  EXPECT_FALSE(ReadInterimUI(Place(), record));
  EXPECT_TRUE(ReadInterimUITmp(Place(), record));
  EXPECT_TRUE(DeleteInterimUITmp(Place()));
  EXPECT_TRUE(DeleteInterimUITmp(Place()));  // already gone is no failure
  EXPECT_FALSE(ReadInterimUITmp(Place(), record));

  HKEY middle = OpenMiddleServerKey(Place());
  ASSERT_NE(middle, nullptr);
  // The size has to hold the buffer's capacity before the query, which replaces it with the stored
  // size.
  DWORD type = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueExW(middle, u"UpdateFlag", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_DWORD));
  RegCloseKey(middle);
  // Without the first path part there is no key to open, and a setter on such a place reports
  // failure.
  EXPECT_EQ(OpenMiddleServerKey(StorePlace{printer_, nullptr}), nullptr);
  EXPECT_FALSE(SetUpdateFlag(StorePlace{printer_, nullptr}, 1));
}

}  // namespace
