// QVPDRJ1F.DLL: the device-font data library. The entry point only records the module handle; the font
// table is built on request.
#include <windows.h>

#include "xlfont_internal.h"

namespace {
HMODULE g_module = nullptr;
}

HMODULE XLFontModule() { return g_module; }
void SetXLFontModule(HMODULE module) { g_module = module; }

QV_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) SetXLFontModule(instance);
  return TRUE;
}
