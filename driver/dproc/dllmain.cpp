// QVPDRJ1U.DLL: the settings library. Load-time work stays light; start-up runs on first use.
#include <windows.h>

#include "constraint_checks.h"
#include "constraint_engine.h"
#include "download_tool.h"
#include "devmode.h"
#include "page_common.h"
#include "settings_startup.h"
#include "setting_dialog.h"

// Siblings bind DoConstraints by name; the device-data library's older callers by ordinal.
extern "C" QV_EXPORT const QV_ORDINAL QvOrdinals[] = {{112, "DoConstraints"}, {0, nullptr}};

QV_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    SetSettingsInstance(instance);
    SetDevModeStartUp(&EnsureSettingsStarted);
    SetSubDialogLookup(&SettingDialogProcedure);
    ProcessConstraintServices().isInstalledDLManager = &IsInstalledDLManager;
  }
  if (reason == DLL_PROCESS_DETACH) {
    SetDevModeStartUp(nullptr);
    // At process end (reserved set) nothing is unloaded; a FreeLibrary tears the state down.
    if (reserved == nullptr) ShutDownSettings();
    TearDownConstraintTables();
  }
  return TRUE;
}
