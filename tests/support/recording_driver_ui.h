// The core driver's helper interface of the PostScript UI plug-in's host, recording each DrvUpdateUISetting:
// the item reported, its selection and flags during the call.
#pragma once

#include <windows.h>
#include <win/printoem.h>

#include <vector>

struct UpdateCall {
  PVOID driverContext;
  OPTITEM *item;
  DWORD previous, mode;
  DWORD flagsDuringCall;
  LONG sel;
};

struct RecordingDriverUI : IPrintOemDriverUI {
  std::vector<UpdateCall> calls;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DrvUpgradeRegistrySetting(HANDLE, PCSTR, PCSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DrvUpdateUISetting(PVOID pci, PVOID item, DWORD previous, DWORD mode) override {
    auto *opt = static_cast<OPTITEM *>(item);
    calls.push_back({pci, opt, previous, mode, opt->Flags, opt->Sel});
    return S_OK;
  }
};
