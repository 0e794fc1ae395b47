// QVPDRJ1C.DLL: the user-interface driver. Load-time work stays light; start-up runs on first use.
#include <windows.h>

#include "ui_module.h"

QV_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) UiProcessAttach(instance);
  if (reason == DLL_PROCESS_DETACH) UiProcessDetach();
  return TRUE;
}
