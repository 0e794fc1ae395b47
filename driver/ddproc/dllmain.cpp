// QVPDRJ1D.DLL: the device-data library. Load-time work stays light; start-up runs on first use.
#include <windows.h>

#include "ddproc_state.h"

QV_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) ddproc::KeepOwnModule(instance);
  if (reason == DLL_PROCESS_DETACH) ddproc::ReleaseDeviceData();
  return TRUE;
}
