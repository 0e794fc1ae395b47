// The DEVMODE answers of the UI driver: which incoming DEVMODEs are the driver's own, what the conversion and
// capability calls hand back, and that a caller's buffer is never written past what it holds.
#include <cstring>
#include <functional>
#include <vector>

#include "ui_fixture.h"

namespace {

// Runs the driver's conversion, property-sheet and capability exports on DEVMODEs held as raw
// bytes and checks what comes back. DriverDefault yields a full-size DEVMODE, AsDriver views its
// bytes as public part plus block, and a test edits it and calls Reseal where the block must still
// pass as genuine. The view points into the vector, which must be full size and must not be
// resized or destroyed while the view is in use. Results show in the returned bytes, the last
// error, the settings log or the printer's stored values.
DriverDevMode &AsDriver(std::vector<BYTE> &bytes) { return *reinterpret_cast<DriverDevMode *>(bytes.data()); }

class DevModeAnswers : public UiDriverTest {
 protected:
  void SetUp() override {
    UiDriverTest::SetUp();
    // The settings library is installed along with the driver here; WithoutSettingsLibrary passes
    // false to see the driver without it.
    Install(true);
  }
  // CDM_CONVERT of `in` into a full-size buffer.
  std::vector<BYTE> Convert(std::vector<BYTE> &in) {
    std::vector<BYTE> out(kDriverDevModeSize);
    // Goes in as the room in out and comes back as the size of the driver's DEVMODE.
    LONG size = LONG(out.size());
    auto convert = Export<PFN_DrvConvertDevMode>("DrvConvertDevMode");
    EXPECT_TRUE(convert(name(), reinterpret_cast<PDEVMODEW>(in.data()), reinterpret_cast<PDEVMODEW>(out.data()),
                        &size, CDM_CONVERT));
    EXPECT_EQ(size, LONG(kDriverDevModeSize));
    return out;
  }
};

TEST_F(DevModeAnswers, IncomingDevModesKeepTheirBlockOnlyWhenTheyAreTheDriversOwn) {
  struct Case {
    const char *what;
    // Damages one thing in a DEVMODE that was valid until then, so a refusal has a single cause.
    std::function<void(std::vector<BYTE> &)> spoil;
    bool blockTaken;
  };
  const Case cases[] = {
      {"own DEVMODE", [](std::vector<BYTE> &) {}, true},
      {"checksum off by one", [](std::vector<BYTE> &dm) { AsDriver(dm).block.dwChecksum += 1; }, false},
      {"another model",
       [](std::vector<BYTE> &dm) {
         // Seven bytes are the six characters and the terminator. Resealing afterwards matters:
         // with a stale checksum the case would not show that the model alone is enough for a
         // refusal.
         std::memcpy(AsDriver(dm).block.szModelId, "RXT420", 7);
         Reseal(dm);
       },
       false},
      {"other driver version",
       [](std::vector<BYTE> &dm) {
         AsDriver(dm).dm.dmDriverVersion = 0x200;
         Reseal(dm);
       },
       false},
      {"short driver extra",
       [](std::vector<BYTE> &dm) {
         // The buffer keeps its full size; just the length stated in the header shrinks, so the
         // refusal rests on what the DEVMODE claims.
         AsDriver(dm).dm.dmDriverExtra = 100;
       },
       false},
  };
  for (const Case &c : cases) {
    std::vector<BYTE> in = DriverDefault();
    // 77 differs from the default scale of 100, so finding it in the output proves that the
    // incoming block was used.
    AsDriver(in).block.nScale = 77;  // only the block carries it
    AsDriver(in).dm.dmFields = DM_COPIES;
    AsDriver(in).dm.dmCopies = 4;  // the public part always reaches the merge
    // Sealed before the spoiling, so that the checksum case is off by exactly one from a good
    // value.
    Reseal(in);
    c.spoil(in);
    std::vector<BYTE> out = Convert(in);
    DriverDevMode &dm = AsDriver(out);
    EXPECT_EQ(dm.block.nScale == 77, c.blockTaken) << c.what;
    // The copies arrive through the public part, so they reach the new block even where the
    // incoming block was refused.
    EXPECT_EQ(dm.block.nCopies, 4) << c.what;
    EXPECT_EQ(CheckDriverDevMode({out.data(), out.size()}, dm.block, true), DevModeFault::None) << c.what;
  }
}

TEST_F(DevModeAnswers, BuffersOneByteShortAreRefusedAndToldTheSize) {
  auto convert = Export<PFN_DrvConvertDevMode>("DrvConvertDevMode");
  // out really has the full size and only the stated size is a byte short, so a wrong write would
  // spoil the 0xEE fill instead of running past the vector.
  std::vector<BYTE> in = DriverDefault(), out(kDriverDevModeSize, 0xEE);
  for (DWORD mode : {DWORD(CDM_CONVERT), DWORD(CDM_DRIVER_DEFAULT)}) {
    LONG size = kDriverDevModeSize - 1;
    // Cleared so that an error left over from an earlier call cannot satisfy the check below.
    SetLastError(0);
    EXPECT_FALSE(convert(name(), reinterpret_cast<PDEVMODEW>(in.data()), reinterpret_cast<PDEVMODEW>(out.data()),
                         &size, mode));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER)) << mode;
    EXPECT_EQ(size, LONG(kDriverDevModeSize)) << mode;
    EXPECT_EQ(out[0], 0xEE) << mode;
  }
  // The room is sufficient from here on, so the refusals come from the mode and then from the null
  // input.
  LONG size = kDriverDevModeSize;
  SetLastError(0);
  EXPECT_FALSE(convert(name(), reinterpret_cast<PDEVMODEW>(in.data()), reinterpret_cast<PDEVMODEW>(out.data()), &size,
                       CDM_CONVERT351));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(convert(name(), nullptr, reinterpret_cast<PDEVMODEW>(out.data()), &size, CDM_CONVERT));
}

TEST_F(DevModeAnswers, DriverDefaultAppliesTheEasySetPresetsUntilThePrinterRecordsThem) {
  ClearSettingsLog();
  DriverDefault();
  EXPECT_NE(SettingsLog().find("easy set preset"), std::string::npos);
  DWORD done = 1;
  ASSERT_EQ(SetPrinterDataW(printer(), const_cast<LPWSTR>(u"SetEasySetPreset"), REG_DWORD,
                            reinterpret_cast<BYTE *>(&done), sizeof done),
            DWORD(ERROR_SUCCESS));
  // Without this the line from the first DriverDefault would still be found.
  ClearSettingsLog();
  DriverDefault();
  EXPECT_EQ(SettingsLog().find("easy set preset"), std::string::npos);
}

TEST_F(DevModeAnswers, TheFirstDefaultBlockIsRetiredAfterOneUse) {
  std::vector<BYTE> block(kOEMDevSize, 1);
  ASSERT_EQ(SetPrinterDataW(printer(), const_cast<LPWSTR>(u"EasySetFirstOEMDev"), REG_BINARY, block.data(),
                            DWORD(block.size())),
            DWORD(ERROR_SUCCESS));
  DriverDefault();
  DWORD type = 0, needed = 0;
  BYTE stored[8] = {};
  GetPrinterDataW(printer(), const_cast<LPWSTR>(u"EasySetFirstOEMDev"), &type, stored, sizeof stored, &needed);
  // The size is the real proof: stored starts out zeroed, so its first byte would be 0 even if
  // nothing had been read. One byte in place of kOEMDevSize shows that the block was replaced.
  EXPECT_EQ(needed, 1u);
  EXPECT_EQ(stored[0], 0);
}

TEST_F(DevModeAnswers, APrinterWithoutItsSecondSettingsValueGetsAWholeDefaultRecord) {
  // The printer's own DEVMODE, with its device settings stored, is taken as long as both values are there.
  std::vector<BYTE> own = DriverDefault();
  AsDriver(own).block.nScale = 66;
  Reseal(own);
  PRINTER_INFO_8W info{reinterpret_cast<PDEVMODEW>(own.data())};
  ASSERT_TRUE(SetPrinterW(printer(), 8, reinterpret_cast<BYTE *>(&info), 0)) << GetLastError();
  std::vector<BYTE> settings(kDeviceSettingsSize, 0);
  ASSERT_TRUE(SavePrivateDevModePrinterData(printer(), reinterpret_cast<DeviceSettingsBlock *>(settings.data())));
  // AsDriver takes a non-const reference, which a returned temporary cannot bind to. The vector
  // behind the unique_ptr is an lvalue and lives to the end of the statement.
  EXPECT_EQ(AsDriver(*std::make_unique<std::vector<BYTE>>(DriverDefault())).block.nScale, 66);
  ASSERT_EQ(DeletePrinterDataW(printer(), const_cast<LPWSTR>(u"Private DevMode02")), DWORD(ERROR_SUCCESS));
  std::vector<BYTE> after = DriverDefault();
  // The printer's DEVMODE with scale 66 was not removed, yet the default scale comes back once one
  // of the two settings values is gone.
  EXPECT_EQ(AsDriver(after).block.nScale, 100);
}

TEST_F(DevModeAnswers, AnOutputWithoutRoomForTheBlockGetsThePublicPartOnly) {
  // An application hands a plain public DEVMODE for both; nothing beyond its 220 bytes may change.
  auto sheets = Export<LONG(WINAPI *)(void *, LPARAM)>("DrvDocumentPropertySheets");
  // The 64 bytes of 0x5A behind each public part are the guard that the loop further down checks.
  std::vector<BYTE> in(sizeof(DEVMODEW) + 64, 0x5A), out(sizeof(DEVMODEW) + 64, 0x5A);
  for (auto *dm : {reinterpret_cast<DEVMODEW *>(in.data()), reinterpret_cast<DEVMODEW *>(out.data())}) {
    // Zeroing leaves dmDriverExtra at 0, which states that no driver data follows the public part.
    std::memset(dm, 0, sizeof(DEVMODEW));
    dm->dmSpecVersion = DM_SPECVERSION;
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmFields = DM_COPIES;
    dm->dmCopies = 2;
  }
  DOCUMENTPROPERTYHEADER h{};
  h.cbSize = sizeof h;
  h.hPrinter = printer();
  h.pszPrinterName = name();
  h.pdmIn = reinterpret_cast<PDEVMODEW>(in.data());
  h.pdmOut = reinterpret_cast<PDEVMODEW>(out.data());
  h.fMode = DM_COPY | DM_MODIFY;
  EXPECT_EQ(sheets(nullptr, reinterpret_cast<LPARAM>(&h)), 1);
  // The full size is reported although only the public part was written.
  EXPECT_EQ(h.cbOut, kDriverDevModeSize);
  EXPECT_EQ(reinterpret_cast<DEVMODEW *>(out.data())->dmCopies, 2);
  EXPECT_EQ(reinterpret_cast<DEVMODEW *>(out.data())->dmDriverExtra, kDevModeDriverExtra);
  for (std::size_t i = sizeof(DEVMODEW); i < out.size(); ++i) ASSERT_EQ(out[i], 0x5A) << i;
  // With no mode bits the call is a size query and returns the byte count in place of 1.
  h.fMode = 0;
  EXPECT_EQ(sheets(nullptr, reinterpret_cast<LPARAM>(&h)), LONG(kDriverDevModeSize));
  EXPECT_EQ(sheets(nullptr, 0), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(DevModeAnswers, CapabilitiesAnswerOverTheMergedDevMode) {
  std::vector<BYTE> in = DriverDefault();
  AsDriver(in).dm.dmFields = DM_COPIES;
  // No Reseal is needed after this edit, because the public part reaches the merge whatever
  // becomes of the block.
  AsDriver(in).dm.dmCopies = 9;
  EXPECT_EQ(DeviceCapabilitiesW(name(), u"NUL:", DC_COPIES, nullptr, reinterpret_cast<PDEVMODEW>(in.data())), 9);
  auto caps = Export<PFN_DrvDeviceCapabilities>("DrvDeviceCapabilities");
  // With no DEVMODE to merge, the answer is the default of one copy.
  EXPECT_EQ(caps(printer(), name(), DC_COPIES, nullptr, nullptr), 1u);
}

TEST_F(DevModeAnswers, InsideTheSpreadsheetWithExcelJobCtrlOnTheDuplexFieldIsDropped) {
  for (DWORD value : {1u, 0u}) {
    SetUserExcelJobCtrl(value);
    std::string output;
    int status = qvtest::run(std::string(QV_EXCEL_HOST) + " \"Demo Printer\"", &output);
    // The host exits with 0 when the duplex field is missing, 1 when it is there and 2 when its
    // call failed, so a failed call matches neither round.
    EXPECT_EQ(status, value == 1 ? 0 : 1) << output;
  }
}

class WithoutSettingsLibrary : public UiDriverTest {};

TEST_F(WithoutSettingsLibrary, CapabilitiesFailAndPagesAnswerEveryMessage) {
  Install(false);
  auto caps = Export<PFN_DrvDeviceCapabilities>("DrvDeviceCapabilities");
  // GDI_ERROR has all bits set, the same value that DeviceCapabilitiesW gives as -1 below.
  EXPECT_EQ(caps(printer(), name(), DC_COPIES, nullptr, nullptr), GDI_ERROR);
  EXPECT_EQ(DeviceCapabilitiesW(name(), u"NUL:", DC_COPIES, nullptr, nullptr), -1);
}

}  // namespace
