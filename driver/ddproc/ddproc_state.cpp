// Creation and release of the device-data library's process-wide state. Siblings are loaded on first use,
// never inside the loader's attach notification. QV_DELIVERABLE_NAME: each build names its own siblings.
#include "ddproc_state.h"

#include <string>

namespace ddproc {

namespace {

#if QV_GEN_2012
constexpr char16_t kTemplateLibrary[] = u"QVPDRA1S.DLL";
#else
constexpr char16_t kTemplateLibrary[] = u"QVPDRJ1S.DLL";
#endif

DeviceDataState g_state;
HMODULE g_self = nullptr;
INIT_ONCE g_once = INIT_ONCE_STATIC_INIT;
bool g_made = false;

// The drive and folder of the own module path with the sibling's file name.
std::u16string sibling_path(HMODULE self, const char16_t *file) {
  WCHAR path[MAX_PATH];
  DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  if (!n || n >= MAX_PATH) return {};
  std::u16string own(reinterpret_cast<const char16_t *>(path), n);
  size_t slash = own.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : own.substr(0, slash + 1) + file;
}

BOOL WINAPI create(PINIT_ONCE, PVOID, PVOID *) {
  g_state.self = g_self;
  BindSnmpManager(g_state.snmp);  // its failure leaves the SNMP exports failing, nothing else
  std::u16string templates = sibling_path(g_self, kTemplateLibrary);
  if (!templates.empty()) g_state.templates = LoadLibraryW(reinterpret_cast<LPCWSTR>(templates.c_str()));
  ResetDeviceDataModel(g_state.model);
  LoadDeviceDataModel(g_self, g_state.model);
  g_made = true;
  return TRUE;
}

}  // namespace

const DeviceDataState &DeviceData() {
  InitOnceExecuteOnce(&g_once, create, nullptr, nullptr);
  return g_state;
}

void KeepOwnModule(HMODULE self) { g_self = self; }

void ReleaseDeviceData() {
  if (!g_made) return;
  ReleaseSnmpManager(g_state.snmp);
  if (g_state.templates) FreeLibrary(g_state.templates);
  FreeDeviceDataModel(g_state.model);
  g_state.snmp = SnmpManagerTable{};
  g_state.self = nullptr;
  g_state.templates = nullptr;
  g_made = false;
  InitOnceInitialize(&g_once);
}

}  // namespace ddproc
