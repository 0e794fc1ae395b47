// _UdcResetSelfDMode: a default working record, built by the settings library's resets. The render core binds
// it by name when the printer's own record is missing or not valid.
#include <cstring>

#include "settings_helpers.h"
#include "ui_module.h"

namespace {

constexpr DWORD kDefaultFields = 0x2003F0F;  // orientation, paper, copies, tray, quality, colour, duplex,
                                             // resolution, media type
constexpr DWORD kSingleCopyFields = 0x200BF0F;  // and collate (off), for a model that prints one copy only

}  // namespace

extern "C" QV_EXPORT BOOL WINAPI _UdcResetSelfDMode(FullDevMode *record, HANDLE printer, LPCWSTR printerName) {
  const SettingsLibrary &library = BindSettingsLibrary();
  if (!record || !library.resetDocDMode || !library.getDriverVersion) return FALSE;
  DEVMODEW &dm = record->devmode.dm;
  std::memset(&dm, 0, sizeof dm);
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmDriverVersion = static_cast<WORD>(library.getDriverVersion());
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmDriverExtra = kDevModeDriverExtra;
  if (ModelMaximumCopies() == 1) {
    dm.dmFields = kSingleCopyFields;
    dm.dmCollate = 0;
  } else {
    dm.dmFields = kDefaultFields;
  }
  if (IsHostExcel() && printer && GetExcelJobCtrl(printer, nullptr) == 1) dm.dmFields &= ~DM_DUPLEX;
  record->devmode.block.hPrinter = printer;
  library.resetDocDMode(&dm, &record->devmode.block, 0, printerName);
  if (library.resetDevDMode) library.resetDevDMode(&record->settings, 0, printerName);
  return TRUE;
}
