// Printer drivers and print processors: installing copies the driver's files into the driver directory's
// version folder ("...\spool\drivers\x64\3"), where the spooler and GDI find them again. Processes may have
// the installed files loaded while a driver is installed again: a file is replaced only when its bytes change,
// and then by rename, never rewritten in place (see files/replace.h).
#include <cstring>
#include <filesystem>
#include <set>

#include "convert.h"
#include "driver_input.h"
#include "files/replace.h"
#include "files/root_lock.h"
#include "handles.h"
#include "packer.h"
#include "qv/files.h"
#include "qv/modules.h"
#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/text.h"

namespace qv::spooler {
namespace {

namespace fs = std::filesystem;

// Splits a double-null-terminated list. "a\0bc\0\0" gives {"a", "bc"}: the pointer moves on by 2,
// then by 3, and stops at the empty string that ends the list. A null pointer gives an empty list,
// and since an empty string is the end mark, the list can't carry an empty entry.
std::vector<std::u16string> multi_w(const WCHAR *p) {
  std::vector<std::u16string> out;
  while (p && *p) {
    out.emplace_back(wview(p));
    p += out.back().size() + 1;
  }
  return out;
}

std::vector<std::u16string> multi_a(const char *p) {
  std::vector<std::u16string> out;
  while (p && *p) {
    out.push_back(from_ansi(p));
    // The step is measured on the source bytes, not on the converted string: a character of two
    // bytes can become a single UTF-16 unit, and stepping by the converted length would land
    // inside the current entry.
    p += std::strlen(p) + 1;
  }
  return out;
}

// Turns a caller's wide or ANSI structure into one DriverInput, so that everything after this
// works on UTF-16 only. `str` and `multi` do the conversion and must fit Info6: `wide` and
// `multi_w` for the W structure, `from_ansi` and `multi_a` for the A one.
template <class Info6, class Str, class Multi>
DriverInput input_of(DWORD level, const BYTE *p, Str str, Multi multi) {
  DriverInput in;
  const auto *d = reinterpret_cast<const Info6 *>(p);  // levels 2, 3 and 6 share their leading fields
  in.version = d->cVersion;
  in.name = str(d->pName);
  in.environment = str(d->pEnvironment);
  in.driver_path = str(d->pDriverPath);
  in.data_file = str(d->pDataFile);
  in.config_file = str(d->pConfigFile);
  // The caller's buffer is only as long as its own level's structure, so later fields may be read
  // only from the level that has them. At level 2 the structure ends with pConfigFile, and help
  // file, dependent files, monitor and data type keep the defaults of DriverInput.
  if (level >= 3) {
    in.help_file = str(d->pHelpFile);
    in.dependent = multi(d->pDependentFiles);
    in.monitor = str(d->pMonitorName);
    in.datatype = str(d->pDefaultDataType);
  }
  // Level 6 carries on where level 3 ends, so a level 6 input runs through both blocks.
  if (level >= 6) {
    in.previous = multi(d->pszzPreviousNames);
    in.date = d->ftDriverDate;
    in.driver_version = d->dwlDriverVersion;
    in.mfg = str(d->pszMfgName);
    in.url = str(d->pszOEMUrl);
    in.hwid = str(d->pszHardwareID);
    in.provider = str(d->pszProvider);
  }
  return in;
}

// Cuts after the last separator of either kind: "C:\tmp\a.dll" gives "a.dll", "a.dll" stays as it
// is, and a path that ends in a separator gives an empty name.
std::u16string base_name(std::u16string_view path) {
  size_t slash = path.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

// The host file a caller's driver file name stands for: a full path as given, a bare name in the
// environment's driver directory (where installers put files before they add the driver).
std::optional<std::string> source_file(std::u16string_view given, std::u16string_view folder) {
  // One separator of either kind is enough to make the name a path; only a name without one is
  // looked up in `folder`.
  if (given.find_first_of(u"\\/") == std::u16string_view::npos)
    return host_path(std::u16string(folder) + u"\\" + std::u16string(given));
  return host_path(given);
}

// Whether `src` replaces the installed `dst`: never when the bytes are the same; with APD_COPY_ALL_FILES
// whenever they differ; otherwise (APD_COPY_NEW_FILES, AddPrinterDriver) only when `src` is not older.
bool replaces(const fs::path &src, const fs::path &dst, DWORD flags) {
  std::error_code ec;
  // Nothing is installed under this name yet, so there is nothing to compare and even an old file
  // goes in.
  if (!fs::exists(dst, ec)) return true;
  // This test comes before the flags, so APD_COPY_ALL_FILES doesn't touch an identical file
  // either.
  if (qv::same_file_contents(src, dst)) return false;
  if (flags & APD_COPY_ALL_FILES) return true;
  auto src_time = fs::last_write_time(src, ec);
  // A time that can't be read doesn't hold the install back: the bytes are known to differ here,
  // so the file is replaced.
  if (ec) return true;
  auto dst_time = fs::last_write_time(dst, ec);
  // Equal times count as "not older". With differing bytes, a source of 10:00 replaces an
  // installed file of 10:00, while a source of 9:59 leaves it in place.
  return ec || src_time >= dst_time;
}

// Stages the driver's files that change into `staged`; nothing in the driver directory changes yet. Every
// source is checked before the first is staged.
DWORD stage_files(const DriverInput &in, const DriverRecord &rec, DWORD flags, files::Replacement &staged) {
  // Returns 0 or a Win32 error code. `rec` supplies the environment and version that pick the
  // target folder, so add_driver must have filled both before the call. Bare source names are
  // looked up in the environment's directory, one level above the version folder the files go to.
  std::vector<std::u16string> names = {in.driver_path, in.data_file, in.config_file, in.help_file};
  names.insert(names.end(), in.dependent.begin(), in.dependent.end());
  std::u16string env_dir = driver_directory(rec.environment);
  auto target = host_path(driver_version_directory(rec));
  if (!target) return ERROR_PATH_NOT_FOUND;
  std::vector<std::pair<fs::path, fs::path>> copies;  // source, target; each target once
  std::set<fs::path> targets;
  for (const auto &f : names) {
    // An empty name is an optional file that was not given, such as the help file.
    if (f.empty() || is_driver_module_name(base_name(f))) continue;  // the layer plays it: no file to copy
    auto src = source_file(f, env_dir);
    std::error_code ec;
    // Leaving here is free of side effects, because staging starts only after this loop has
    // accepted the whole list. A name with no host path and a name that is not a regular file give
    // the same error.
    if (!src || !fs::is_regular_file(*src, ec)) return ERROR_FILE_NOT_FOUND;
    fs::path dst = fs::path(*target) / to_utf8(base_name(f));
    // Targets are built from base names, so two sources can meet in one: "C:\a\x.dll" and
    // "C:\b\x.dll" both go to "x.dll", and the first one listed wins. The driver, data and config
    // files come before the dependent ones.
    if (targets.insert(dst).second) copies.emplace_back(*src, dst);
  }
  for (const auto &[src, dst] : copies) {
    std::error_code ec;
    // A caller may name the installed file itself as the source. Source and target are then one
    // file, and there is nothing to copy.
    if (fs::exists(dst, ec) && fs::equivalent(src, dst, ec)) continue;  // already in the driver directory
    if (!replaces(src, dst, flags)) continue;
    // The first failure ends the staging, and add_driver then returns without calling commit().
    if (DWORD e = staged.stage(src, dst)) return e;
  }
  return 0;
}

// The common path of the AddPrinterDriver entry points and add_driver_input. It checks the
// arguments, builds the record, then under the lock stages the files, commits them and stores the
// record, in that order.
BOOL add_driver(const WCHAR *server, DWORD level, const DriverInput &in, DWORD flags) {
  (void)server;
  if (level != 2 && level != 3 && level != 6) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (!platform::settings().is_admin) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // These four are required at each accepted level. The help file, the dependent files and the
  // rest may stay empty, and an empty environment gets a default below.
  if (in.name.empty() || in.driver_path.empty() || in.data_file.empty() || in.config_file.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    DriverRecord rec;
    rec.name = in.name;
    rec.environment = in.environment.empty() ? std::u16string(kEnvironment) : in.environment;
    // Case doesn't matter in the comparison, but the record keeps the environment as the caller
    // spelled it.
    if (!iequals(rec.environment, kEnvironment) && !iequals(rec.environment, u"Windows NT x86")) {
      SetLastError(ERROR_INVALID_ENVIRONMENT);
      return FALSE;
    }
    // A version of 0 means the caller named none and becomes 3. The value also picks the version
    // folder, so it has to be settled before stage_files runs.
    rec.version = in.version ? in.version : 3;
    // The record keeps bare file names, matching the targets that stage_files builds; fill_driver
    // puts the folder back in front. "C:\tmp\a.dll" is stored as "a.dll" and reported as "a.dll"
    // inside the version folder.
    rec.driver_path = base_name(in.driver_path);
    rec.data_file = base_name(in.data_file);
    rec.config_file = base_name(in.config_file);
    rec.help_file = base_name(in.help_file);
    for (const auto &d : in.dependent) rec.dependent_files.push_back(base_name(d));
    rec.monitor_name = in.monitor;
    rec.default_datatype = in.datatype;
    rec.previous_names = in.previous;
    rec.driver_date = in.date;
    rec.driver_version = in.driver_version;
    rec.mfg_name = in.mfg;
    rec.oem_url = in.url;
    rec.hardware_id = in.hwid;
    rec.provider = in.provider;
    // One install at a time across processes, from the first comparison to the record's write, so two
    // installs never mix their files and the record names what lies in the folder.
    files::RootLock lock("spooler-drivers.lock", true);
    // Declared after the lock, so it is destroyed first, while the lock is still held.
    files::Replacement staged;
    DWORD err = stage_files(in, rec, flags, staged);
    // Commit runs only when the whole list was staged, so a missing file or a failed copy leaves
    // the installed driver's files as they were.
    if (!err) err = staged.commit();
    if (err) {
      SetLastError(err);
      return FALSE;
    }
    try {
      // The record is written after the files are in place, so a failed stage or commit never
      // leaves a new record behind. If the write throws, the files have to go back before the
      // exception leaves the lambda.
      db::write([&](db::Db &db) { store_driver(db, rec); });
    } catch (...) {
      staged.roll_back();  // the record still names the old driver: so do its files
      throw;
    }
    return TRUE;
  });
}

// Size of one fixed record, with 0 for a level that isn't supported; callers turn the 0 into
// ERROR_INVALID_LEVEL. The W sizes serve ANSI callers as well, because the A structures differ
// only in what their string pointers point to.
size_t driver_record_size(DWORD level) {
  switch (level) {
    case 1: return sizeof(DRIVER_INFO_1W);
    case 2: return sizeof(DRIVER_INFO_2W);
    case 3: return sizeof(DRIVER_INFO_3W);
    case 6: return sizeof(DRIVER_INFO_6W);
    default: return 0;
  }
}

// Fills one record of the given level at `out`; the strings go through the Packer. The early
// returns keep the writes inside the size that driver_record_size gives for the level, so a field
// must stay behind the check of the level that introduces it.
void fill_driver(DWORD level, const DriverRecord &d, BYTE *out, Packer &pk) {
  // Level 1 needs its own cast: its structure starts with pName, where the others start with
  // cVersion.
  if (level == 1) {
    reinterpret_cast<DRIVER_INFO_1W *>(out)->pName = pk.str(d.name);
    return;
  }
  std::u16string dir = driver_version_directory(d) + u"\\";
  // An empty name must stay empty. With the folder in front, a driver without a help file would
  // report the bare directory as its help file.
  auto full = [&](const std::u16string &f) { return f.empty() ? f : dir + f; };
  auto *r = reinterpret_cast<DRIVER_INFO_6W *>(out);
  r->cVersion = d.version;
  r->pName = pk.str(d.name);
  r->pEnvironment = pk.str(d.environment);
  r->pDriverPath = pk.str(full(d.driver_path));
  r->pDataFile = pk.str(full(d.data_file));
  r->pConfigFile = pk.str(full(d.config_file));
  if (level < 3) return;
  r->pHelpFile = pk.str(full(d.help_file), false);
  std::vector<std::u16string> deps;
  for (const auto &f : d.dependent_files) deps.push_back(full(f));
  // A driver without dependent files reports a null pointer, not an empty list.
  r->pDependentFiles = deps.empty() ? nullptr : pk.multi(deps);
  r->pMonitorName = pk.str(d.monitor_name, false);
  r->pDefaultDataType = pk.str(d.default_datatype, false);
  if (level < 6) return;
  r->pszzPreviousNames = d.previous_names.empty() ? nullptr : pk.multi(d.previous_names);
  r->ftDriverDate = d.driver_date;
  r->dwlDriverVersion = d.driver_version;
  r->pszMfgName = pk.str(d.mfg_name, false);
  r->pszOEMUrl = pk.str(d.oem_url, false);
  r->pszHardwareID = pk.str(d.hardware_id, false);
  r->pszProvider = pk.str(d.provider, false);
}

// Lists the drivers of one environment for both the W and A entry points; `narrow` tells
// enum_result which of the two is asking.
BOOL enum_drivers(std::u16string env, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned,
                  bool narrow) {
  size_t size = driver_record_size(level);
  if (!size) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::u16string environment = env.empty() ? std::u16string(kEnvironment) : env;
    // The list is read once, and both the count and the records come from this copy, so a driver
    // added meanwhile can't make them disagree.
    auto list = db::read([&](db::Db &db) { return all_drivers(db, environment); });
    return enum_result(buf, cb, needed, returned, list.size(), size, narrow,
                           [&](size_t i, BYTE *out, Packer &pk) { fill_driver(level, list[i], out, pk); });
  });
}

// Removes the record first and then, if the flags ask for it, the files. `version` matters only
// with DPD_DELETE_SPECIFIC_VERSION.
BOOL delete_driver(std::u16string env, std::u16string name, DWORD flags, DWORD version = 0) {
  if (!platform::settings().is_admin) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::u16string environment = env.empty() ? std::u16string(kEnvironment) : env;
    std::optional<DriverRecord> gone;
    // The lookup, the in-use check and the removal share one db::write call. Each error returns
    // before anything is removed, so a refused deletion changes nothing.
    DWORD err = db::write([&](db::Db &db) -> DWORD {
      auto d = find_driver(db, name, environment);
      if (!d) return ERROR_UNKNOWN_PRINTER_DRIVER;
      // A version-specific removal leaves a driver of another version alone.
      if ((flags & DPD_DELETE_SPECIFIC_VERSION) && d->version != version) return ERROR_UNKNOWN_PRINTER_DRIVER;
      // A printer refers to its driver by name, without an environment. One printer using the name
      // therefore blocks the deletion for whichever environment was asked for.
      for (const auto &p : all_printers(db))
        if (iequals(p.driver_name, d->name)) return ERROR_PRINTER_DRIVER_IN_USE;
      remove_driver(db, d->id);
      // Keeps the record for the file removal below, which needs its names, environment and
      // version after the row is gone. It is set only on success, so `*gone` may be read once
      // `err` is known to be 0.
      gone = d;
      return 0;
    });
    if (err) {
      SetLastError(err);
      return FALSE;
    }
    if (flags & (DPD_DELETE_ALL_FILES | DPD_DELETE_UNUSED_FILES)) {
      if (auto dir = host_path(driver_version_directory(*gone))) {
        std::vector<std::u16string> files = {gone->driver_path, gone->data_file, gone->config_file, gone->help_file};
        files.insert(files.end(), gone->dependent_files.begin(), gone->dependent_files.end());
        for (const auto &f : files) {
          // Errors from the removal are dropped: the record is already gone, so a file that is
          // absent or can't be removed doesn't turn the call into a failure.
          std::error_code ec;
          if (!f.empty()) fs::remove(fs::path(*dir) / to_utf8(f), ec);
        }
      }
    }
    return TRUE;
  });
}

// Shared answer of the four directory functions.
BOOL directory_answer(const std::u16string &dir, LPBYTE buf, DWORD cb, LPDWORD needed, bool narrow) {
  if (!needed) {
    SetLastError(RPC_X_NULL_REF_POINTER);
    return FALSE;
  }
  // One record with a fixed part of 0 bytes: the result is just the string, with no structure
  // holding a pointer to it, so the record pointer goes unused.
  return pack_records(buf, cb, needed, 1, 0, narrow, [&](size_t, BYTE *, Packer &pk) { pk.str(dir); });
}

}  // namespace

// For callers that already hold a DriverInput. Level 6 is the one that covers all its fields, and
// the admin and required-field checks apply here too.
BOOL add_driver_input(const DriverInput &in, DWORD flags) { return add_driver(nullptr, 6, in, flags); }

}  // namespace qv::spooler

using namespace qv::spooler;

QVAPI BOOL WINAPI AddPrinterDriverExW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags) {
  // Has to come before input_of, which reads through the pointer.
  if (!pDriverInfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return add_driver(pName, Level, input_of<DRIVER_INFO_6W>(Level, pDriverInfo, wide, multi_w), dwFileCopyFlags);
}

QVAPI BOOL WINAPI AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo) {
  // With this flag a differing file that is older than the installed one is not copied, yet the
  // install still succeeds and the record is stored.
  return AddPrinterDriverExW(pName, Level, pDriverInfo, APD_COPY_NEW_FILES);
}

QVAPI BOOL WINAPI AddPrinterDriverExA(LPSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags) {
  if (!pDriverInfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Held in a local so that the pointer passed on stays valid for the whole call.
  std::u16string server = from_ansi(pName);
  return add_driver(server.c_str(), Level, input_of<DRIVER_INFO_6A>(Level, pDriverInfo, from_ansi, multi_a),
                    dwFileCopyFlags);
}

QVAPI BOOL WINAPI AddPrinterDriverA(LPSTR pName, DWORD Level, LPBYTE pDriverInfo) {
  return AddPrinterDriverExA(pName, Level, pDriverInfo, APD_COPY_NEW_FILES);
}

// Reports the driver of the printer behind the handle, for the environment asked for.
QVAPI BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                    DWORD cbBuf, LPDWORD pcbNeeded) {
  SplHandle *h = lookup_printer(hPrinter);
  if (!h) return FALSE;
  if (!pcbNeeded) {
    SetLastError(RPC_X_NULL_REF_POINTER);
    return FALSE;
  }
  size_t size = driver_record_size(Level);
  if (!size) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::u16string env = environment_or_default(pEnvironment);
    // Two lookups in one read: the handle's printer by id, then that printer's driver name in the
    // environment. One printer can thus give different records for x64 and x86. A printer deleted
    // since the handle was opened and a driver not installed for the environment both end as
    // ERROR_UNKNOWN_PRINTER_DRIVER.
    auto d = qv::db::read([&](qv::db::Db &db) -> std::optional<DriverRecord> {
      auto p = printer_by_id(db, h->printer_id);
      if (!p) return std::nullopt;
      return find_driver(db, p->driver_name, env);
    });
    if (!d) {
      SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
      return FALSE;
    }
    return pack_records(pDriverInfo, cbBuf, pcbNeeded, 1, size, false,
                        [&](size_t, BYTE *out, Packer &pk) { fill_driver(Level, *d, out, pk); });
  });
}

QVAPI BOOL WINAPI EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                      DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  (void)pName;
  // An empty environment is replaced by the default inside enum_drivers, so it isn't resolved
  // here.
  return enum_drivers(wide(pEnvironment), Level, pDriverInfo, cbBuf, pcbNeeded, pcReturned, false);
}

QVAPI BOOL WINAPI EnumPrinterDriversA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                      DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  (void)pName;
  return enum_drivers(from_ansi(pEnvironment), Level, pDriverInfo, cbBuf, pcbNeeded, pcReturned, true);
}

QVAPI BOOL WINAPI DeletePrinterDriverExW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName,
                                         DWORD dwDeleteFlag, DWORD dwVersionFlag) {
  (void)pName;
  // The version is passed on in any case; delete_driver looks at it only when the flags ask for a
  // specific version.
  return delete_driver(wide(pEnvironment), wide(pDriverName), dwDeleteFlag, dwVersionFlag);
}

QVAPI BOOL WINAPI DeletePrinterDriverExA(LPSTR pName, LPSTR pEnvironment, LPSTR pDriverName, DWORD dwDeleteFlag,
                                         DWORD dwVersionFlag) {
  (void)pName;
  return delete_driver(from_ansi(pEnvironment), from_ansi(pDriverName), dwDeleteFlag, dwVersionFlag);
}

QVAPI BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                             LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded) {
  (void)pName;
  // Level 1 is the only one defined here, and it stands for a plain string rather than a
  // structure.
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  return directory_answer(driver_directory(environment_or_default(pEnvironment)), pDriverDirectory, cbBuf,
                          pcbNeeded, false);
}

QVAPI BOOL WINAPI GetPrinterDriverDirectoryA(LPSTR pName, LPSTR pEnvironment, DWORD Level,
                                             LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded) {
  (void)pName;
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // The conversion is needed first because environment_or_default takes a wide pointer; the local
  // keeps that string alive during the call.
  std::u16string env = from_ansi(pEnvironment);
  return directory_answer(driver_directory(environment_or_default(env.c_str())), pDriverDirectory, cbBuf, pcbNeeded,
                          true);
}

QVAPI BOOL WINAPI GetPrintProcessorDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                              LPBYTE pPrintProcessorInfo, DWORD cbBuf, LPDWORD pcbNeeded) {
  (void)pName;
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  return directory_answer(print_processor_directory(environment_or_default(pEnvironment)), pPrintProcessorInfo,
                          cbBuf, pcbNeeded, false);
}

QVAPI BOOL WINAPI GetPrintProcessorDirectoryA(LPSTR pName, LPSTR pEnvironment, DWORD Level,
                                              LPBYTE pPrintProcessorInfo, DWORD cbBuf, LPDWORD pcbNeeded) {
  (void)pName;
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  std::u16string env = from_ansi(pEnvironment);
  return directory_answer(print_processor_directory(environment_or_default(env.c_str())), pPrintProcessorInfo,
                          cbBuf, pcbNeeded, true);
}

namespace {

// Registers a print processor whose file is already in place. Unlike add_driver it copies nothing:
// it checks that the file is there and adds a row.
BOOL add_processor(std::u16string env, std::u16string path, std::u16string name) {
  if (!qv::platform::settings().is_admin) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (name.empty() || path.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::u16string environment = env.empty() ? std::u16string(kEnvironment) : env;
    // The file is named relative to the print-processor directory, where the caller copied it.
    auto file = qv::host_path(print_processor_directory(environment) + u"\\" + base_name(path));
    std::error_code ec;
    // The error_code overload keeps a file system error from throwing; it is reported as a file
    // not found.
    if (!file || !std::filesystem::is_regular_file(*file, ec)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
    bool added = qv::db::write([&](qv::db::Db &db) {
      // A row that clashes with an existing one is ignored instead of raising an error. The change
      // count then stays 0, which is how a second install of the same processor is told from a new
      // one without a separate lookup.
      auto st = db.prepare("INSERT OR IGNORE INTO spl_processors VALUES(?, ?, ?)");
      // The values follow the column order of the table, since the INSERT names no columns: name,
      // environment, file. Only the base name is stored, as with drivers.
      st.bind(1, name).bind(2, environment).bind(3, base_name(path));
      st.run();
      return db.changes() > 0;
    });
    if (!added) {
      SetLastError(ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED);
      return FALSE;
    }
    return TRUE;
  });
}

}  // namespace

QVAPI BOOL WINAPI AddPrintProcessorW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pPathName,
                                     LPWSTR pPrintProcessorName) {
  (void)pName;
  // The path comes before the name in both the API and add_processor. Both are strings, so the
  // compiler wouldn't notice a swap.
  return add_processor(wide(pEnvironment), wide(pPathName), wide(pPrintProcessorName));
}

QVAPI BOOL WINAPI AddPrintProcessorA(LPSTR pName, LPSTR pEnvironment, LPSTR pPathName, LPSTR pPrintProcessorName) {
  (void)pName;
  return add_processor(from_ansi(pEnvironment), from_ansi(pPathName), from_ansi(pPrintProcessorName));
}

// Deletes the registration only; the processor's file stays in its directory.
QVAPI BOOL WINAPI DeletePrintProcessorW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pPrintProcessorName) {
  (void)pName;
  if (!qv::platform::settings().is_admin) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::u16string env = environment_or_default(pEnvironment);
    bool gone = qv::db::write([&](qv::db::Db &db) {
      auto st = db.prepare("DELETE FROM spl_processors WHERE name = ? AND environment = ?");
      st.bind(1, wide(pPrintProcessorName)).bind(2, env);
      st.run();
      // No row deleted means that this name was not registered for this environment, so the lookup
      // and the removal are one statement.
      return db.changes() > 0;
    });
    if (!gone) {
      SetLastError(ERROR_UNKNOWN_PRINTPROCESSOR);
      return FALSE;
    }
    return TRUE;
  });
}

QVAPI BOOL WINAPI EnumPrintProcessorsW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pPrintProcessorInfo,
                                       DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  (void)pName;
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::u16string env = environment_or_default(pEnvironment);
    auto names = qv::db::read([&](qv::db::Db &db) {
      // Sorting gives the same order on each call, which helps callers that ask for the size first
      // and then call again with a buffer.
      auto st = db.prepare("SELECT name FROM spl_processors WHERE environment = ? ORDER BY name");
      st.bind(1, env);
      // The names are copied out before the read ends, so the packing below works without the
      // database.
      std::vector<std::u16string> out;
      while (st.step()) out.push_back(st.text16(0));
      return out;
    });
    return enum_result(pPrintProcessorInfo, cbBuf, pcbNeeded, pcReturned, names.size(), sizeof(PRINTPROCESSOR_INFO_1W), false,
                           [&](size_t i, BYTE *out, Packer &pk) {
                             reinterpret_cast<PRINTPROCESSOR_INFO_1W *>(out)->pName = pk.str(names[i]);
                           });
  });
}
