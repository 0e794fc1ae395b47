// QVPDRA1C.DLL: the PostScript UI plug-in. The loader notification does nothing: the model file is read at the
// first DllGetClassObject.
#include <windows.h>

QV_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
