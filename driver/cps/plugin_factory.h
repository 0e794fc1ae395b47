// The class factory both plug-ins hand out: it makes one kind of object (reference count 1, from `Make`),
// refuses aggregation, and counts server locks in `Locks`, which DllCanUnloadNow reads with the live objects.
#pragma once

#include <windows.h>

#include "win/objbase.h"

#include <new>

namespace qv::ps {

template <typename Object, Object *(*Make)(), LONG *Locks>
struct PluginClassFactory final : IClassFactory {
  LONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory *>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&refs);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    Object *object = Make();
    if (!object) return E_OUTOFMEMORY;
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();  // a failed query frees the object
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) InterlockedIncrement(Locks);
    else InterlockedDecrement(Locks);
    return S_OK;
  }
};

// DllGetClassObject's answer once the class id is the module's own: a new factory asked for `riid`.
template <typename Factory>
HRESULT ServeClassFactory(REFIID riid, void **ppv) {
  auto *factory = new (std::nothrow) Factory;
  if (!factory) return E_OUTOFMEMORY;
  HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

// DllCanUnloadNow: no live object and no server lock.
inline HRESULT CanUnloadModule(LONG *objects, LONG *locks) {
  return InterlockedCompareExchange(objects, 0, 0) == 0 && InterlockedCompareExchange(locks, 0, 0) == 0 ? S_OK
                                                                                                          : S_FALSE;
}

}  // namespace qv::ps
