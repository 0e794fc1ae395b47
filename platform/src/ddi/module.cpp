// Engine modules and memory: data files a driver maps for its resources, and the engine's allocator.
#include <cstdlib>
#include <cstring>

#include "winddi.h"

QVAPI HANDLE WINAPI EngLoadModule(LPWSTR pwsz) {
  if (!pwsz) return nullptr;
  return LoadLibraryExW(pwsz, nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

QVAPI PVOID WINAPI EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize) {
  if (pulSize) *pulSize = 0;
  auto module = static_cast<HMODULE>(h);
  if (!module) return nullptr;
  HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(iName), MAKEINTRESOURCEW(iType));
  if (!res) return nullptr;
  HGLOBAL data = LoadResource(module, res);
  PVOID p = data ? LockResource(data) : nullptr;
  if (p && pulSize) *pulSize = SizeofResource(module, res);
  return p;
}

QVAPI VOID WINAPI EngFreeModule(HANDLE h) {
  if (h) FreeLibrary(static_cast<HMODULE>(h));
}

QVAPI PVOID WINAPI EngAllocMem(ULONG Flags, ULONG MemSize, ULONG) {
  void *p = std::malloc(MemSize == 0 ? 1 : MemSize);
  if (p && (Flags & FL_ZERO_MEMORY)) std::memset(p, 0, MemSize);
  return p;
}

QVAPI VOID WINAPI EngFreeMem(PVOID Mem) { std::free(Mem); }

// The driver's output goes straight to the job on the printer handle the engine gave it.
QVAPI BOOL WINAPI EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  return WritePrinter(hPrinter, pBuf, cbBuf, pcWritten);
}
