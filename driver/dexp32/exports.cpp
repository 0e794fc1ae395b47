// QVPDRJ1G's exports to the graphics engine. Binding the render core never fails DrvEnableDriver: without it
// every forwarder gives its empty-slot answer.
#include <windows.h>
#include <winddi.h>

#include "render_core_binding.h"
#include "stub_table.h"

namespace {

HMODULE g_module = nullptr;

constexpr ULONG kMinEngineVersion = DDI_DRIVER_VERSION_NT4;

}  // namespace

QV_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

QV_EXPORT BOOL WINAPI DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA *pded) {
  if (iEngineVersion < kMinEngineVersion || cj < sizeof(DRVENABLEDATA) || pded == nullptr) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return FALSE;
  }
  const auto &table = qv::stub::StubDrvFnTable();
  pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
  pded->c = qv::stub::kStubTableEntries;
  pded->pdrvfn = const_cast<DRVFN *>(table.data());
  qv::stub::LoadRenderCore(g_module);
  return TRUE;
}

QV_EXPORT BOOL WINAPI DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
  if (dwMode != DRVQUERY_USERMODE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pcbNeeded != nullptr) *pcbNeeded = sizeof(DWORD);
  if (pBuffer == nullptr || cbBuf < sizeof(DWORD)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  *static_cast<DWORD *>(pBuffer) = 1;  // runs in user mode
  return TRUE;
}

// Two names the spooler's loaders may ask for; neither has work to do here.
QV_EXPORT ULONG_PTR WINAPI GetFunctionTable() { return 0; }
QV_EXPORT ULONG_PTR WINAPI SetChildInfo() __attribute__((alias("GetFunctionTable")));
