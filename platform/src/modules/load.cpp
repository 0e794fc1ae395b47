// LoadLibrary and FreeLibrary: finding the file as Windows searches, dlopen with local symbols, DllMain.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "handles/ansi.h"
#include "modules/loader.h"
#include "qv/modules.h"
#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "win/errors.h"
#include "win/files.h"

namespace qv::modules {
namespace {

bool is_file(const std::string &host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::u16string folder_of(std::u16string_view path) {
  size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, cut));
}

std::u16string windows_call(UINT (*call)(LPWSTR, UINT)) {
  WCHAR buf[MAX_PATH];
  UINT n = call(buf, MAX_PATH);
  return n && n < MAX_PATH ? std::u16string(buf, n) : std::u16string();
}

std::u16string current_folder() {
  WCHAR buf[MAX_PATH * 4];
  DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, buf);
  return n && n < MAX_PATH * 4 ? std::u16string(buf, n) : std::u16string();
}

bool names_system_folder(std::u16string_view folder) {
  if (folder.empty()) return true;
  WCHAR full[MAX_PATH];
  std::u16string f(folder);
  DWORD n = GetFullPathNameW(f.c_str(), MAX_PATH, full, nullptr);
  if (!n || n >= MAX_PATH) return false;
  std::u16string_view v(full, n);
  if (!v.empty() && v.back() == u'\\') v.remove_suffix(1);
  return iequals(v, u"C:\\Windows\\System32") || iequals(v, u"C:\\Windows\\SysWOW64") ||
         iequals(v, u"C:\\Windows");
}

// The host file for a library name: a name with a folder is taken as it stands; a bare name is looked
// for in the program's folder, the system folder, the Windows folder and the current folder.
std::optional<std::string> locate(std::u16string_view name) {
  std::u16string file = library_file_name(name);
  std::u16string folder = folder_of(name);
  std::vector<std::u16string> candidates;
  if (!folder.empty() || (name.size() >= 2 && name[1] == u':')) {
    candidates.push_back((folder.empty() ? std::u16string(name.substr(0, 2)) : folder + u"\\") + file);
  } else {
    candidates.push_back(folder_of(program_module()->win_path) + u"\\" + file);
    candidates.push_back(windows_call(GetSystemDirectoryW) + u"\\" + file);
    candidates.push_back(windows_call(GetWindowsDirectoryW) + u"\\" + file);
    candidates.push_back(current_folder() + u"\\" + file);
  }
  for (auto &c : candidates)
    if (auto host = host_path(c); host && is_file(*host)) return host;
  return std::nullopt;
}

void trace(const char *what, const std::string &detail) {
  if (platform::settings().trace) std::fprintf(stderr, "qvplatform: %s: %s\n", what, detail.c_str());
}

PDLL_MAIN entry_of(Module *m) { return reinterpret_cast<PDLL_MAIN>(dlsym(m->dl, "DllMain")); }

bool attach(Module *m) {
  m->attached = true;
  PDLL_MAIN main = entry_of(m);
  if (!main || main(handle_of(m), DLL_PROCESS_ATTACH, nullptr)) return true;
  // A library that refuses to attach is told to detach and unloaded, and the load fails.
  main(handle_of(m), DLL_PROCESS_DETACH, nullptr);
  m->attached = false;
  return false;
}

void exit_hook() { detach_all_at_exit(); }

HMODULE load(std::u16string_view name, DWORD flags) {
  if (name.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard lock(loader_lock());
  std::u16string file = library_file_name(name);
  if (names_system_folder(folder_of(name)) || is_driver_module_name(file))
    if (Module *sys = system_module(file)) {
      if (sys->load_counted) ++sys->loads;
      return handle_of(sys);
    }

  auto host = locate(name);
  if (!host) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  const bool data_only = flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE |
                                  LOAD_LIBRARY_AS_IMAGE_RESOURCE | DONT_RESOLVE_DLL_REFERENCES);
  void *dl = dlopen(host->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    const char *err = dlerror();
    trace("cannot load", err ? err : *host);
    // A file that is there but will not load lacks a library it needs, lacks an entry it imports, or is
    // not a library at all.
    DWORD error = ERROR_BAD_EXE_FORMAT;
    if (err && std::strstr(err, "cannot open shared object file")) error = ERROR_MOD_NOT_FOUND;
    else if (err && std::strstr(err, "undefined symbol")) error = ERROR_PROC_NOT_FOUND;
    SetLastError(error);
    return nullptr;
  }
  if (Module *m = loaded_by_dl(dl)) {
    dlclose(dl);  // the table keeps one dlopen reference per module
    ++m->refs;
    if (!m->attached && !data_only && !attach(m)) {
      --m->refs;
      SetLastError(ERROR_DLL_INIT_FAILED);
      return nullptr;
    }
    return handle_of(m);
  }
  auto rec = std::make_unique<Module>();
  rec->dl = dl;
  rec->host = *host;
  rec->win_path = windows_path(*host);
  rec->file_name = rec->win_path.substr(rec->win_path.find_last_of(u'\\') + 1);
  rec->refs = 1;
  Module *m = add(std::move(rec));
  if (!data_only && !attach(m)) {
    run_unload_hooks(m);
    erase(m);
    dlclose(dl);
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  // Registered after each load so that detaching at exit comes before the library's own static clean-up.
  std::atexit(exit_hook);
  return handle_of(m);
}

}  // namespace
}  // namespace qv::modules

using namespace qv::modules;

QVAPI HMODULE WINAPI LoadLibraryExW(LPCWSTR name, HANDLE, DWORD flags) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return load(qv::wview(name), flags);
}

QVAPI HMODULE WINAPI LoadLibraryW(LPCWSTR name) { return LoadLibraryExW(name, nullptr, 0); }

QVAPI HMODULE WINAPI LoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags) {
  auto wide = qv::kernel::from_ansi(name);
  return LoadLibraryExW(wide ? wide->c_str() : nullptr, file, flags);
}

QVAPI HMODULE WINAPI LoadLibraryA(LPCSTR name) { return LoadLibraryExA(name, nullptr, 0); }

QVAPI BOOL WINAPI FreeLibrary(HMODULE h) {
  std::lock_guard lock(loader_lock());
  Module *m = h ? find(h) : nullptr;
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (m->system && m->load_counted && m->loads > 0 && !m->pinned) --m->loads;
  if (m->system || m->program || m->pinned) return TRUE;
  if (--m->refs > 0) return TRUE;
  if (m->attached) {
    m->attached = false;
    if (auto main = reinterpret_cast<PDLL_MAIN>(dlsym(m->dl, "DllMain"))) main(h, DLL_PROCESS_DETACH, nullptr);
  }
  run_unload_hooks(m);
  void *dl = m->dl;
  erase(m);
  dlclose(dl);
  return TRUE;
}

QVAPI void WINAPI FreeLibraryAndExitThread(HMODULE h, DWORD code) {
  FreeLibrary(h);
  ExitThread(code);
}
