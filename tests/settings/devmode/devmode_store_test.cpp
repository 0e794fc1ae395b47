// The device settings as printer data: two chunks that round-trip, and the readers' answers when a chunk is
// missing or damaged.
#include <vector>

#include "devmode_support.h"

namespace {

// Saves device settings as printer data and reads them back, first intact and then with chunks
// deleted or replaced. The block is split over two values, Private DevMode01 and Private
// DevMode02, and the block readers succeed only if both together give the full 1248 bytes. The
// options reader works on the same values but falls back to the installed model's options when
// neither exists, which is why the fixture holds a DemoModel beside the open printer.
class DeviceSettingsStore : public ::testing::Test {
 protected:
  void SetUp() override { printer_ = std::make_unique<OpenedPrinter>(AddPrinterWithDriver(u"Store Printer", u"RXT410 PCL")); }
  HANDLE h() const { return printer_->get(); }
  DeviceSettingsBlock Marked() const {
    DeviceSettingsBlock s{};
    // Neighbouring bytes differ and a value recurs only after 256 bytes, so small shifts show up
    // in a comparison: byte 0 is 1, byte 36 is 253 and byte 37 wraps to 4.
    for (std::size_t i = 0; i < sizeof s; ++i) reinterpret_cast<BYTE *>(&s)[i] = static_cast<BYTE>(i * 7 + 1);
    return s;
  }
  DWORD StoredSize(const char16_t *name) const {
    DWORD type = 0, needed = 0;
    // With no buffer the call reports failure but still stores the value's size in needed, so its
    // result is not checked.
    GetPrinterDataW(h(), const_cast<LPWSTR>(name), &type, nullptr, 0, &needed);
    return needed;
  }
  DemoModel model;
  std::unique_ptr<OpenedPrinter> printer_;
};

TEST_F(DeviceSettingsStore, TheBlockRoundTripsInTwoChunks) {
  DeviceSettingsBlock written = Marked();
  ASSERT_TRUE(WriteDeviceSettingsData(h(), &written));
  EXPECT_EQ(StoredSize(u"Private DevMode01"), 1024u);
  EXPECT_EQ(StoredSize(u"Private DevMode02"), 224u);
  DeviceSettingsBlock read{};
  EXPECT_TRUE(ReadDeviceSettingsData(h(), &read));
  EXPECT_EQ(std::memcmp(&read, &written, sizeof read), 0);
  DeviceSettingsBlock accepted{};
  EXPECT_TRUE(ReadPrivateDevModePrinterData(h(), &accepted));
  EXPECT_EQ(std::memcmp(&accepted, &written, sizeof accepted), 0);
  DeviceOptionBlock options{};
  // Success is 0 here, unlike the BOOL readers above.
  EXPECT_EQ(ReadStoredDeviceOptions(h(), &options), 0u);
  EXPECT_EQ(std::memcmp(&options, &written.Options, sizeof options), 0);
}

TEST_F(DeviceSettingsStore, MissingOrDamagedChunks) {
  DeviceSettingsBlock written = Marked();
  ASSERT_TRUE(SavePrivateDevModePrinterData(h(), &written));
  ASSERT_EQ(DeletePrinterDataW(h(), const_cast<LPWSTR>(u"Private DevMode02")), static_cast<DWORD>(ERROR_SUCCESS));
  // Filled with the pattern so that the zero check below proves the failed reads cleared the
  // block.
  DeviceSettingsBlock read = Marked();
  EXPECT_FALSE(ReadDeviceSettingsData(h(), &read));
  // Has to come straight after the failed read, before another call can replace the error code.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(ReadPrivateDevModePrinterData(h(), &read));
  for (BYTE b : std::span<const BYTE>(reinterpret_cast<const BYTE *>(&read), sizeof read)) ASSERT_EQ(b, 0);

  // A second chunk longer than the bytes that remain is not read into the block.
  std::vector<BYTE> tooLong(600, 0x5A);
  // After a first chunk of 1024 bytes only 224 of the 1248 remain, so 600 would run past the end
  // of the block.
  ASSERT_EQ(SetPrinterDataW(h(), const_cast<LPWSTR>(u"Private DevMode02"), REG_BINARY, tooLong.data(), 600),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(ReadPrivateDevModePrinterData(h(), &read));
  // A short first chunk leaves the total below 1248: refused.
  std::vector<BYTE> shortChunk(1000, 1), second(224, 2);
  SetPrinterDataW(h(), const_cast<LPWSTR>(u"Private DevMode01"), REG_BINARY, shortChunk.data(), 1000);
  SetPrinterDataW(h(), const_cast<LPWSTR>(u"Private DevMode02"), REG_BINARY, second.data(), 224);
  // Both values exist and neither is too long, but 1000 + 224 is 1224, 24 bytes short.
  EXPECT_FALSE(ReadPrivateDevModePrinterData(h(), &read));
}

TEST_F(DeviceSettingsStore, StoredOptionsFallBackToTheModelsOnlyWhenNothingIsStored) {
  DeviceOptionBlock options{};
  EXPECT_EQ(ReadStoredDeviceOptions(h(), &options), 0u);
  EXPECT_EQ(std::memcmp(&options, &model.options(), sizeof options), 0);
  // A damaged first chunk (longer than 1024 bytes) is an error, not a reason for defaults.
  std::vector<BYTE> tooLong(2000, 3);
  SetPrinterDataW(h(), const_cast<LPWSTR>(u"Private DevMode01"), REG_BINARY, tooLong.data(), 2000);
  EXPECT_EQ(ReadStoredDeviceOptions(h(), &options), 4u);
}

}  // namespace
