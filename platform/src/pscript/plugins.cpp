// The plug-in list: a profile file among the driver's files whose [OEMFiles] section names each plug-in,
// "OEMDriverFile1" to "OEMDriverFileN" (graphics) and "OEMConfigFile1" ... (UI), files beside the driver.
#include "pscript/ps_host.h"
#include "win/profile.h"

namespace qv::pscript {
namespace {

constexpr GUID kIIDUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kIIDClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

std::u16string profile(const std::u16string &file, const std::u16string &key) {
  WCHAR buf[MAX_PATH] = {};
  DWORD n = GetPrivateProfileStringW(u"OEMFiles", key.c_str(), u"", buf, MAX_PATH, file.c_str());
  return std::u16string(buf, n);
}

// A plug-in's object: the class it serves is whatever its factory makes for the rendering interface.
bool create(Plugin &pl, IUnknown *driver) {
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(
      reinterpret_cast<void (*)()>(GetProcAddress(pl.module, "DllGetClassObject")));
  if (!get) return false;
  // The class id is the plug-in's own: the host asks for the one rendering class plug-ins serve.
  static constexpr GUID kOemRender = {0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
  IClassFactory *factory = nullptr;
  if (FAILED(get(kOemRender, kIIDClassFactory, reinterpret_cast<void **>(&factory))) || !factory) return false;
  void *obj = nullptr;
  HRESULT hr = factory->CreateInstance(nullptr, IID_IPrintOemPS2, &obj);
  pl.has_ps2 = SUCCEEDED(hr) && obj;
  if (!pl.has_ps2) hr = factory->CreateInstance(nullptr, IID_IPrintOemPS, &obj);
  factory->Release();
  if (FAILED(hr) || !obj) return false;
  pl.ps2 = static_cast<IPrintOemPS2 *>(obj);
  pl.ps2->PublishDriverInterface(driver);
  DRVENABLEDATA ded{};
  if (SUCCEEDED(pl.ps2->EnableDriver(0x10000, sizeof(ded), &ded)))
    for (ULONG i = 0; i < ded.c && ded.pdrvfn; ++i) pl.hooks.push_back(ded.pdrvfn[i]);
  return true;
}

// The UI services the driver's UI hands its plug-ins: an item a plug-in changed on one of the driver's sheets
// reaches that sheet; the driver's feature settings are not offered.
struct UiService final : IPrintOemDriverUI {
  HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DrvUpgradeRegistrySetting(HANDLE, PCSTR, PCSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DrvUpdateUISetting(PVOID pci, PVOID item, DWORD, DWORD) override {
    return update_ui_setting(pci, static_cast<OPTITEM *>(item));
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, kIIDUnknown) || IsEqualIID(riid, IID_IPrintOemDriverUI)) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};
UiService g_ui_service;

std::u16string numbered(const char16_t *key, int i) { return key + std::u16string(1, static_cast<char16_t>(u'0' + i)); }

}  // namespace

std::vector<UiPlugin> load_ui_plugins(const std::u16string &list_file, const std::u16string &folder) {
  static constexpr GUID kOemUi = {0xABCE80D7, 0x9F46, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
  std::vector<UiPlugin> out;
  for (int i = 1; i <= 8; ++i) {
    std::u16string name = profile(list_file, numbered(u"OEMConfigFile", i));
    if (name.empty()) break;
    if (name.find_first_of(u"\\/:") != std::u16string::npos) continue;  // plug-ins live beside the driver
    UiPlugin pl;
    pl.module = LoadLibraryW((folder + u"\\" + name).c_str());
    if (!pl.module) continue;
    auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(
        reinterpret_cast<void (*)()>(GetProcAddress(pl.module, "DllGetClassObject")));
    IClassFactory *factory = nullptr;
    void *obj = nullptr;
    if (get && SUCCEEDED(get(kOemUi, kIIDClassFactory, reinterpret_cast<void **>(&factory))) && factory) {
      if (FAILED(factory->CreateInstance(nullptr, IID_IPrintOemUI2, &obj))) obj = nullptr;
      factory->Release();
    }
    if (!obj) {
      FreeLibrary(pl.module);
      continue;  // a plug-in that serves no object is left out
    }
    pl.ui = static_cast<IPrintOemUI2 *>(obj);
    pl.ui->PublishDriverInterface(&g_ui_service);
    out.push_back(pl);
  }
  return out;
}

void release_ui_plugins(std::vector<UiPlugin> &plugins) {
  for (auto &pl : plugins) {
    pl.ui->Release();
    FreeLibrary(pl.module);
  }
  plugins.clear();
}

std::vector<Plugin> load_plugins(const std::u16string &list_file, const std::u16string &folder, IUnknown *driver) {
  std::vector<Plugin> out;
  (void)kIIDUnknown;
  for (int i = 1; i <= 8; ++i) {
    std::u16string name = profile(list_file, numbered(u"OEMDriverFile", i));
    if (name.empty()) break;
    if (name.find_first_of(u"\\/:") != std::u16string::npos) continue;  // plug-ins live beside the driver
    Plugin pl;
    pl.module = LoadLibraryW((folder + u"\\" + name).c_str());
    if (!pl.module) continue;
    if (!create(pl, driver)) {
      FreeLibrary(pl.module);
      continue;  // a plug-in that serves no object is left out; the host prints without it
    }
    out.push_back(std::move(pl));
  }
  return out;
}

void release_plugins(std::vector<Plugin> &plugins) {
  for (auto &pl : plugins) {
    pl.ps2->DisableDriver();
    pl.ps2->Release();
    FreeLibrary(pl.module);
  }
  plugins.clear();
}

}  // namespace qv::pscript
