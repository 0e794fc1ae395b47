/*
 * Checks the helpers that answer questions about a printer, and those that show stored message
 * texts. For the first group the fixture installs a driver and a printer and keeps an open handle;
 * the tests then change the spooler or the registry directly and read the result back through the
 * helpers, so both sides have to agree on value names, types and sizes. The message tests fill the
 * process-wide text pools from a model and look at the recorded message boxes, and their fixture
 * clears both afterwards.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "helpers_support.h"
#include "library_generation_scope.h"
#include "message_texts.h"
#include "oemdev_block.h"
#include "qv/ui_test.h"
#include "settings_helpers.h"
#include "spooler_fixture.h"
#include "user_key.h"
#include "win/security.h"

namespace {

class PrinterHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    // A printer can only be added for an installed driver and only an existing printer can be
    // opened, so these three calls keep their order. Full access is asked for because tests also
    // write printer data and attributes.
    spltest::add_test_driver();
    spltest::add_test_printer(u"NUL:");
    h_ = spltest::open(spltest::kPrinter, PRINTER_ALL_ACCESS);
  }
  void TearDown() override { ClosePrinter(h_); }
  void SetData(const char16_t *name, DWORD type, const void *data, DWORD size) {
    ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(name), type, static_cast<BYTE *>(const_cast<void *>(data)), size),
              0u);
  }
  HANDLE h_ = nullptr;
};

TEST_F(PrinterHelpers, NamesAreCutToTheBuffer) {
  WCHAR name[260];
  ASSERT_TRUE(GetPrinterName(h_, name, 260));
  EXPECT_EQ(std::u16string(name), spltest::kPrinter);
  // Filled without a terminator, so the comparison below shows that the helper writes one: five
  // cells hold four characters and the zero.
  WCHAR small[5] = {u'x', u'x', u'x', u'x', u'x'};
  ASSERT_TRUE(GetPrinterName(h_, small, 5));
  EXPECT_EQ(std::u16string(small), u"QV T");

  WCHAR driver[260];
  ASSERT_TRUE(GetDriverName(h_, driver));
  EXPECT_EQ(std::u16string(driver), spltest::kDriver);
  const WCHAR *exported = GetDriverNameForExport(h_);
  EXPECT_EQ(std::u16string(exported), spltest::kDriver);
  EXPECT_EQ(GetDriverNameForExport(nullptr), exported);  // the same buffer, emptied by the failure
  EXPECT_EQ(exported[0], 0);

  // Both buffers still hold the names read above, so a zero in front shows that a failed call
  // empties the caller's buffer.
  EXPECT_FALSE(GetPrinterName(nullptr, name, 260));
  EXPECT_EQ(name[0], 0);
  EXPECT_FALSE(GetDriverName(nullptr, driver));
  EXPECT_EQ(driver[0], 0);
}

TEST_F(PrinterHelpers, CompanyNameIsCutAndZeroFilled) {
  WCHAR buffer[8];
  // The fill leaves no terminator in the buffer; eight cells must come back as at most seven
  // characters of the name and a zero.
  std::fill_n(buffer, 8, u'x');
  CopyCompanyName(buffer, 8);
  std::u16string company = qv::stores::GetCompanyName();
  EXPECT_EQ(std::u16string(buffer), company.substr(0, 7));
  WCHAR wide[64];
  CopyCompanyName(wide, 64);
  EXPECT_EQ(std::u16string(wide), company);
}

TEST_F(PrinterHelpers, RawOnlyAttribute) {
  EXPECT_FALSE(IsRawOnlyPrinter(h_));
  DWORD needed = 0;
  // The first call only asks for the size in bytes, since the record is followed by its strings.
  // The flag is then added to the attributes just read, so the others stay as they are.
  GetPrinterW(h_, 4, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterW(h_, 4, info.data(), needed, &needed));
  reinterpret_cast<PRINTER_INFO_4W *>(info.data())->Attributes |= PRINTER_ATTRIBUTE_RAW_ONLY;
  ASSERT_TRUE(SetPrinterW(h_, 4, info.data(), 0));
  EXPECT_TRUE(IsRawOnlyPrinter(h_));
  EXPECT_FALSE(IsRawOnlyPrinter(nullptr));
}

TEST_F(PrinterHelpers, ConnectionMeansNoLocalPrinterKey) {
  // The spooler makes the key of every local printer; without it the printer reads as a connection.
  EXPECT_FALSE(IsPrinterConnection(h_));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Control\\Print\\Printers", 0,
                          KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  // The handle stays open while the key goes, so the changed answer shows that the registry is
  // looked at on each call.
  ASSERT_EQ(RegDeleteTreeW(key, std::u16string(spltest::kPrinter).c_str()), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(IsPrinterConnection(h_));
  EXPECT_FALSE(IsPrinterConnection(nullptr));  // a failure is no connection
}

TEST_F(PrinterHelpers, ExcelJobCtrlLivesInTheUsersExistingKey) {
  ModelInfo model{};
  model.nDefaultSettings = 3;  // the ExcelJobCtrl default
  // Neither the default nor a stored value, so the 3 below shows that a failed read still fills in
  // the model's default.
  LONG value = -1;
  EXPECT_FALSE(ReadExcelJobCtrl(h_, &value, &model));
  EXPECT_EQ(value, 3);
  EXPECT_FALSE(WriteExcelJobCtrl(h_, 1));  // the key is not created

  HKEY key = nullptr;
  std::u16string path = qv::stores::UserKeyPath(spltest::kDriver, spltest::kPrinter);
  // Leaves the user's key in place, which is why the same write that failed above now succeeds.
  ASSERT_EQ(qv::stores::OpenUserRegistryKey(path.c_str(), &key), ERROR_SUCCESS);
  ASSERT_TRUE(WriteExcelJobCtrl(h_, 1));
  ASSERT_TRUE(ReadExcelJobCtrl(h_, &value, &model));
  EXPECT_EQ(value, 1);
  EXPECT_EQ(GetExcelJobCtrl(h_, &model), 1);

  const char16_t *text = u"1";
  // Four bytes are the digit and its terminator, the same size as a DWORD, so only a check of the
  // type can turn this value down.
  ASSERT_EQ(RegSetValueExW(key, u"ExcelJobCtrl", 0, REG_SZ, reinterpret_cast<const BYTE *>(text), 4), ERROR_SUCCESS);
  EXPECT_FALSE(ReadExcelJobCtrl(h_, &value, &model));  // a value of another type is not the user's choice
  EXPECT_EQ(value, 3);
  RegCloseKey(key);
}

// Inside the spooler, impersonating the printing user: the 2016 library keeps the value in that user's hive, the
// 2012 library in the hive of the account the process runs as.
TEST_F(PrinterHelpers, ExcelJobCtrlHiveByGeneration) {
  const std::u16string path = qv::stores::UserKeyPath(spltest::kDriver, spltest::kPrinter);
  const char16_t *kPrintingUser = u"S-1-5-21-7-7-7-1107";
  // Creates the key through the registry itself, because WriteExcelJobCtrl does not create it. The
  // values 5, 7 and the model's 3 differ, so each read tells which source answered.
  auto store = [&](HKEY root, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
    ASSERT_EQ(RegSetValueExW(key, u"ExcelJobCtrl", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), 4), 0);
    RegCloseKey(key);
  };
  store(HKEY_CURRENT_USER, 5);  // the process's own account
  {
    qv::ScopedImpersonation user(kPrintingUser);
    HKEY hive = nullptr;
    // RegOpenCurrentUser follows the impersonated thread, while HKEY_CURRENT_USER, used above, was
    // resolved for the process's own account.
    ASSERT_EQ(RegOpenCurrentUser(KEY_ALL_ACCESS, &hive), 0);
    store(hive, 7);
    RegCloseKey(hive);
  }
  ModelInfo model{};
  model.nDefaultSettings = 3;
  auto read = [&](ModelGeneration g, bool impersonating) {
    qvtest::LibraryGenerationScope scope(g);
    // Declared outside the condition so that the impersonation lasts through the read; an object
    // inside the if would end it before the call.
    std::optional<qv::ScopedImpersonation> user;
    if (impersonating) user.emplace(kPrintingUser);
    return GetExcelJobCtrl(h_, &model);
  };
  EXPECT_EQ(read(ModelGeneration::k2016, true), 7);
  EXPECT_EQ(read(ModelGeneration::k2012, true), 5);
  EXPECT_EQ(read(ModelGeneration::k2012, false), 5);
  {
    qvtest::LibraryGenerationScope scope(ModelGeneration::k2016);
    qv::ScopedImpersonation user(kPrintingUser);
    ASSERT_TRUE(WriteExcelJobCtrl(h_, 8));
  }
  EXPECT_EQ(read(ModelGeneration::k2016, true), 8);
  EXPECT_EQ(read(ModelGeneration::k2012, true), 5);  // the process's own hive is untouched
  {
    qvtest::LibraryGenerationScope scope(ModelGeneration::k2012);
    // Nobody is impersonated here, so 9 goes to the process's own hive and the printing user's 8
    // must survive it.
    ASSERT_TRUE(WriteExcelJobCtrl(h_, 9));
  }
  EXPECT_EQ(read(ModelGeneration::k2012, true), 9);
  EXPECT_EQ(read(ModelGeneration::k2016, true), 8);
}

TEST_F(PrinterHelpers, StoredDefaultBlockMustBeWhole) {
  OEMDEV stored = GetOEMDevTemplate();
  stored.nCopies = 7;
  // Comes after the last change to the block, since the checksum covers the contents as they stand
  // when it is computed.
  UpdateOEMDevChecksum(&stored);
  EXPECT_FALSE(ReadDefaultOEMDev(h_, nullptr));

  std::vector<BYTE> bytes(reinterpret_cast<BYTE *>(&stored), reinterpret_cast<BYTE *>(&stored) + sizeof stored);
  // One byte short and one byte long are both refused, and the caller's block keeps its template
  // values.
  for (DWORD size : {kOEMDevSize - 1, kOEMDevSize + 1}) {
    bytes.resize(size);
    SetData(u"DefaultOEMDEV", REG_BINARY, bytes.data(), size);
    OEMDEV out = GetOEMDevTemplate();
    EXPECT_FALSE(ReadDefaultOEMDev(h_, &out)) << size;
    EXPECT_EQ(+out.nCopies, GetOEMDevTemplate().nCopies) << size;
  }
  SetData(u"DefaultOEMDEV", REG_BINARY, &stored, sizeof stored);
  // Without an output block the call only reports whether a whole block is stored; before anything
  // was stored the same call gave false.
  EXPECT_TRUE(ReadDefaultOEMDev(h_, nullptr));
  OEMDEV out = {};
  ASSERT_TRUE(ReadDefaultOEMDev(h_, &out));
  EXPECT_EQ(std::memcmp(&out, &stored, sizeof out), 0);
}

class MessageSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    // The literal puts two backslashes and an n into the model text, which the pool then holds as
    // one backslash and an n. The model ends with SetUp, so the tests rely on the pools outliving
    // it.
    ModelFixture model("[MessageStr] items\nMSG_001 \"Paper\"\nMSG_002 \"Line one\\\\nline two\"\n");
    qv::stores::VmdLoadTextPools(model.file);
    qv::ui_test::answer_message_box(IDOK);
  }
  void TearDown() override {
    qv::stores::ClearTextPools();
    qv::ui_test::reset();
  }
};

TEST_F(MessageSlots, BoxOnlyWhenBothSlotsHoldText) {
  using qv::stores::TextPool;
  // Eight characters, the backslash and the n, and eight more make 18. The box below shows that
  // pair as a space and a line break.
  EXPECT_EQ(GetMessageSlotLength(TextPool::Message, 2), 18);  // the stored text keeps its backslash-n
  for (int index : {-1, 3, 999, 100000}) EXPECT_EQ(GetMessageSlotLength(TextPool::Message, index), 0) << index;

  // First the text slot is empty, then the caption slot; either one is enough to keep the box
  // away.
  EXPECT_FALSE(ShowMessageSlots(nullptr, 1, 3));
  EXPECT_FALSE(ShowMessageSlots(nullptr, 999, 2));
  EXPECT_TRUE(qv::ui_test::message_boxes().empty());
  EXPECT_TRUE(ShowMessageSlots(nullptr, 1, 2));
  auto boxes = qv::ui_test::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Paper");
  EXPECT_EQ(boxes[0].text, u"Line one \nline two");
  EXPECT_EQ(boxes[0].flags & MB_ICONMASK, UINT(MB_ICONWARNING));
}

}  // namespace
