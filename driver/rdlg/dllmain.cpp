// QVPDRJ1S.DLL: the dialog-template resource library. Load-time work stays light; start-up runs on first use.
#include <windows.h>

namespace {
HINSTANCE g_module = nullptr;  // every resource of the library is loaded through it
}  // namespace

QV_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}
