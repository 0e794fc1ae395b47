// A library that notes whether an activation context was active while it was being loaded.
#include <windows.h>
#include <commctrl.h>

namespace {
bool g_in_context = false;
}

QV_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    HANDLE current = nullptr;
    g_in_context = GetCurrentActCtx(&current) && current != nullptr;
    if (current != nullptr) ReleaseActCtx(current);
  }
  return TRUE;
}

QV_EXPORT BOOL WINAPI ProbeLoadedInContext() { return g_in_context; }
