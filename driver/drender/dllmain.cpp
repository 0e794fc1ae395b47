// QVPDRJ1X.DLL: the render core. Load-time work stays light: the attach keeps the module handle, and the
// model tables are read by the first device record.
#include <windows.h>
#include <winddi.h>

#include "function_table.h"
#include "model_hold.h"

QV_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) qv::render::SetRenderModule(reinterpret_cast<HMODULE>(instance));
  if (reason == DLL_PROCESS_DETACH) qv::render::DropProcessRenderModel();
  return TRUE;
}

QV_EXPORT ULONG WINAPI QueryFunctionTblPtr(DRVFN *table, ULONG count) {
  return qv::render::QueryRenderFunctionTable(table, count);
}

QV_EXPORT ULONG WINAPI SetChildInfo() { return 0; }
