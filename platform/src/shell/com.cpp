// Apartment set-up and in-process creation of the classes the layer implements.
#include <cstdlib>

#include "shell/shell.h"
#include "win/errors.h"
#include "win/objbase.h"
#include "win/shlobj.h"

// Counts apartment initialisations per thread and creates shell-link objects in process.
// CoCreateInstance refuses a thread whose count is zero, so CoInitialize or CoInitializeEx must
// run first on that same thread.
extern "C" const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
extern "C" const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
extern "C" const IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
extern "C" const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {
thread_local int g_apartment_depth = 0;
}

// The old depth is tested: a thread's first call gives S_OK and nested ones S_FALSE, and both
// raise the count.
HRESULT WINAPI CoInitializeEx(LPVOID, DWORD) { return g_apartment_depth++ == 0 ? S_OK : S_FALSE; }
HRESULT WINAPI CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }
void WINAPI CoUninitialize() {
  if (g_apartment_depth > 0) --g_apartment_depth;
}

HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN outer, DWORD, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (g_apartment_depth == 0) return CO_E_NOTINITIALIZED;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!IsEqualCLSID(rclsid, CLSID_ShellLink)) return REGDB_E_CLASSNOTREG;
  IUnknown *object = qv::shell::new_shell_link();
  if (!object) return E_OUTOFMEMORY;
  HRESULT hr = object->QueryInterface(riid, ppv);
  // The new object already holds one reference and a successful QueryInterface adds the caller's.
  // Dropping the first leaves the caller as sole owner, or destroys the object if the interface
  // was refused.
  object->Release();
  return hr;
}

// A request for zero bytes still allocates one, so null means only that memory ran out.
LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }
void WINAPI CoTaskMemFree(LPVOID pv) { std::free(pv); }
