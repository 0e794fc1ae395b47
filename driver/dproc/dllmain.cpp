// QVPDRJ1U.DLL: the settings library. Load-time work stays light; start-up runs on first use.
#include <windows.h>

#include "build_generation.h"
#include "color_setting_hooks.h"
#include "constraint_checks.h"
#include "constraint_engine.h"
#include "copy_protect_lists.h"
#include "download_tool.h"
#include "devmode.h"
#include "header_footer_dialog.h"
#include "media_columns.h"
#include "middle_server_dialog.h"
#include "page_common.h"
#include "preview.h"
#include "profile_manager.h"
#include "settings_startup.h"
#include "setting_dialog.h"
#include "sheet_context.h"
#include "sheet_device_state.h"

// Siblings bind DoConstraints by name; the device-data library's older callers by ordinal.
extern "C" QV_EXPORT const QV_ORDINAL QvOrdinals[] = {{112, "DoConstraints"}, {0, nullptr}};

namespace {
// The paper dialogs' "acquired tray status" is what the device link last acquired for the sheet.
const SourceTrayEntry *SheetAcquiredTrays(const SheetContext *ctx) {
  qv::devlink::SheetDeviceState *s = qv::devlink::DeviceStateOf(GetSheetUiState(ctx));
  return s && s->trayStatusAcquired ? s->acquiredTrays : nullptr;
}
}  // namespace

QV_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    SetLibraryGeneration(BuiltGeneration());
    SetSettingsInstance(instance);
    SetDevModeStartUp(&EnsureSettingsStarted);
    SetSubDialogLookup(&SettingDialogProcedure);
    ProcessConstraintServices().isInstalledDLManager = &IsInstalledDLManager;
    SetAcquiredTrayStatusSource(&SheetAcquiredTrays);
    SetMiddleServerOpener(&OpenMiddleServerFromSheet);
    SetServerStampItems(&ApplyServerStampItems);
    SetCopyGuardRows(&CopyGuardKindRows);
    SetColorSettingOpener(&OpenColorSettingFromSheet);
  }
  if (reason == DLL_PROCESS_DETACH) {
    SetDevModeStartUp(nullptr);
    // At process end (reserved set) nothing is unloaded; a FreeLibrary tears the state down.
    if (reserved == nullptr) ShutDownSettings();
    TearDownConstraintTables();
  }
  return TRUE;
}
