// The UI driver's working record, built from the printer's stored DEVMODE and device settings (or a default
// record), with the caller's DEVMODE merged in, over a test settings library with the DEVMODE exports.
#include <filesystem>
#include <vector>

#include "devmode_support.h"
#include "ui_module.h"
#include "working_record.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a printer with an open handle, while the UI module is set once and shared by the
// tests of a process. SetUp copies without an overwrite option, so it needs a root in which the
// two files do not exist yet.
class WorkingRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path folder = qvtest::root() / "drive_c" / "drv";
    fs::create_directories(folder);
    // The model file must be in place before the library is loaded, because the library builds its
    // model while it attaches to the process.
    fs::copy_file(qvtest::driver_dir() / "QVPDRJ1D.VMD", folder / "QVPDRJ1D.VMD");
    fs::copy_file(QV_FAKE_SETTINGS_LIBRARY, folder / "QVPDRJ1U.DLL");
    // The settings library stands in for the UI driver's own module: its siblings are the ones wanted.
    if (!UiModule()) SetUiModule(LoadLibraryW(u"C:\\drv\\QVPDRJ1U.DLL"));
    ASSERT_NE(UiModule(), nullptr);
    name_ = AddPrinterWithDriver(u"Sheet Printer", u"RXT410 PCL");
    printer_ = std::make_unique<OpenedPrinter>(name_);
  }
  HANDLE h() const { return printer_->get(); }

  // Stores a driver DEVMODE with `copies` as the printer's own.
  void StorePrinterDevMode(WORD copies) {
    // Starts from a default working record, so that only the copies differ from what a merge
    // without input gives. A failed ASSERT in this helper ends the helper, not the test that
    // called it.
    auto record = MergeDevModeThroughSettings(h(), name_.c_str(), nullptr, 0, {});
    ASSERT_NE(record, nullptr);
    record->devmode.block.nCopies = copies;
    // Sealing comes after the change of copies, because the checksum has to cover the new value.
    SealDriverDevMode(&record->devmode);
    std::vector<BYTE> info(4096);
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterW(h(), 2, info.data(), 4096, &needed));
    auto *pi = reinterpret_cast<PRINTER_INFO_2W *>(info.data());
    // The pointer leads to the public part, and the driver's block follows it in the same record.
    // The record must therefore live until SetPrinterW has returned.
    pi->pDevMode = &record->devmode.dm;
    pi->pSecurityDescriptor = nullptr;
    ASSERT_TRUE(SetPrinterW(h(), 2, info.data(), 0)) << GetLastError();
  }
  // Checks the driver part of a full record, kDriverDevModeSize bytes, against the record's own
  // block. The device settings behind it are not looked at.
  static bool Valid(const FullDevMode &record) {
    return CheckDriverDevMode({reinterpret_cast<const BYTE *>(&record), kDriverDevModeSize}, record.devmode.block,
                              true) == DevModeFault::None;
  }

  std::u16string name_;
  std::unique_ptr<OpenedPrinter> printer_;
};

TEST_F(WorkingRecord, WithoutAStoredRecordADefaultOneIsBuiltSealedAndStamped) {
  auto record = MergeDevModeThroughSettings(h(), name_.c_str(), nullptr, 0, {});
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(Valid(*record));
  EXPECT_EQ(record->devmode.dm.dmPaperSize, 9);
  EXPECT_EQ(record->settings.Options.OptionCount, 5u);
  // The expected host name is 15 characters long and stops in the middle of a word.
  EXPECT_EQ(std::u16string(record->devmode.block.szHostExeName), u"ui_working_reco");
}

// The order of the calls matters. The printer's DEVMODE with 7 copies is stored first, yet a merge
// with mode 0 still gives the default 1. Only after the write-back has stored device settings does
// the same merge return 7.
TEST_F(WorkingRecord, TheStoredRecordIsTakenOnlyWithItsDeviceSettings) {
  StorePrinterDevMode(7);
  auto without = MergeDevModeThroughSettings(h(), name_.c_str(), nullptr, 0, {});
  EXPECT_EQ(without->devmode.block.nCopies, 1);  // no device settings stored yet: a default record
  // Called for what it stores; the returned record is dropped. The printer's own DEVMODE must keep
  // its 7 copies through this call, or the last merge could not find them.
  MergeDevModeThroughSettings(h(), name_.c_str(), nullptr, kRecordWriteBack, {});  // stores the device settings
  auto with = MergeDevModeThroughSettings(h(), name_.c_str(), nullptr, 0, {});
  EXPECT_EQ(with->devmode.block.nCopies, 7);
  EXPECT_TRUE(Valid(*with));
}

TEST_F(WorkingRecord, AnIncomingDevModeIsMergedAndItsBlockTakenWhenValid) {
  // A public DEVMODE without driver data: dmDriverExtra stays 0, so there is no block to take and
  // the 3 copies can only arrive through the public field.
  DEVMODEW plain{};
  plain.dmSpecVersion = DM_SPECVERSION;
  plain.dmSize = sizeof plain;
  plain.dmFields = DM_COPIES;
  plain.dmCopies = 3;
  auto merged = MergeDevModeThroughSettings(h(), name_.c_str(), &plain, kRecordMergeIn, {});
  EXPECT_EQ(merged->devmode.block.nCopies, 3);
  EXPECT_TRUE(Valid(*merged));
  // The same input without kRecordMergeIn must have no effect, which leaves the default of 1 copy.
  auto ignored = MergeDevModeThroughSettings(h(), name_.c_str(), &plain, 0, {});
  EXPECT_EQ(ignored->devmode.block.nCopies, 1);

  auto own = MergeDevModeThroughSettings(h(), name_.c_str(), nullptr, 0, {});
  own->devmode.block.nScale = 55;
  // With no public field marked, the scale of 55 can reach the merged record only through the
  // driver's block.
  own->devmode.dm.dmFields = 0;
  SealDriverDevMode(&own->devmode);
  auto taken = MergeDevModeThroughSettings(h(), name_.c_str(), &own->devmode.dm, kRecordMergeIn, {});
  EXPECT_EQ(taken->devmode.block.nScale, 55);
  own->devmode.block.nScale = 66;  // the checksum no longer matches: the block is not taken
  auto refused = MergeDevModeThroughSettings(h(), name_.c_str(), &own->devmode.dm, kRecordMergeIn, {});
  EXPECT_NE(refused->devmode.block.nScale, 66);
}

TEST_F(WorkingRecord, TheOutputGetsWhatItsModeAndSizeAllow) {
  // The three sizes fit the public DEVMODEW, the driver DEVMODE and the full record. The 0xEE fill
  // makes bytes that were not written differ from the expected ones.
  std::vector<BYTE> small(sizeof(DEVMODEW), 0xEE), large(kDriverDevModeSize, 0xEE), whole(kFullDevModeSize, 0xEE);
  auto record = MergeDevModeThroughSettings(h(), name_.c_str(), nullptr, kRecordCopyPublic,
                                            {small.data(), static_cast<DWORD>(small.size())});
  EXPECT_EQ(std::memcmp(small.data(), &record->devmode.dm, sizeof(DEVMODEW)), 0);
  MergeDevModeThroughSettings(h(), name_.c_str(), nullptr, kRecordCopyPublic,
                              {large.data(), static_cast<DWORD>(large.size())});
  // This passes only if the driver's block was copied too, with a checksum that matches.
  EXPECT_TRUE(CheckDriverDevMode({large.data(), large.size()}, record->devmode.block, true) == DevModeFault::None);
  MergeDevModeThroughSettings(h(), name_.c_str(), nullptr, kRecordCopyWhole,
                              {whole.data(), static_cast<DWORD>(whole.size())});
  // Only the whole-record mode is checked for device settings, which start at
  // kFullDevModeSettingsAt behind the driver DEVMODE.
  EXPECT_EQ(std::memcmp(whole.data() + kFullDevModeSettingsAt, &record->settings, kDeviceSettingsSize), 0);
}

}  // namespace
