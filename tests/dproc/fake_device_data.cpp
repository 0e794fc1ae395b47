// A device-data library with only some of the entries the settings library binds, and a log of its calls. It
// notes whether an activation context was active while it was loaded.
#include <windows.h>
#include <commctrl.h>

namespace {
bool g_inContext = false;
}

extern "C" {
QV_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    HANDLE current = nullptr;
    g_inContext = GetCurrentActCtx(&current) && current != nullptr;
    if (current) ReleaseActCtx(current);
  }
  return TRUE;
}
QV_EXPORT BOOL WINAPI ProbeLoadedInContext() { return g_inContext; }
QV_EXPORT BOOL WINAPI DrawPrinterView(HDC, const RECT *, const void *) { return TRUE; }
QV_EXPORT BOOL WINAPI MIB_IsAccessOK(LPCSTR host) { return host && host[0]; }
QV_EXPORT LRESULT WINAPI DDProc_DlgProc(int, HWND, UINT, WPARAM, LPARAM, BOOL *handled) {
  if (handled) *handled = FALSE;
  return 0;
}
QV_EXPORT BOOL WINAPI DDProc_IsEnableBdcLib() { return TRUE; }
// Answers the tray and duplex indices as a printer without its duplex unit and with two trays would.
QV_EXPORT BOOL WINAPI DDProc_DeviceCapabilities(const void *, const void *, const void *, const void *, WORD index,
                                                void *output, LONG *result) {
  if (index == 6 /* DC_BINS */) {
    if (output) static_cast<WORD *>(output)[0] = 7, static_cast<WORD *>(output)[1] = 257;
    *result = 2;
    return TRUE;
  }
  if (index == 7 /* DC_DUPLEX */) {
    *result = 0;
    return TRUE;
  }
  return FALSE;
}
}
