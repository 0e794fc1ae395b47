// The component object model as far as the layer plays it: apartment set-up, in-process creation of the
// objects the layer itself implements (the shell link), the task allocator and the persist-file interface.
#pragma once
#include "win/types.h"

#ifndef QV_COM_BASICS
#define QV_COM_BASICS

typedef WCHAR OLECHAR, *LPOLESTR;
typedef const WCHAR *LPCOLESTR;

#define STDMETHODCALLTYPE
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
// 0x17 is the three contexts above (0x1, 0x2 and 0x4) plus 0x10, which has no name of its own
// here.
#define CLSCTX_ALL 0x17
#define COINIT_APARTMENTTHREADED 0x2
// Zero, so it cannot be tested as a bit: a request is multithreaded when COINIT_APARTMENTTHREADED
// is absent.
#define COINIT_MULTITHREADED 0x0
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111L)
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L

// Compares by value, so two copies of the same identifier in different libraries are equal
// although their addresses differ. The builtin compares the eight bytes of Data4 without this
// header needing a string header.
inline bool IsEqualGUID(REFGUID a, REFGUID b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         __builtin_memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}
#define IsEqualIID IsEqualGUID
#define IsEqualCLSID IsEqualGUID

// The declaration order is the binary contract: these methods take slots 0 to 2 in every derived
// interface. Do not add a virtual destructor or reorder methods, as that moves the slots callers
// use. Objects end their life through Release, not through delete.
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
typedef IUnknown *LPUNKNOWN;

struct IClassFactory : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *pUnkOuter, REFIID riid, void **ppvObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;
};
typedef HRESULT(WINAPI *LPFNGETCLASSOBJECT)(REFCLSID rclsid, REFIID riid, LPVOID *ppv);

struct IPersist : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID *pClassID) = 0;
};

// Follows GetClassID in slot 3, so these methods occupy slots 4 to 8.
struct IPersistFile : IPersist {
  // The answer is S_OK for changed and S_FALSE for unchanged. Both are success codes, so compare
  // with S_OK instead of using SUCCEEDED.
  virtual HRESULT STDMETHODCALLTYPE IsDirty() = 0;
  virtual HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, DWORD dwMode) = 0;
  virtual HRESULT STDMETHODCALLTYPE Save(LPCOLESTR pszFileName, BOOL fRemember) = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR pszFileName) = 0;
  // The returned string comes from the task allocator and belongs to the caller, who releases it
  // with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR *ppszFileName) = 0;
};

QVAPI const IID IID_IUnknown;
QVAPI const IID IID_IPersist;
QVAPI const IID IID_IClassFactory;
QVAPI const IID IID_IPersistFile;

QVAPI HRESULT WINAPI CoInitialize(LPVOID pvReserved);
QVAPI HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
// Balances one successful initialisation on the same thread, including one that returned S_FALSE
// because the model was already set up.
QVAPI void WINAPI CoUninitialize();
// Only classes the layer implements are known; the thread must have initialised the model.
QVAPI HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                      LPVOID *ppv);
QVAPI LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb);
QVAPI void WINAPI CoTaskMemFree(LPVOID pv);

#endif
