// The LAPI_ exports of the settings library: sessions opened for the UI driver and the printer pages, and the
// cache a sheet or a job keeps.
#include <windows.h>

#include <cstring>

#include "auth_store.h"
#include "linkapi_session.h"
#include "auth_state.h"
#include "message_texts.h"
#include "session_login.h"
#include "session_open.h"

using namespace qv::devlink;

// A session returned here belongs to the caller and goes back through LAPI_Cleanup.
QV_EXPORT void *LAPI_StartupAndGetAuth(HANDLE printer, const char *address) {
  return OpenSession(printer, address, nullptr, kUpdateModeStored);
}

// Tries a department-only login first, unless interim answers are wanted for a user type other
// than 0, and then a full login. If neither works it shows a message, sets *failed and closes the
// session. *failed is not touched on any other path, a failed open included, so the caller has to
// clear it beforehand.
QV_EXPORT void *LAPI_StartupAndConnect(HWND parent, HANDLE printer, const OEMDEV *block, const char *address,
                                       BOOL useInterim, BOOL *failed) {
  LinkApiSession *s = static_cast<LinkApiSession *>(LAPI_StartupAndGetAuth(printer, address));
  if (!s) return nullptr;
  LoginCredentials c;
  PrepareLoginCredentials(printer, block, &c);
  if (!useInterim || c.userType == 0) {
    if (LinkApiLogin(s, TRUE, c.userType, nullptr, nullptr, c.departmentName, c.departmentPassword, c.serverNumber,
                     nullptr, nullptr))
      return s;
  }
  InterimAnswers interim;
  // Answers that cannot be read skip the login and lead straight to the message.
  const bool answered = !useInterim || ReadInterimAnswers(printer, &interim);
  if (answered && LinkApiLogin(s, FALSE, c.userType, c.userName, c.userPassword, c.departmentName,
                               c.departmentPassword, c.serverNumber, interim.name, interim.items))
    return s;
  qv::stores::MessageBoxFromSlots(parent, 8, 441, 0, MB_OK | MB_ICONINFORMATION, 0, 0);
  if (failed) *failed = TRUE;
  LinkApiClose(s);
  return nullptr;
}

// Shows no message and ignores the login's result: the session comes back even after a refusal,
// with the outcome in its status and loggedIn.
QV_EXPORT void *LAPI_Hidden_StartupAndConnect(HANDLE printer, const OEMDEV *block, const char *address,
                                              BOOL useInterim, BOOL departmentOnly) {
  LinkApiSession *s = static_cast<LinkApiSession *>(LAPI_StartupAndGetAuth(printer, address));
  if (!s) return nullptr;
  LoginCredentials c;
  PrepareLoginCredentials(printer, block, &c);
  const int16_t type = LinkApiGetAuthType(s);
  InterimAnswers interim;
  // User type 0 needs no answers, because it takes the department-only login below.
  if (useInterim && c.userType == 1 && !ReadInterimAnswers(printer, &interim)) {
    LinkApiClose(s);
    return nullptr;
  }
  // In the full login the user type counts only for authentication types 2 ("Server") and 3
  // ("Device"); for others 1 is passed.
  if (departmentOnly || (useInterim && c.userType == 0))
    LinkApiLogin(s, TRUE, c.userType, nullptr, nullptr, c.departmentName, c.departmentPassword, c.serverNumber,
                 nullptr, nullptr);
  else
    LinkApiLogin(s, FALSE, (type == 2 || type == 3) ? c.userType : 1, c.userName, c.userPassword, c.departmentName,
                 c.departmentPassword, c.serverNumber, interim.name, interim.items);
  return s;
}

QV_EXPORT void LAPI_Cleanup(void *session) { LinkApiClose(static_cast<LinkApiSession *>(session)); }

QV_EXPORT SHORT LAPI_GetAuthType(void *session) { return LinkApiGetAuthType(static_cast<LinkApiSession *>(session)); }

// TRUE says that the library loaded, even if it has no warm-up entry.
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

// The zero fill leaves both cached flags at 0, so the first use asks the device. The two pointers
// lead into this same block, so a bytewise copy would still point at the original.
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
  // The handle is recovered from the pointer, so cache must be one that LAPICom_Create returned.
  HGLOBAL memory = GlobalHandle(cache);
  GlobalUnlock(memory);
  GlobalFree(memory);
  return TRUE;
}
