// Whether a DEVMODE is the driver's own, and the sealing every DEVMODE gets before it leaves. The bytes come
// from applications, printer data and other drivers: every read stays inside the span.
#include "devmode.h"
#include "oemdev_block.h"
#include "oemdev_bytes.h"

namespace {

// Builds the word from two single bytes, low byte first, so the address needs no alignment: bytes
// 01 04 give 0x0401.
WORD ReadU16(const BYTE *at) { return static_cast<WORD>(at[0] | at[1] << 8); }

}  // namespace

// The size test has to stay first, since the later reads use fixed offsets with no length test of
// their own. The first test that fails names the fault, so a record wrong in both dmSize and its
// block reports BadSize.
DevModeFault CheckDriverDevMode(std::span<const BYTE> bytes, const OEMDEV &reference, bool checkDriverVersion) {
  if (bytes.size() < kDriverDevModeSize) return DevModeFault::ShortBuffer;
  const BYTE *b = bytes.data();
  if (ReadU16(b + offsetof(DEVMODEW, dmSpecVersion)) != DM_SPECVERSION) return DevModeFault::BadSpecVersion;
  if (ReadU16(b + offsetof(DEVMODEW, dmSize)) != sizeof(DEVMODEW)) return DevModeFault::BadSize;
  if (ReadU16(b + offsetof(DEVMODEW, dmDriverExtra)) != kDevModeDriverExtra) return DevModeFault::BadDriverExtra;
  if (checkDriverVersion && ReadU16(b + offsetof(DEVMODEW, dmDriverVersion)) != kDevModeDriverVersion)
    return DevModeFault::BadDriverVersion;
  if (OEMDevReadU32(b + kDevModeCheckAt) != kDevModeCheckDword) return DevModeFault::BadCheckDword;
  if (CheckOEMDev(bytes.subspan(kDevModeBlockAt, kOEMDevSize), reference) != OEMDevFault::None)
    return DevModeFault::BadBlock;
  return DevModeFault::None;
}

// The length is the record's own dmSize plus dmDriverExtra, so the caller's memory has to hold
// that many bytes. Without a default block the template serves as the reference.
bool IsValidDriverDevMode(const DEVMODEW *dm, bool checkDriverVersion) {
  const DevModeModel &model = GetDevModeModel();
  if (!dm) return false;
  std::size_t size = std::size_t{dm->dmSize} + dm->dmDriverExtra;
  const OEMDEV &reference = model.defaultBlock ? *model.defaultBlock : GetOEMDevTemplate();
  return CheckDriverDevMode({reinterpret_cast<const BYTE *>(dm), size}, reference, checkDriverVersion) ==
         DevModeFault::None;
}

void SealDriverDevMode(DriverDevMode *dm) {
  if (!dm) return;
  // A change to the block after this point needs a new seal.
  UpdateOEMDevChecksum(&dm->block);
  dm->dwCheck = kDevModeCheckDword;
}
