// The module frame: exports, the once-only start-up at the first DllGetClassObject, the class factory and the
// counts DllCanUnloadNow reads. Nothing runs in the loader notification.
#include <mutex>

#include "model_generation.h"
#include "plugin_factory.h"
#include "ps_plugin.h"
#include "sibling_path.h"

namespace qv::ps {

LONG g_locks = 0, g_objects = 0;

namespace {

constexpr CLSID kClsidOemRender = {0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

ModelTables g_tables;
std::once_flag g_once;

using Factory = PluginClassFactory<IPrintOemPS2, &NewRenderer, &g_locks>;

void Startup(const std::u16string &folder) {
  // The shared settings code this module links answers for the 2012 plug-ins (its form files, square paper,
  // per-user keys), not for the 2016 driver it would take otherwise.
  SetLibraryGeneration(ModelGeneration::k2012);
  LoadModelFile(folder + u"QVPDRA1D.VMD", g_tables);
  LoadMacroFile(folder + u"QVPDRA1M.VMD", g_tables);
}

// Frees the tables at unload; the module never unloads while an object lives.
struct Shutdown {
  ~Shutdown() { FreeTables(); }
} g_shutdown;

}  // namespace

const ModelTables &Tables() { return g_tables; }

HRESULT HandleOemDevMode(DWORD mode, POEMDMPARAM param) { return HandleOemDevMode(g_tables, mode, param); }

std::u16string OwnFolder() {
  std::u16string path = ModuleSiblingPath(LinkedModule(), u"");
  if (!path.empty()) return path;
  // Without the module's path: the local printer-driver directory's version folder.
  WCHAR dir[MAX_PATH] = {};
  DWORD needed = 0;
  if (GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed))
    return std::u16string(dir) + u"\\3\\";
  return {};
}

void EnsureStartup() {
  std::call_once(g_once, [] { Startup(OwnFolder()); });
}

void LoadTablesFrom(const std::u16string &folder) {
  std::call_once(g_once, [&] { Startup(folder); });
}

void FreeTables() {
  if (g_tables.device_options) FreeDeviceOptionList(g_tables.device_options);
  if (g_tables.model) FreeModelInfo(g_tables.model);
  g_tables.device_options = nullptr;
  g_tables.model = nullptr;
  g_tables.commands = {};
  g_tables.colour_sets.clear();
  g_tables.colour_pairs.clear();
  g_tables.colour_commands.clear();
}

}  // namespace qv::ps

using namespace qv::ps;

QV_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualCLSID(rclsid, kClsidOemRender)) return CLASS_E_CLASSNOTAVAILABLE;
  EnsureStartup();
  // Without a model table every hook would read a missing table: the class is refused and the driver prints
  // without the plug-in.
  if (!Tables().model) return CLASS_E_CLASSNOTAVAILABLE;
  return ServeClassFactory<Factory>(riid, ppv);
}

QV_EXPORT HRESULT WINAPI DllCanUnloadNow() {
  return CanUnloadModule(&g_objects, &g_locks);
}

QV_EXPORT DWORD WINAPI SetChildInfo() { return 0; }
