// The UI plug-in's module frame: exports, the once-only start-up at the first DllGetClassObject (never in the
// loader notification), the class factory and the counts DllCanUnloadNow reads.
#include <mutex>
#include <new>

#include <commctrl.h>

#include "message_texts.h"
#include "model_generation.h"
#include "oemdev_block.h"
#include "plugin_factory.h"
#include "settings_helpers.h"
#include "ui_plugin.h"
#include "vmd_file.h"

namespace qv::psui {

LONG g_ui_locks = 0, g_ui_objects = 0;

namespace {

constexpr CLSID kClsidOemUi = {0xABCE80D7, 0x9F46, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

ps::ModelTables g_ui_tables;
DeviceOptionBlock g_default_options{};
std::once_flag g_ui_once;

using UiFactory = ps::PluginClassFactory<IPrintOemUI2, &NewOemPsUi, &g_ui_locks>;

void UiStartup(const std::u16string &folder) {
  // The shared settings code linked here answers as the 2012 library (form files, square paper, per-user keys).
  SetLibraryGeneration(ModelGeneration::k2012);
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  const std::u16string path = folder + u"QVPDRA1D.VMD";
  VmdFile *file = VmdOpenFile(path.c_str());
  if (!file) return;
  ps::LoadModelData(file, folder, g_ui_tables);
  if (g_ui_tables.model)
    g_default_options = BuildDefaultDeviceOptionBlock(
        file, g_ui_tables.paper_key.c_str(), g_ui_tables.device_options ? &g_ui_tables.default_option_choices : nullptr);
  stores::VmdLoadMessageStrings(file);
  VmdCloseFile(file);
  if (!g_ui_tables.model) return;
  // New settings measure custom papers, bindings and image shifts in the user's units.
  OEMDEV &d = g_ui_tables.defaults;
  const BYTE unit = IsUsMeasureLocale() ? 1 : 0;
  d.byUnitInUserDefPaper = d.byUnitOutUserDefPaper = d.byBindingUnit = d.byImageShiftUnit = unit;
  UpdateOEMDevChecksum(&d);
}

// Frees the tables at unload (the message texts free themselves); the module never unloads while an object
// lives.
struct UiShutdown {
  ~UiShutdown() {
    if (g_ui_tables.device_options) FreeDeviceOptionList(g_ui_tables.device_options);
    if (g_ui_tables.model) FreeModelInfo(g_ui_tables.model);
  }
} g_ui_shutdown;

}  // namespace

const ps::ModelTables &UiTables() { return g_ui_tables; }
const DeviceOptionBlock &UiDefaultDeviceOptions() { return g_default_options; }

void EnsureUiStartup() {
  std::call_once(g_ui_once, [] { UiStartup(UiFolder()); });
}

}  // namespace qv::psui

using namespace qv::psui;

QV_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualCLSID(rclsid, kClsidOemUi)) return CLASS_E_CLASSNOTAVAILABLE;
  EnsureUiStartup();
  return qv::ps::ServeClassFactory<UiFactory>(riid, ppv);
}

QV_EXPORT HRESULT WINAPI DllCanUnloadNow() {
  return qv::ps::CanUnloadModule(&g_ui_objects, &g_ui_locks);
}

QV_EXPORT DWORD WINAPI SetChildInfo() { return 0; }

// Two names the PostScript driver looks up; neither has work here.
QV_EXPORT void WINAPI ReadRegDModePS() {}
QV_EXPORT void WINAPI PrinterInitializedData() { ReadRegDModePS(); }
