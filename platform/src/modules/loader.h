// The loader's table of modules. An HMODULE is the address of the loader's record for the module, so other
// areas can key their own data by it; the dlopen handle stays inside.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "qv/modules.h"
#include "win/modules.h"

namespace qv::modules {

struct Module {
  void *dl = nullptr;
  std::string host;          // host path of the file
  std::u16string win_path;   // its Windows form, as GetModuleFileNameW reports it
  std::u16string file_name;  // the last component, for GetModuleHandleW by name
  int refs = 0;
  bool system = false;   // a system name the layer itself plays
  bool program = false;  // the running program
  bool pinned = false;
  bool attached = false;  // DllMain has seen DLL_PROCESS_ATTACH
  std::span<const QV_ORDINAL> ordinals;  // system modules only; libraries export their own table
  std::span<const SystemExport> exports;  // a driver module the layer plays: its only exports
  // A system name that counts as loaded only while a LoadLibrary of it is not freed (netapi32.dll).
  bool load_counted = false;
  int loads = 0;
  // What GetProcAddress found for each name (null: not the module's export) and a library's ordinal table:
  // asking the dynamic linker whose symbol it found walks every loaded object.
  std::unordered_map<std::string, void *> procs;
  std::optional<std::span<const QV_ORDINAL>> library_ordinals;
};

// The loader lock: held while the table changes and while DllMain runs, as Windows holds its loader lock.
std::recursive_mutex &loader_lock();
// The record behind a handle (NULL is the program); null when the handle names no module.
Module *find(HMODULE h);
HMODULE handle_of(Module *m);
Module *program_module();
// The system module for a file name such as u"kernel32.dll" (case ignored); null when it is not one.
Module *system_module(std::u16string_view file_name);
// A library the loader has loaded, by its dlopen handle.
Module *loaded_by_dl(void *dl);
Module *loaded_by_name(std::u16string_view name);
Module *add(std::unique_ptr<Module> m);
void erase(Module *m);
// Calls every loaded library's DllMain with DLL_PROCESS_DETACH once, newest first (process exit).
void detach_all_at_exit();
void run_unload_hooks(Module *m);
// The file name part of a Windows-form or host name, with ".dll" added when it has no extension.
std::u16string library_file_name(std::u16string_view name);

}  // namespace qv::modules
