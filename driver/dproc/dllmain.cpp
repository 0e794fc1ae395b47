// QVPDRJ1U.DLL: the settings library. Load-time work stays light; start-up runs on first use.
#include <windows.h>

#include "constraint_engine.h"

// Siblings bind DoConstraints by name; the device-data library's older callers by ordinal.
extern "C" QV_EXPORT const QV_ORDINAL QvOrdinals[] = {{112, "DoConstraints"}, {0, nullptr}};

QV_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  if (reason == DLL_PROCESS_DETACH) TearDownConstraintTables();
  return TRUE;
}
