// The loader's own services for other areas of the layer (resources attach their data to an HMODULE).
#pragma once

#include <optional>
#include <span>
#include <string>

#include "win/modules.h"

namespace qv {

// The dlopen handle behind a module; null for a handle the loader does not know.
QV_PLATFORM_API void *module_dl_handle(HMODULE module);
// The host path of a module's file (for system modules, the platform library's own file).
QV_PLATFORM_API std::optional<std::string> module_host_path(HMODULE module);
// Whether a module is one of the system names that the layer itself plays.
QV_PLATFORM_API bool module_is_system(HMODULE module);
// Called with the module just before the loader unloads it, so areas can drop what they attached.
QV_PLATFORM_API void on_module_unload(void (*hook)(HMODULE));
// Gives a system module (by its file name, e.g. u"winspool.drv") an ordinal table; the entries must live
// for the process.
QV_PLATFORM_API void register_system_ordinals(std::u16string_view module, std::span<const QV_ORDINAL> table);

// A driver file that the layer itself plays (the PostScript driver's modules): it loads from whatever folder
// names it (the spooler's driver folder), needs no file there, and exports only its table.
struct SystemExport {
  const char *name;
  void *address;
};
QV_PLATFORM_API void register_driver_module(std::u16string_view file_name, std::span<const SystemExport> exports);
QV_PLATFORM_API bool is_driver_module_name(std::u16string_view file_name);

// For tests of a caller's fallback: while hidden, a system name (e.g. u"shlwapi.dll") does not load.
QV_PLATFORM_API void hide_system_module(std::u16string_view file_name, bool hidden);

}  // namespace qv
