// GetProcAddress, GetModuleHandle and GetModuleFileName.
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <optional>

#include "handles/ansi.h"
#include "modules/loader.h"
#include "qv/text.h"
#include "win/errors.h"

namespace qv::modules {
namespace {

// The link map identifies a loaded object, so comparing two of them tells whether a handle and an
// address belong to the same library.
link_map *map_of(void *dl) {
  link_map *lm = nullptr;
  if (!dl || dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0) return nullptr;
  return lm;
}

link_map *map_of_address(const void *addr) {
  Dl_info info;
  link_map *lm = nullptr;
  if (!dladdr1(addr, &info, reinterpret_cast<void **>(&lm), RTLD_DL_LINKMAP)) return nullptr;
  return lm;
}

// System modules use the table registered for them; a library's own table is looked up once and
// cached. Call with the loader lock held, since the cache lives in the module record.
std::span<const QV_ORDINAL> ordinal_table(Module *m) {
  if (m->system) return m->ordinals;
  if (m->library_ordinals) return *m->library_ordinals;
  auto *table = static_cast<const QV_ORDINAL *>(dlsym(m->dl, QV_ORDINAL_TABLE_SYMBOL));
  // An empty span is stored first, so a library without a table is not searched again. A table
  // that dlsym found in a dependency is rejected the same way.
  m->library_ordinals.emplace();
  if (!table || map_of_address(table) != map_of(m->dl)) return {};
  size_t n = 0;
  while (table[n].Name) ++n;
  return *(m->library_ordinals = std::span<const QV_ORDINAL>(table, n));
}

// The module's own export of that name, or null.
void *own_symbol(Module *m, const char *name) {
  // The null entry goes in before the search, so a failed lookup is remembered too and later calls
  // skip the dynamic linker.
  auto [it, added] = m->procs.try_emplace(name, nullptr);
  if (!added) return it->second;
  void *sym = dlsym(m->dl, name);
  // dlsym also searches what the library depends on; only the module's own exports count.
  if (sym && map_of_address(sym) == map_of(m->dl)) it->second = sym;
  return it->second;
}

FARPROC fail_proc(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// The module an address lies in: a loaded library, the program, or the platform library itself.
Module *module_at(const void *addr) {
  link_map *lm = map_of_address(addr);
  if (!lm) return nullptr;
  std::lock_guard lock(loader_lock());
  Module *program = program_module();
  // The program and the platform library are tested first because loaded_by_dl skips their
  // records. All system modules share one dlopen handle, so an address inside the platform library
  // is reported as kernel32.dll.
  if (lm == map_of(program->dl)) return program;
  Module *kernel = system_module(u"kernel32.dll");
  if (lm == map_of(kernel->dl)) return kernel;
  Dl_info info;
  if (!dladdr(addr, &info) || !info.dli_fname) return nullptr;
  // RTLD_NOLOAD only finds an object already in the process, but it still takes a reference, which
  // the dlclose below gives back.
  void *dl = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (!dl) return nullptr;
  Module *m = loaded_by_dl(dl);
  dlclose(dl);
  return m;
}

Module *module_named(std::u16string_view name) {
  std::u16string file = library_file_name(name);
  // A load-counted system module is reported as absent while nothing has loaded or pinned it.
  if (Module *sys = system_module(file)) return sys->load_counted && sys->loads == 0 && !sys->pinned ? nullptr : sys;
  return loaded_by_name(name);
}

template <class C>
DWORD file_name_out(std::basic_string_view<C> name, C *buf, DWORD size) {
  if (!buf || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Strictly less, to leave room for the terminator. A 10-character name with size 11 is copied
  // whole and returns 10; with size 10, 9 characters are copied and 10 is returned, so the caller
  // must check the error to tell these apart.
  if (name.size() < size) {
    std::memcpy(buf, name.data(), name.size() * sizeof(C));
    buf[name.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(name.size());
  }
  // Too small: as much as fits, terminated, the size returned and the error set.
  std::memcpy(buf, name.data(), (size - 1) * sizeof(C));
  buf[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

}  // namespace
}  // namespace qv::modules

using namespace qv::modules;

QVAPI FARPROC WINAPI GetProcAddress(HMODULE h, LPCSTR name) {
  std::lock_guard lock(loader_lock());
  Module *m = find(h);
  if (!m) return fail_proc(ERROR_INVALID_HANDLE);
  if (!name) return fail_proc(ERROR_PROC_NOT_FOUND);
  // A pointer value that fits in 16 bits is an ordinal, not a string. It is turned into a name
  // here and then follows the same path as a lookup by name.
  if (IS_INTRESOURCE(name)) {
    WORD ordinal = LOWORD(reinterpret_cast<ULONG_PTR>(name));
    name = nullptr;
    for (const QV_ORDINAL &e : ordinal_table(m))
      if (e.Ordinal == ordinal) name = e.Name;
    if (!name) return fail_proc(ERROR_PROC_NOT_FOUND);
  }
  // A driver module's list is final: a name outside it fails without asking dlsym, which would
  // search the platform library behind the record.
  if (!m->exports.empty()) {
    for (const qv::SystemExport &e : m->exports)
      if (std::strcmp(e.name, name) == 0) return reinterpret_cast<FARPROC>(e.address);
    return fail_proc(ERROR_PROC_NOT_FOUND);
  }
  void *sym = own_symbol(m, name);
  if (!sym) return fail_proc(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(sym);
}

// Takes no reference, so the handle lasts only as long as something else keeps the module loaded.
QVAPI HMODULE WINAPI GetModuleHandleW(LPCWSTR name) {
  if (!name) return handle_of(program_module());
  std::lock_guard lock(loader_lock());
  Module *m = module_named(qv::wview(name));
  if (!m) SetLastError(ERROR_MOD_NOT_FOUND);
  return m ? handle_of(m) : nullptr;
}

QVAPI HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  if (!name) return handle_of(program_module());
  auto wide = qv::kernel::from_ansi(name);
  return GetModuleHandleW(wide->c_str());
}

QVAPI BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE *out) {
  if (!out || (flags & ~(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                         GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)) ||
      ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *out = nullptr;
  // Held from the lookup until the count is raised, so another thread's FreeLibrary cannot drop
  // the module in between. The lock is recursive, so the helpers can take it again.
  std::lock_guard lock(loader_lock());
  Module *m = nullptr;
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) m = module_at(name);
  else m = name ? module_named(qv::wview(name)) : program_module();
  if (!m) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  // Pinning leaves refs as it is, since FreeLibrary never unloads a pinned module. Without either
  // flag the caller gains a reference to release with FreeLibrary.
  if (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) m->pinned = true;
  else if (!(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) ++m->refs;
  *out = handle_of(m);
  return TRUE;
}

QVAPI BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE *out) {
  // With FROM_ADDRESS the name is an address and must pass through unconverted; a null name has
  // nothing to convert.
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS || !name)
    return GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(name), out);
  auto wide = qv::kernel::from_ansi(name);
  return GetModuleHandleExW(flags, wide->c_str(), out);
}

namespace {
// Returns a copy made under the lock, so the path stays usable if the module is unloaded
// meanwhile.
std::optional<std::u16string> module_path(HMODULE h) {
  std::lock_guard lock(loader_lock());
  Module *m = find(h);
  if (!m) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return std::nullopt;
  }
  return m->win_path;
}
}  // namespace

QVAPI DWORD WINAPI GetModuleFileNameW(HMODULE h, LPWSTR buf, DWORD size) {
  auto path = module_path(h);
  return path ? file_name_out(std::u16string_view(*path), buf, size) : 0;
}

QVAPI DWORD WINAPI GetModuleFileNameA(HMODULE h, LPSTR buf, DWORD size) {
  auto path = module_path(h);
  if (!path) return 0;
  // Converted before the size check, so the returned length counts ANSI bytes rather than UTF-16
  // units.
  std::string ansi = qv::kernel::to_ansi(*path);
  return file_name_out(std::string_view(ansi), buf, size);
}

QVAPI BOOL WINAPI DisableThreadLibraryCalls(HMODULE h) {
  // Null is refused explicitly because find would take it for the program.
  if (!h || !find(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;  // the loader sends no per-thread notifications
}
