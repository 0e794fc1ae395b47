// The LAPI_ exports of the settings library: sessions opened for the UI driver and the printer pages, and the
// cache a sheet or a job keeps.
#include <windows.h>

#include <cstring>

#include "auth_store.h"
#include "linkapi_session.h"
#include "session_open.h"

using namespace qv::devlink;

QV_EXPORT void *LAPI_StartupAndGetAuth(HANDLE printer, const char *address) {
  return OpenSession(printer, address, nullptr, kUpdateModeStored);
}

QV_EXPORT void LAPI_Cleanup(void *session) { LinkApiClose(static_cast<LinkApiSession *>(session)); }

QV_EXPORT SHORT LAPI_GetAuthType(void *session) { return LinkApiGetAuthType(static_cast<LinkApiSession *>(session)); }

QV_EXPORT BOOL LAPI_AccessWarmUp() {
  // A load of its own, so the warm-up never holds the sessions' binding.
  HMODULE own = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&LAPI_AccessWarmUp), &own);
  const std::u16string path = LinkApiLibraryPathFor(own);
  HMODULE library = path.empty() ? nullptr : LoadLibraryW(path.c_str());
  if (!library) return FALSE;
  if (auto warm = reinterpret_cast<void (*)()>(reinterpret_cast<void *>(GetProcAddress(library, "LAPIAccessWarmUp"))))
    warm();
  FreeLibrary(library);
  return TRUE;
}

QV_EXPORT DWORD LAPI_Sizeof_HeaderFooter() { return qv::linkapi::kHeaderFooterListSize; }
QV_EXPORT DWORD LAPI_Sizeof_OverlayList() { return qv::linkapi::kOverlayListSize; }

QV_EXPORT void *LAPICom_Create() {
  HGLOBAL memory = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(LinkApiCache));
  auto *cache = static_cast<LinkApiCache *>(GlobalLock(memory));
  if (!cache) return nullptr;
  cache->size = sizeof(LinkApiCache);
  cache->configurationPointer = &cache->configuration;
  cache->capabilityPointer = cache->capability;
  return cache;
}

QV_EXPORT BOOL LAPICom_Delete(void *cache) {
  if (!cache) return FALSE;
  HGLOBAL memory = GlobalHandle(cache);
  GlobalUnlock(memory);
  GlobalFree(memory);
  return TRUE;
}
