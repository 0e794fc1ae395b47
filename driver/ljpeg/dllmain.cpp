// QVPDRJ1J.DLL: the baseline JPEG encoder. Load-time work stays light; start-up runs on first use.
#include <windows.h>

QV_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
