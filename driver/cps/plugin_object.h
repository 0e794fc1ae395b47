// What both plug-ins' objects share: the live-object count DllCanUnloadNow reads, the reference count, the
// interfaces QueryInterface answers with the object itself, and the driver's service interface, kept from
// PublishDriverInterface until the object goes.
#pragma once

#include <windows.h>

#include <initializer_list>

#include "win/objbase.h"

namespace qv::ps {

template <typename Derived, typename Interface, typename Driver, LONG *Objects>
class PluginObject : public Interface {
 public:
  PluginObject() { InterlockedIncrement(Objects); }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) {
      if (driver_) driver_->Release();
      delete static_cast<Derived *>(this);
    }
    return static_cast<ULONG>(n);
  }

 protected:
  ~PluginObject() { InterlockedDecrement(Objects); }

  // QueryInterface: the object, with one more reference, for IUnknown and each of `iids`.
  HRESULT AnswerAmong(REFIID riid, void **ppv, std::initializer_list<const IID *> iids) {
    if (!ppv) return E_POINTER;
    bool known = IsEqualIID(riid, IID_IUnknown);
    for (const IID *iid : iids) known = known || IsEqualIID(riid, *iid);
    if (!known) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<Interface *>(this);
    AddRef();
    return S_OK;
  }

  // PublishDriverInterface: S_OK when a service interface is held already or `unknown` gives one as `iid`.
  HRESULT KeepDriver(IUnknown *unknown, REFIID iid) {
    if (driver_) return S_OK;
    void *got = nullptr;
    if (!unknown || FAILED(unknown->QueryInterface(iid, &got)) || !got) {
      driver_ = nullptr;
      return E_FAIL;
    }
    driver_ = static_cast<Driver *>(got);
    return S_OK;
  }

  Driver *driver_ = nullptr;

 private:
  LONG refs_ = 1;
};

}  // namespace qv::ps
