// Whether a DEVMODE is the driver's own: every test of the validity rule refuses a DEVMODE that breaks it, and a
// DEVMODE shorter than it claims is refused without a read past its end.
#include <functional>
#include <vector>

#include "devmode_support.h"

namespace {

// One way to damage a valid DEVMODE, with the fault expected from CheckDriverDevMode when it tests
// the driver version and when it doesn't. The two answers differ only for a wrong driver version.
// Each case starts from a fresh DEVMODE of the demo model, so one damage never hides another.
struct FaultCase {
  const char *name;
  std::function<void(DriverDevMode &)> damage;
  DevModeFault uiDriver;      // driver version tested
  DevModeFault renderCore;    // driver version not tested
};

// The block size, model id and PDL name cases recompute the checksum after their change, since a
// stale checksum alone would already give BadBlock and the rule meant would go untested. The
// "checksum" case changes a field and leaves the checksum stale on purpose.
TEST(DevModeCheck, EachBrokenRuleIsRefused) {
  DemoModel model;
  const std::vector<FaultCase> cases = {
      {"intact", [](DriverDevMode &) {}, DevModeFault::None, DevModeFault::None},
      {"DEVMODE version", [](DriverDevMode &d) { d.dm.dmSpecVersion = 0x400; }, DevModeFault::BadSpecVersion,
       DevModeFault::BadSpecVersion},
      {"dmSize", [](DriverDevMode &d) { d.dm.dmSize = 156; }, DevModeFault::BadSize, DevModeFault::BadSize},
      {"dmDriverExtra", [](DriverDevMode &d) { d.dm.dmDriverExtra = 7400; }, DevModeFault::BadDriverExtra,
       DevModeFault::BadDriverExtra},
      {"driver version", [](DriverDevMode &d) { d.dm.dmDriverVersion = 0x200; }, DevModeFault::BadDriverVersion,
       DevModeFault::None},
      {"check dword", [](DriverDevMode &d) { d.dwCheck = 0x28116118; }, DevModeFault::BadCheckDword,
       DevModeFault::BadCheckDword},
      {"checksum", [](DriverDevMode &d) { d.block.nCopies = 7; }, DevModeFault::BadBlock, DevModeFault::BadBlock},
      {"block size", [](DriverDevMode &d) { d.block.dwSizeCopy = 7396; UpdateOEMDevChecksum(&d.block); },
       DevModeFault::BadBlock, DevModeFault::BadBlock},
      {"model id", [](DriverDevMode &d) { std::strcpy(d.block.szModelId, "RXT310"); UpdateOEMDevChecksum(&d.block); },
       DevModeFault::BadBlock, DevModeFault::BadBlock},
      {"PDL name", [](DriverDevMode &d) { std::strcpy(d.block.szPdlName, "PS"); UpdateOEMDevChecksum(&d.block); },
       DevModeFault::BadBlock, DevModeFault::BadBlock},
  };
  for (const FaultCase &c : cases) {
    auto dm = model.devmode();
    c.damage(*dm);
    std::span<const BYTE> bytes(reinterpret_cast<const BYTE *>(dm.get()), sizeof *dm);
    EXPECT_EQ(CheckDriverDevMode(bytes, model.block(), true), c.uiDriver) << c.name;
    EXPECT_EQ(CheckDriverDevMode(bytes, model.block(), false), c.renderCore) << c.name;
    // This form takes no model block and no length, and must agree with the detailed check made
    // with the same version flag.
    EXPECT_EQ(IsValidDriverDevMode(&dm->dm, true), c.uiDriver == DevModeFault::None) << c.name;
  }
}

TEST(DevModeCheck, ShortAndTruncatedDevModesAreRefusedInsideTheirBytes) {
  DemoModel model;
  auto dm = model.devmode();
  // The sizes run from nothing to one byte short of a whole DEVMODE. The content is valid
  // throughout, so the length alone is what refuses it.
  for (std::size_t size : {std::size_t{0}, std::size_t{70}, std::size_t{220}, std::size_t{7623}, kDriverDevModeSize - 1}) {
    // Exactly `size` bytes on the heap, so that a read past them is caught.
    std::vector<BYTE> bytes(reinterpret_cast<const BYTE *>(dm.get()), reinterpret_cast<const BYTE *>(dm.get()) + size);
    EXPECT_EQ(CheckDriverDevMode({bytes.data(), bytes.size()}, model.block(), true), DevModeFault::ShortBuffer)
        << size;
  }
  // A DEVMODE whose dmDriverExtra says it ends inside the private part.
  std::vector<BYTE> truncated(sizeof(DEVMODEW) + 4000);
  // The header is intact apart from dmDriverExtra, which is set to the 4000 bytes really there.
  // The pointer form has no other way to learn where the memory ends, so it must refuse on that
  // field before it looks at the private part.
  std::memcpy(truncated.data(), dm.get(), truncated.size());
  reinterpret_cast<DEVMODEW *>(truncated.data())->dmDriverExtra = 4000;
  EXPECT_FALSE(IsValidDriverDevMode(reinterpret_cast<const DEVMODEW *>(truncated.data()), false));
  EXPECT_FALSE(IsValidDriverDevMode(nullptr, false));
}

// Changing nCopies makes the stored checksum stale and dwCheck is cleared, so the DEVMODE passes
// the check again only if sealing writes both.
TEST(DevModeCheck, SealingStoresTheChecksumAndTheCheckDword) {
  DemoModel model;
  auto dm = model.devmode();
  dm->dwCheck = 0;
  dm->block.nCopies = 12;
  SealDriverDevMode(dm.get());
  const BYTE *bytes = reinterpret_cast<const BYTE *>(dm.get());
  DWORD check = 0, checksum = 0;
  // Reading at fixed byte offsets pins the layout itself: the checksum at 7620 and the check dword
  // right behind it at 7624. A field that moved would go unnoticed if both were read through the
  // struct.
  std::memcpy(&check, bytes + 7624, 4);
  std::memcpy(&checksum, bytes + 7620, 4);
  EXPECT_EQ(check, 0x28116119u);
  // The sum is taken again after sealing and still equals the stored one, so storing the checksum
  // must not change the sum.
  EXPECT_EQ(checksum, OEMDevChecksum(&dm->block));
  EXPECT_EQ(CheckDriverDevMode({bytes, sizeof *dm}, model.block(), true), DevModeFault::None);
}

}  // namespace
