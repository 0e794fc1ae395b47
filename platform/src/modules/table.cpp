// The module table: loaded libraries, the program and the system names the layer plays.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <vector>

#include "modules/loader.h"
#include "qv/modules.h"
#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "win/errors.h"

namespace qv::modules {
namespace {

// System libraries whose calls the platform library itself provides.
constexpr std::array<std::u16string_view, 31> kSystemModules = {
    u"kernel32.dll", u"kernelbase.dll", u"user32.dll",   u"gdi32.dll",    u"advapi32.dll", u"winspool.drv",
    u"compstui.dll", u"ws2_32.dll",     u"wsock32.dll",  u"setupapi.dll", u"shell32.dll",  u"shlwapi.dll",
    u"comctl32.dll", u"comdlg32.dll",   u"uxtheme.dll",  u"wininet.dll",  u"netapi32.dll", u"mscms.dll",
    u"ole32.dll",    u"oleaut32.dll",   u"version.dll",  u"iphlpapi.dll", u"psapi.dll",    u"printui.dll",
    u"hhctrl.ocx",   u"shfolder.dll",   u"shdocvw.dll",  u"cfgmgr32.dll", u"wintrust.dll", u"ntdll.dll",
    u"spoolss.dll"};
static_assert(kSystemModules.size() == 31);

// The spooler's default-printer calls are reached by ordinal.
constexpr std::array<QV_ORDINAL, 3> kWinspoolOrdinals = {
    {{201, "GetDefaultPrinterA"}, {202, "SetDefaultPrinterA"}, {0, nullptr}}};

// Guarded by loader_lock. Records are held by unique_ptr so that their addresses, which serve as
// HMODULEs, stay put when the vector grows. The maps and the hidden list use lower-case names.
struct Table {
  std::vector<std::unique_ptr<Module>> modules;  // load order
  std::map<std::u16string, std::span<const QV_ORDINAL>> system_ordinals;
  std::map<std::u16string, std::span<const SystemExport>> driver_modules;
  std::vector<void (*)(HMODULE)> unload_hooks;
  // Set by the first detach_all_at_exit, so later exit hooks do nothing.
  bool exited = false;
  std::vector<std::u16string> hidden;  // system names a test hides
};

void follow_new_root();

Table &table() {
  static auto *t = [] {
    // Registered once, when the table is first used.
    platform::on_reset(follow_new_root);
    return new Table{{}, {{u"winspool.drv", std::span(kWinspoolOrdinals)}}, {}, {}, false, {}};
  }();
  return *t;
}

// A library stays loaded when the root changes (a new machine under the same process), but its file now lies
// outside the machine's drives: its Windows name follows, so a name on the new drives does not find it.
void follow_new_root() {
  std::lock_guard lock(loader_lock());
  // System records keep their fixed System32 path whatever the root is.
  for (auto &m : table().modules)
    if (!m->system) m->win_path = windows_path(m->host);
}

// Folds ASCII letters only, by adding 32: u'K' (75) becomes u'k' (107). Other characters pass
// unchanged.
std::u16string lower(std::u16string_view s) {
  std::u16string out(s);
  for (auto &c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

// The platform library's own file and handle.
void *platform_dl(std::string *path) {
  Dl_info info{};
  // LoadLibraryW serves as an address known to lie in the platform library, which leads dladdr to
  // its file.
  dladdr(reinterpret_cast<void *>(&LoadLibraryW), &info);
  if (path) *path = info.dli_fname ? info.dli_fname : "";
  // Opened once and kept, so every system module record carries the same handle.
  static void *self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  return self;
}

}  // namespace

// Recursive because the functions here call one another while holding it, and a DllMain run under
// it may call back into the loader.
std::recursive_mutex &loader_lock() {
  static auto *m = new std::recursive_mutex;
  return *m;
}

HMODULE handle_of(Module *m) { return reinterpret_cast<HMODULE>(m); }

// Compares addresses without dereferencing the handle, so a stale or made-up one gives nullptr.
// The result is good only until the module is erased, so callers that go on using it should hold
// the loader lock.
Module *find(HMODULE h) {
  if (!h) return program_module();
  std::lock_guard lock(loader_lock());
  for (auto &m : table().modules)
    if (handle_of(m.get()) == h) return m.get();
  return nullptr;
}

// The record is made on first request and found by its program flag afterwards.
Module *program_module() {
  std::lock_guard lock(loader_lock());
  for (auto &m : table().modules)
    if (m->program) return m.get();
  auto m = std::make_unique<Module>();
  m->program = true;
  m->dl = dlopen(nullptr, RTLD_NOW);
  // With an error_code a failed read gives an empty path instead of throwing.
  std::error_code ec;
  m->host = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  m->win_path = windows_path(m->host);
  // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path
  // becomes the file name.
  m->file_name = m->win_path.substr(m->win_path.find_last_of(u'\\') + 1);
  m->refs = 1;
  m->attached = true;
  return add(std::move(m));
}

// Records for system names are made on first request and stay in the table, so a name keeps the
// same handle. Both the built-in list and registered driver modules count.
Module *system_module(std::u16string_view file_name) {
  std::u16string name = lower(file_name);
  std::lock_guard lock(loader_lock());
  auto driver = table().driver_modules.find(name);
  if (std::find(kSystemModules.begin(), kSystemModules.end(), name) == kSystemModules.end() &&
      driver == table().driver_modules.end())
    return nullptr;
  // Tested before the existing records, so hiding also works on a name already handed out; handles
  // obtained earlier still resolve through find.
  if (std::find(table().hidden.begin(), table().hidden.end(), name) != table().hidden.end()) return nullptr;
  for (auto &m : table().modules)
    if (m->system && m->file_name == name) return m.get();
  auto m = std::make_unique<Module>();
  m->system = true;
  m->dl = platform_dl(&m->host);
  m->file_name = name;
  m->win_path = u"C:\\Windows\\System32\\" + name;
  m->refs = 1;
  m->attached = true;
  auto it = table().system_ordinals.find(name);
  if (it != table().system_ordinals.end()) m->ordinals = it->second;
  if (driver != table().driver_modules.end()) m->exports = driver->second;
  // Programs test whether this one is loaded in the process before they query it.
  m->load_counted = name == u"netapi32.dll";
  return add(std::move(m));
}

// System and program records are skipped because they carry handles of their own kind: the
// platform library's and the main program's.
Module *loaded_by_dl(void *dl) {
  std::lock_guard lock(loader_lock());
  for (auto &m : table().modules)
    if (!m->system && !m->program && m->dl == dl) return m.get();
  return nullptr;
}

// A name with a folder or drive must match the whole Windows path (case ignored) or the host path
// exactly. A bare name matches by file name, so "foo" finds "foo.dll" from any folder, the
// earliest loaded first. The program's record can match as well.
Module *loaded_by_name(std::u16string_view name) {
  bool has_folder = name.find_first_of(u"\\/:") != std::u16string_view::npos;
  std::u16string file = library_file_name(name);
  std::lock_guard lock(loader_lock());
  for (auto &m : table().modules) {
    if (m->system) continue;
    if (has_folder ? iequals(m->win_path, name) || (m->host == to_utf8(name)) : iequals(m->file_name, file))
      return m.get();
  }
  return nullptr;
}

// Takes ownership and returns a pointer that stays valid until erase. Duplicates are not checked,
// so callers look for an existing record first.
Module *add(std::unique_ptr<Module> m) {
  std::lock_guard lock(loader_lock());
  table().modules.push_back(std::move(m));
  return table().modules.back().get();
}

// Destroys the record, so its handle and every pointer to it become invalid. The dlopen reference
// is not released here: the caller must save dl beforehand and close it afterwards.
void erase(Module *m) {
  std::lock_guard lock(loader_lock());
  std::erase_if(table().modules, [m](const std::unique_ptr<Module> &p) { return p.get() == m; });
}

// Must run before erase, while the handle still names a record. The list is copied so that a hook
// may register another without upsetting the loop.
void run_unload_hooks(Module *m) {
  std::vector<void (*)(HMODULE)> hooks;
  {
    std::lock_guard lock(loader_lock());
    hooks = table().unload_hooks;
  }
  for (auto h : hooks) h(handle_of(m));
}

void detach_all_at_exit() {
  std::lock_guard lock(loader_lock());
  Table &t = table();
  // The hook is registered with atexit after each new load, so this runs several times; only the
  // first pass detaches.
  if (t.exited) return;
  t.exited = true;
  for (auto it = t.modules.rbegin(); it != t.modules.rend(); ++it) {
    Module &m = **it;
    if (m.system || m.program || !m.attached) continue;
    // Cleared before the call, so a FreeLibrary made from inside that DllMain does not send a
    // second detach.
    m.attached = false;
    if (auto main = reinterpret_cast<PDLL_MAIN>(dlsym(m.dl, "DllMain")))
      main(handle_of(&m), DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(1));  // non-NULL: the process ends
  }
}

// For example, "C:\x\foo" gives "foo.dll", "foo." gives "foo" and "foo.drv" stays as it is. An
// empty name gives ".dll", so callers that care test for it first.
std::u16string library_file_name(std::u16string_view name) {
  size_t cut = name.find_last_of(u"\\/");
  std::u16string file(cut == std::u16string_view::npos ? name : name.substr(cut + 1));
  if (!file.empty() && file.back() == u'.') file.pop_back();  // a trailing dot means "no extension"
  else if (file.find(u'.') == std::u16string::npos) file += u".dll";
  return file;
}

}  // namespace qv::modules

namespace qv {

// NULL gives the program's handle; an unknown module gives nullptr. The caller gets no reference
// of its own, so the handle must not be closed.
void *module_dl_handle(HMODULE h) {
  auto *m = modules::find(h);
  return m ? m->dl : nullptr;
}

std::optional<std::string> module_host_path(HMODULE h) {
  auto *m = modules::find(h);
  if (!m) return std::nullopt;
  return m->host;
}

bool module_is_system(HMODULE h) {
  auto *m = modules::find(h);
  return m && m->system;
}

// Registering the same hook twice keeps one entry, so it runs once per unload.
void on_module_unload(void (*hook)(HMODULE)) {
  std::lock_guard lock(modules::loader_lock());
  auto &hooks = modules::table().unload_hooks;
  if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

// Replaces earlier entries for the name and updates a record that already exists. Only the span is
// stored, so the array behind it must outlive the table's use of it.
void register_system_ordinals(std::u16string_view module, std::span<const QV_ORDINAL> entries) {
  std::lock_guard lock(modules::loader_lock());
  std::u16string name = modules::lower(module);
  modules::table().system_ordinals[name] = entries;
  for (auto &m : modules::table().modules)
    if (m->system && m->file_name == name) m->ordinals = entries;
}

// A record takes the span when system_module creates it, so register the exports before the name
// is first resolved. The array must stay alive, since only the span is kept.
void register_driver_module(std::u16string_view file_name, std::span<const SystemExport> exports) {
  std::lock_guard lock(modules::loader_lock());
  modules::table().driver_modules[modules::lower(file_name)] = exports;
}

bool is_driver_module_name(std::u16string_view file_name) {
  std::lock_guard lock(modules::loader_lock());
  return modules::table().driver_modules.count(modules::lower(file_name)) != 0;
}

}  // namespace qv

namespace qv {
void hide_system_module(std::u16string_view file_name, bool hidden) {
  std::lock_guard lock(modules::loader_lock());
  auto &names = modules::table().hidden;
  const std::u16string name = modules::lower(file_name);
  // Removing the name first keeps at most one entry, so a single call with false undoes repeated
  // hiding.
  std::erase(names, name);
  if (hidden) names.push_back(name);
}
}  // namespace qv
