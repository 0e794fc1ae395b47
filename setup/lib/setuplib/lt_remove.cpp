// Driver and printer removal and the spooler service.
#include "setuplib/lt_remove.h"

#include <icm.h>
#include <winspool.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/bound_library.h"
#include "engine/os_type.h"
#include "setuplib/lt_copy_files.h"
#include "setuplib/lt_driver_data.h"
#include "setuplib/lt_inf_install.h"
#include "setuplib/lt_os.h"
#include "setuplib/lt_state.h"

namespace {

// ColumnOf serves the system a caller names, RunningColumn the machine the code runs on; the two
// differ when a driver for another system is removed, so the removal steps keep them apart.
LONG ColumnOf(DWORD os_type) { return static_cast<LONG>(OsTypeToColumn(os_type)); }
LONG RunningColumn() { return ColumnOf(GetOsTypeA()); }
bool Is9x(DWORD os_type) { return (os_type & kOsFamily9x) != 0; }

// Cuts after the last backslash or slash: "C:\Windows\inf\oem3.inf" gives "oem3.inf". A path
// without either comes back whole, one that ends in a separator gives an empty name.
std::string NameOf(const std::string &path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Asks twice: the first call has no buffer and only reports the size, the second fills the string.
// An empty result means the spooler gave no directory, and callers test for that before they build
// paths on it.
std::string DriverDirectory(LPCSTR environment) {
  DWORD needed = 0;
  GetPrinterDriverDirectoryA(nullptr, const_cast<LPSTR>(environment), 1, nullptr, 0, &needed);
  std::string dir(needed + 1, '\0');
  if (!GetPrinterDriverDirectoryA(nullptr, const_cast<LPSTR>(environment), 1, reinterpret_cast<LPBYTE>(dir.data()),
                                  needed, &needed))
    return {};
  // The buffer is longer than the text, so it is cut at the terminator; otherwise a "\\" appended
  // by a caller would land behind embedded zeros.
  dir.resize(std::strlen(dir.c_str()));
  return dir;
}

// The installed drivers of an environment at level 3 or 6, as the spooler packs them.
std::vector<BYTE> Drivers(LPCSTR environment, DWORD level, DWORD &count) {
  // The buffer starts with an array of `count` structures whose text pointers lead into the same
  // buffer, so a caller must keep the returned vector alive as long as it reads any of them.
  DWORD needed = 0;
  count = 0;
  EnumPrinterDriversA(nullptr, const_cast<LPSTR>(environment), level, nullptr, 0, &needed, &count);
  // One byte more than needed keeps data() usable when the size query reported 0. If the second
  // call fails, count is 0 and the callers' loops read nothing.
  std::vector<BYTE> buf(needed + 1);
  if (!EnumPrinterDriversA(nullptr, const_cast<LPSTR>(environment), level, buf.data(), needed, &needed, &count))
    count = 0;
  return buf;
}

// Queues [Uninstall]'s file directives with all four directory ids at one folder and commits them with the
// default callback.
void DeleteListedFilesIn(LPCSTR unf_path, const std::string &folder) {
  HINF inf = SetupOpenInfFileA(unf_path, "Printer", INF_STYLE_WIN4, nullptr);
  if (inf == INVALID_HANDLE_VALUE) return;
  // Whichever of the four ids a directive uses, it resolves to `folder` here. LTuninstFromUnf
  // gives the same ids separate folders, so one [Uninstall] section serves both.
  for (DWORD id : {66000u, 66001u, 66002u, 66003u}) SetupSetDirectoryIdA(inf, id, folder.c_str());
  HSPFILEQ queue = SetupOpenFileQueue();
  if (queue != INVALID_HANDLE_VALUE) {
    // This only fills the queue; the files are touched when the queue is committed below.
    if (SetupInstallFilesFromInfSectionA(inf, nullptr, queue, "Uninstall", nullptr, SP_COPY_NOSKIP)) {
      PVOID ctx = SetupInitDefaultQueueCallback(GetDesktopWindow());
      // The error is stored at once, before the clean-up calls can replace it. LTDeleteDriverFiles
      // hands it on through LTgetLastError.
      if (!SetupCommitFileQueueA(GetDesktopWindow(), queue, SetupDefaultQueueCallbackA, ctx))
        LTsetLastError(GetLastError());
      SetupTermDefaultQueueCallback(ctx);
    }
    SetupCloseFileQueue(queue);
  }
  SetupCloseInfFile(inf);
}

// The OEM INF copies in the Windows folder's Inf folder.
std::vector<std::string> OemInfs() {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  const std::string folder = std::string(windows) + "\\inf";
  std::vector<std::string> out;
  WIN32_FIND_DATAA fd;
  HANDLE find = FindFirstFileA((folder + "\\OEM*.inf").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return out;
  do {
    // Directories that match the pattern are left out, and the full path is stored because the
    // callers open and delete by it.
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(folder + "\\" + fd.cFileName);
  } while (FindNextFileA(find, &fd));
  FindClose(find);
  return out;
}

// The service functions are looked up at run time, when an object is made. Members are initialised
// in the order of their declaration, so advapi must stay ahead of the pointers that are bound from
// its module.
struct ServiceCalls {
  using OpenManager = SC_HANDLE(WINAPI *)(LPCSTR, LPCSTR, DWORD);
  using OpenService = SC_HANDLE(WINAPI *)(SC_HANDLE, LPCSTR, DWORD);
  using Close = BOOL(WINAPI *)(SC_HANDLE);
  using Start = BOOL(WINAPI *)(SC_HANDLE, DWORD, LPCSTR *);
  using Control = BOOL(WINAPI *)(SC_HANDLE, DWORD, LPSERVICE_STATUS);
  using Query = BOOL(WINAPI *)(SC_HANDLE, LPSERVICE_STATUS);
  Library advapi{u"advapi32.dll"};
  OpenManager open_manager = BindEntry<OpenManager>(advapi.module, "OpenSCManagerA");
  OpenService open_service = BindEntry<OpenService>(advapi.module, "OpenServiceA");
  Close close = BindEntry<Close>(advapi.module, "CloseServiceHandle");
  Start start = BindEntry<Start>(advapi.module, "StartServiceA");
  Control control = BindEntry<Control>(advapi.module, "ControlService");
  Query query = BindEntry<Query>(advapi.module, "QueryServiceStatus");
  // One missing entry rejects the whole set, so the callers check once and then call through the
  // pointers without further tests.
  bool complete() const { return open_manager && open_service && close && start && control && query; }
};

enum class Want { kRunning, kStopped };

// Starts or stops the spooler and waits up to a minute for the state.
int ChangeSpooler(Want want) {
  // Windows 9x has no service control manager, so there is nothing to change and the request
  // counts as done.
  if (Is9x(GetOsTypeA())) return 1;
  ServiceCalls sc;
  if (!sc.complete()) return 0;
  SC_HANDLE manager = sc.open_manager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return 0;
  SC_HANDLE service = sc.open_service(manager, "Spooler", SERVICE_ALL_ACCESS);
  if (!service) {
    sc.close(manager);
    return 0;
  }
  int result = 0;
  SERVICE_STATUS status{};
  // Both calls return before the service has reached its new state. The loop below therefore
  // decides the result, and a refused call skips it and leaves 0.
  const bool begun = want == Want::kRunning ? sc.start(service, 0, nullptr) != FALSE
                                            : sc.control(service, SERVICE_CONTROL_STOP, &status) != FALSE;
  if (begun) {
    const DWORD period = want == Want::kRunning ? 1000 : 500;
    const DWORD start = GetTickCount();
    bool restarted = false;
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to
    // 0x00000010 it gives 32 ms. Comparing against start + 60000 would not.
    while (GetTickCount() - start < 60000) {
      // A failed query ends the wait with result 0, just as the time limit does.
      if (!sc.query(service, &status)) break;
      if (want == Want::kRunning && status.dwCurrentState == SERVICE_RUNNING) {
        result = 1;
        break;
      }
      if (want == Want::kStopped && status.dwCurrentState == SERVICE_STOPPED) {
        result = 1;
        break;
      }
      // A stopped state after an accepted start means the service has ended again. `restarted`
      // limits this to one more try; after that the loop only watches until the minute is over.
      if (want == Want::kRunning && status.dwCurrentState == SERVICE_STOPPED && !restarted) {
        sc.start(service, 0, nullptr);  // once more
        restarted = true;
      }
      LTWait(period);
    }
  }
  sc.close(service);
  sc.close(manager);
  if (want == Want::kStopped) LTWait(2000);  // the spooler's processes need a moment to let go of files
  return result;
}

}  // namespace

DWORD LTDeletePrinter(LPCSTR printer) {
  if (!printer) return ERROR_INVALID_PARAMETER;
  // A name that begins with two backslashes, such as "\\server\printer", is first tried as a
  // connection. If that fails it is still opened as a printer below.
  if (std::strncmp(printer, "\\\\", 2) == 0 && DeletePrinterConnectionA(const_cast<LPSTR>(printer))) return 0;
  HANDLE h = nullptr;
  PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterA(const_cast<LPSTR>(printer), &h, &defaults)) {
    // The open error is saved first, because the second attempt may overwrite it. The caller then
    // learns why the printer could not be opened.
    DWORD error = GetLastError();
    return DeletePrinterConnectionA(const_cast<LPSTR>(printer)) ? 0 : error;
  }
  // Waiting jobs go first: the spooler only marks a printer that still has jobs for deletion and
  // removes it once they are done.
  SetPrinterA(h, 0, nullptr, PRINTER_CONTROL_PURGE);
  // The error is read before ClosePrinter, which could change it. The handle has to be closed even
  // after the printer was deleted.
  DWORD result = DeletePrinter(h) ? 0 : GetLastError();
  ClosePrinter(h);
  return result;
}

int LTDeletePort(LPCSTR port) {
  if (!port) return 0;
  DWORD needed = 0, count = 0;
  // Level 5 is enough here, as it carries each printer's port name. The first call only asks for
  // the size.
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed + 1);
  // When the list cannot be read the check is passed over, and the spooler's own answer to
  // DeletePortA decides.
  if (EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, buf.data(), needed, &needed, &count)) {
    const auto *printers = reinterpret_cast<const PRINTER_INFO_5A *>(buf.data());
    for (DWORD i = 0; i < count; ++i)
      if (printers[i].pPortName && std::strcmp(printers[i].pPortName, port) == 0) return 0;
  }
  return DeletePortA(nullptr, nullptr, const_cast<LPSTR>(port));
}

LONG LTDeletePrinterDriverEx(LPCSTR driver, LONG column) {
  using DeleteEx = BOOL(WINAPI *)(LPSTR, LPSTR, LPSTR, DWORD, DWORD);
  using Delete = BOOL(WINAPI *)(LPSTR, LPSTR, LPSTR);
  Library spooler(u"winspool.drv");
  // The only path to -1. The other failures return a system error code, so a caller can tell a
  // missing spooler library from a refused deletion.
  if (!spooler.module) return -1;
  const DriverColumnInfo info = LTdriverColumnInfo(column);
  auto del_ex = BindEntry<DeleteEx>(spooler.module, "DeletePrinterDriverExA");
  auto del = BindEntry<Delete>(spooler.module, "DeletePrinterDriverA");
  BOOL ok = FALSE;
  // The extended call comes first because it can be limited to info.Version. The older one takes
  // just the environment and the name, and serves only where the extended one is missing.
  if (del_ex)
    ok = del_ex(nullptr, const_cast<LPSTR>(info.Environment), const_cast<LPSTR>(driver), DPD_DELETE_SPECIFIC_VERSION,
                info.Version);
  else if (del)
    ok = del(nullptr, const_cast<LPSTR>(info.Environment), const_cast<LPSTR>(driver));
  else
    return static_cast<LONG>(ERROR_PROC_NOT_FOUND);
  return ok ? 0 : static_cast<LONG>(GetLastError());
}

// The sub-folder's name is derived from the hardware id in the spooler's entry for the driver, so
// this must run while the driver is still installed. Without a matching entry nothing is deleted.
DWORD LTDeleteDriverFiles(LPCSTR unf_path, LPCSTR driver, DWORD os_type) {
  const LONG column = ColumnOf(os_type);
  // Columns below 3 leave here, before the spooler or the description file is touched.
  if (column < 3) return 1;
  const char *env = LTdriverColumnInfo(column).Environment;
  const std::string dir = DriverDirectory(env);
  DWORD count = 0;
  // Level 6 is needed for the hardware id, which level 3 does not carry. The same list serves the
  // search for the driver and the count of sharers.
  std::vector<BYTE> buf = Drivers(env, 6, count);
  const auto *drivers = reinterpret_cast<const DRIVER_INFO_6A *>(buf.data());
  char sub[MAX_PATH] = {};
  // MakeHardwareIdFolderName stands last in the condition, so `sub` is only written for an entry
  // that has the driver's name and a hardware id that is not empty.
  for (DWORD i = 0; i < count; ++i)
    if (driver && drivers[i].pName && std::strcmp(drivers[i].pName, driver) == 0 && drivers[i].pszHardwareID &&
        *drivers[i].pszHardwareID && MakeHardwareIdFolderName(drivers[i].pszHardwareID, sub, sizeof sub))
      break;
  if (!sub[0] || dir.empty()) return LTgetLastError();
  const std::string folder = dir + "\\" + sub;
  DeleteListedFilesIn(unf_path, folder);
  // The sub-folder goes with the last driver whose hardware id names it.
  int sharing = 0;
  // The count includes the driver itself, so 1 means that nobody else uses the folder. With two
  // drivers whose ids give the same folder name it is 2 and the folder stays.
  for (DWORD i = 0; i < count; ++i) {
    char other[MAX_PATH];
    if (drivers[i].pszHardwareID && MakeHardwareIdFolderName(drivers[i].pszHardwareID, other, sizeof other) &&
        _stricmp(other, sub) == 0)
      ++sharing;
  }
  if (sharing == 1) LTremoveDriverSubFolder(folder.c_str());
  return LTgetLastError();
}

// Answers the start of each deletion itself and passes every other notification to the default
// callback. `context` must therefore come from SetupInitDefaultQueueCallback.
UINT CALLBACK LTuninstQueueCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2) {
  if (notification != SPFILENOTIFY_STARTDELETE) return SetupDefaultQueueCallbackA(context, notification, param1, param2);
  const auto *paths = reinterpret_cast<const FILEPATHS_A *>(param1);
  if (!paths || !paths->Target) return FILEOP_DOIT;
  // A file another installed driver names stays.
  DWORD count = 0;
  // The list is read again for each file. It does not leave out the driver being removed: as long
  // as the spooler lists that driver its files are kept too, so its entry has to go first.
  std::vector<BYTE> buf = Drivers(LTdriverColumnInfo(RunningColumn()).Environment, 3, count);
  const auto *drivers = reinterpret_cast<const DRIVER_INFO_3A *>(buf.data());
  for (DWORD i = 0; i < count; ++i) {
    const DRIVER_INFO_3A &d = drivers[i];
    for (const char *f : {d.pDriverPath, d.pDataFile, d.pConfigFile, d.pHelpFile})
      if (f && _stricmp(f, paths->Target) == 0) return FILEOP_SKIP;
    // The dependent files are strings laid end to end, closed by an empty one. In "a.dll",
    // "b.dll", "" the first step is 5 + 1 bytes and lands on "b.dll"; the empty string ends the
    // loop.
    for (const char *f = d.pDependentFiles; f && *f; f += std::strlen(f) + 1)
      if (_stricmp(f, paths->Target) == 0) return FILEOP_SKIP;
  }
  return FILEOP_DOIT;
}

// Follows the INF from its first [Manufacturer] line to the models section for the environment and
// takes that section's first key as the driver name.
int GetOemInfDriverName(LPCSTR inf_path, LPCSTR environment, char *name, DWORD size) {
  if (!environment || !name || size == 0) return 0;
  const char *decoration = nullptr;
  // Only these two environments have a decoration here. For others, "Windows 4.0" among them, the
  // function returns 0, and DriverOemInfs then finds no INF.
  if (std::strcmp(environment, "Windows NT x86") == 0) decoration = "NTx86";
  else if (std::strcmp(environment, "Windows x64") == 0) decoration = "NTamd64";
  else return 0;
  HINF inf = SetupOpenInfFileA(inf_path, "Printer", INF_STYLE_WIN4, nullptr);
  if (inf == INVALID_HANDLE_VALUE) return 0;
  int found = 0;
  INFCONTEXT ctx;
  char models[640] = {}, field[300] = {};  // room for "section.decoration"
  // Field 0 is the line's key, field 1 the name of the models section. The key stays in `models`
  // only when field 1 is missing or empty.
  if (SetupFindFirstLineA(inf, "Manufacturer", nullptr, &ctx) && SetupGetStringFieldA(&ctx, 0, models, 200, nullptr)) {
    char section[300] = {};
    if (SetupGetStringFieldA(&ctx, 1, section, sizeof section, nullptr) && section[0]) {
      std::snprintf(models, sizeof models, "%s", section);
      // Only the start of a field has to match, and the whole field goes into the name. With the
      // line "Maker = Models, NTx86, NTamd64.6.0" and the x64 environment the section becomes
      // "Models.NTamd64.6.0"; without a match it stays "Models".
      for (DWORD i = 0; i < 32; ++i)
        if (SetupGetStringFieldA(&ctx, i, field, sizeof field, nullptr) &&
            std::strncmp(field, decoration, std::strlen(decoration)) == 0) {
          std::snprintf(models, sizeof models, "%s.%s", section, field);
          break;
        }
    }
    INFCONTEXT model;
    if (SetupFindFirstLineA(inf, models, nullptr, &model) && SetupGetStringFieldA(&model, 0, name, size, nullptr))
      found = 1;
  }
  SetupCloseInfFile(inf);
  return found;
}

// Apart from a null or zero-sized buffer, every return of 0 leaves `provider` as an empty string.
// A missing and an empty Provider are treated alike.
int GetInfProvider(LPCSTR inf_path, char *provider, DWORD size) {
  if (!provider || size == 0) return 0;
  provider[0] = 0;
  HINF inf = SetupOpenInfFileA(inf_path, nullptr, INF_STYLE_WIN4, nullptr);
  if (inf == INVALID_HANDLE_VALUE) return 0;
  INFCONTEXT ctx;
  const bool found = SetupFindFirstLineA(inf, "Version", "Provider", &ctx) &&
                     SetupGetStringFieldA(&ctx, 1, provider, size, nullptr) && provider[0];
  SetupCloseInfFile(inf);
  if (!found) provider[0] = 0;
  return found ? 1 : 0;
}

namespace {

// The provider of the installed driver of that name, empty when there is none.
std::string InstalledDriverProvider(LPCSTR driver, LPCSTR environment) {
  DWORD count = 0;
  std::vector<BYTE> buf = Drivers(environment, 6, count);
  const auto *info = reinterpret_cast<const DRIVER_INFO_6A *>(buf.data());
  // The provider text lies in `buf`; the std::string return type copies it before `buf` is freed.
  for (DWORD i = 0; i < count; ++i)
    if (info[i].pName && std::strcmp(info[i].pName, driver) == 0 && info[i].pszProvider) return info[i].pszProvider;
  return {};
}

// The OEM INFs of a driver: its name as the first model for the environment and its provider as the INF's.
// Without a provider to compare with, none is the driver's: another maker's INF may name a model alike.
std::vector<std::string> DriverOemInfs(LPCSTR driver, LPCSTR environment, LPCSTR provider) {
  std::vector<std::string> out;
  if (!driver) return out;
  // A null provider is looked up in the spooler, which works only while the driver is still
  // installed. An empty string is not looked up and ends in the refusal below.
  const std::string expected = provider ? std::string(provider) : InstalledDriverProvider(driver, environment);
  if (expected.empty()) {
    LTlog(1, "no provider known for [%s]: its OEM INFs are kept", driver);
    return out;
  }
  for (const std::string &path : OemInfs()) {
    char name[300] = {}, own[300] = {};
    // The driver name must match exactly, the provider on the next line may differ in case. An INF
    // that cannot be read is passed over.
    if (!GetOemInfDriverName(path.c_str(), environment, name, sizeof name) || std::strcmp(name, driver) != 0) continue;
    if (!GetInfProvider(path.c_str(), own, sizeof own) || _stricmp(own, expected.c_str()) != 0) continue;
    out.push_back(path);
  }
  return out;
}

// The [Version] Provider of the description file, or null when it names none.
const char *UnfProvider(LPCSTR unf_path, char *buf, DWORD size) {
  // The null matters: it makes DriverOemInfs fall back to the installed driver's provider. A
  // returned pointer is the caller's own buffer and lives as long as that does.
  return GetInfProvider(unf_path, buf, size) ? buf : nullptr;
}

}  // namespace

// The result is that of the last INF handled, and FALSE when the driver has none.
BOOL DeleteDriverOEMInf(LPCSTR driver, LPCSTR environment, LONG column, LPCSTR provider) {
  using Uninstall = BOOL(WINAPI *)(PCSTR, DWORD, PVOID);
  Library setupapi(u"Setupapi.dll");
  Uninstall uninstall = nullptr;
  // For other columns, or when the entry is missing, `uninstall` stays null and the loop deletes
  // the files by hand.
  if (column == 4 || column == 5 || column == 7 || column == 8)
    uninstall = BindEntry<Uninstall>(setupapi.module, "SetupUninstallOEMInfA");
  BOOL result = FALSE;
  for (const std::string &path : DriverOemInfs(driver, environment, provider)) {
    if (uninstall) {
      // The function takes the bare file name in the Inf folder, not a path. The force flag
      // removes the INF even when a device still uses it.
      result = uninstall(NameOf(path).c_str(), SUOI_FORCEDELETE, nullptr);
      continue;
    }
    // DeleteFileA refuses read-only files, so the attribute is cleared first. If that fails the
    // remaining INFs are not tried.
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        !SetFileAttributesA(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
      return FALSE;
    result = DeleteFileA(path.c_str());
    // The precompiled twin goes as well: "oem3.inf" is cut to "oem3." and becomes "oem3.pnf". It
    // need not exist, so the outcome is ignored.
    DeleteFileA((path.substr(0, path.rfind('.') + 1) + "pnf").c_str());
  }
  return result;
}

BOOL DeleteDriverStorePackage(LPCSTR driver, LPCSTR environment, LPCSTR provider) {
  using Locate = BOOL(WINAPI *)(PCSTR, PSP_ALTPLATFORM_INFO_V2, PCSTR, PSTR, DWORD, PDWORD);
  using DeletePackage = HRESULT(WINAPI *)(LPCSTR, LPCSTR, LPCSTR);
  Library setupapi(u"Setupapi.dll"), winspool(u"winspool.drv");
  auto locate = BindEntry<Locate>(setupapi.module, "SetupGetInfDriverStoreLocationA");
  auto delete_package = BindEntry<DeletePackage>(winspool.module, "DeletePrinterDriverPackageA");
  // Both functions are bound at run time, and a system that lacks either one gets FALSE without a
  // search.
  if (!locate || !delete_package || !environment) return FALSE;
  SP_ALTPLATFORM_INFO_V2 alt{};
  alt.cbSize = sizeof alt;
  alt.Platform = VER_PLATFORM_WIN32_NT;
  alt.MajorVersion = 6;
  alt.MinorVersion = 0;
  alt.ProcessorArchitecture = std::strcmp(environment, "Windows x64") == 0 ? 9 : 0;
  BOOL result = FALSE;
  for (const std::string &path : DriverOemInfs(driver, environment, provider)) {
    char location[MAX_PATH] = {};
    const std::string name = NameOf(path);
    // The store path is asked for the platform described in `alt` first, then with a null
    // platform, which means the running system. The deletion needs this path, not the published
    // oem name.
    if (!locate(name.c_str(), &alt, nullptr, location, MAX_PATH, nullptr) &&
        !locate(name.c_str(), nullptr, nullptr, location, MAX_PATH, nullptr)) {
      result = FALSE;
      continue;
    }
    const HRESULT hr = delete_package(nullptr, location, environment);
    if (FAILED(hr)) LTlog(2, "DeletePrinterDriverPackage(%s) fail(0x%08x)", location, static_cast<unsigned>(hr));
    result = SUCCEEDED(hr);
  }
  return result;
}

// Works from the copy of the description file that lies in the driver directory itself, and
// deletes the listed files there, without a version folder. TRUE says that the directory was
// known, not that files were deleted.
BOOL UninstDelUpperFolderFile(LPCSTR unf_path, LPCSTR environment, LONG) {
  const std::string dir = DriverDirectory(environment);
  if (dir.empty() || !unf_path) return FALSE;
  const std::string copy = dir + "\\" + NameOf(unf_path);
  DeleteListedFilesIn(copy.c_str(), dir);
  return TRUE;
}

// Removes store packages or OEM INFs first, then the listed files, then the registry entries. The
// later steps still run when an earlier one fails; such failures are logged at most.
int LTuninstFromUnf(LPCSTR unf_path, DWORD os_type, int *reboot) {
  if (reboot) *reboot = 0;
  const LONG column = ColumnOf(os_type);
  const DriverColumnInfo info = LTdriverColumnInfo(column);
  HINF inf = SetupOpenInfFileA(unf_path, "Printer", INF_STYLE_WIN4, nullptr);
  if (inf == INVALID_HANDLE_VALUE) return 0;
  const LONG running = RunningColumn();
  INFCONTEXT ctx;
  char name[260] = {};
  // Without a DriverName only the package and INF step is skipped, since it has nothing to search
  // by.
  if (SetupFindFirstLineA(inf, "DriverInfo", "DriverName", &ctx) && SetupGetStringFieldA(&ctx, 1, name, 260, nullptr)) {
    char provider_buf[300] = {};
    const char *provider = UnfProvider(unf_path, provider_buf, sizeof provider_buf);
    // The running system decides how packages are removed, while info.Environment, from the
    // driver's own system, decides which INFs match.
    if (running == 6 || running == 9) {
      DeleteDriverStorePackage(name, info.Environment, provider);
    } else if (running == 4 || running == 5 || running == 7 || running == 8) {
      DeleteDriverOEMInf(name, info.Environment, running, provider);
    } else if (running == 2 || running == 3) {
      UninstDelUpperFolderFile(unf_path, info.Environment, running);
      DeleteDriverOEMInf(name, info.Environment, running, provider);
    }
  }
  // Directory ids for the driver's environment and version folder.
  std::string dir = DriverDirectory(info.Environment);
  if (!dir.empty()) {
    // The files lie in a sub-folder named after the driver version, so version 3 adds "\3". Only a
    // 9x driver removed on that same system has its files directly in the directory.
    if (!(Is9x(os_type) && os_type == GetOsTypeA())) dir += "\\" + std::to_string(info.Version);
    SetupSetDirectoryIdA(inf, 66000, dir.c_str());
  }
  char folder[MAX_PATH + 1] = {};
  DWORD needed = 0;
  if (GetPrintProcessorDirectoryA(nullptr, const_cast<LPSTR>(info.Environment), 1, reinterpret_cast<LPBYTE>(folder),
                                  sizeof folder, &needed))
    SetupSetDirectoryIdA(inf, 66001, folder);
  DWORD size = sizeof folder;
  if (GetColorDirectoryA(nullptr, folder, &size)) SetupSetDirectoryIdA(inf, 66003, folder);
  // The system directory is required: without it no queue is opened and the function returns 0.
  // The print processor and colour folders may be missing.
  bool system_set = GetSystemDirectoryA(folder, MAX_PATH) && SetupSetDirectoryIdA(inf, 66002, folder);
  HSPFILEQ queue = system_set ? SetupOpenFileQueue() : INVALID_HANDLE_VALUE;
  if (queue == INVALID_HANDLE_VALUE) {
    LTlog(2, "LTuninstFromUnf() SetupOpenFileQueue() fail (%d)", static_cast<int>(GetLastError()));
  } else {
    HWND owner = LTgetOwnerWindow();
    PVOID def = SetupInitDefaultQueueCallback(owner);
    if (!SetupInstallFilesFromInfSectionA(inf, nullptr, queue, "Uninstall", nullptr, SP_COPY_NOSKIP))
      LTlog(2, "LTuninstFromUnf() SetupInstallFilesFromInfSection() fail (%d)", static_cast<int>(GetLastError()));
    else if (!SetupCommitFileQueueA(owner, queue, LTuninstQueueCallback, def))
      LTlog(2, "LTuninstFromUnf() SetupCommitFileQueue() fail (%d)", static_cast<int>(GetLastError()));
    SetupTermDefaultQueueCallback(def);
    // TRUE asks for a scan only, so the user sees no prompt. The queue must still be open, because
    // it holds the record of files in use.
    if (reboot && SetupPromptReboot(queue, owner, TRUE) == SPFILEQ_FILE_IN_USE) *reboot = 1;
  }
  // Registry entries are the running system's own: a driver for another system leaves them.
  if (os_type == GetOsTypeA() &&
      !SetupInstallFromInfSectionA(nullptr, inf, "Uninstall", SPINST_REGISTRY, HKEY_LOCAL_MACHINE, nullptr, 0, nullptr,
                                   nullptr, nullptr, nullptr))
    LTlog(2, "LTuninstFromUnf() SetupInstallFromInfSection() fail (%d)", static_cast<int>(GetLastError()));
  SetupCloseInfFile(inf);
  if (queue == INVALID_HANDLE_VALUE) return 0;
  SetupCloseFileQueue(queue);
  return 1;
}

void LTDeleteOldOEMInf(LPCSTR unf_path, DWORD os_type) {
  HINF inf = SetupOpenInfFileA(unf_path, "Printer", INF_STYLE_WIN4, nullptr);
  if (inf == INVALID_HANDLE_VALUE) return;
  INFCONTEXT ctx;
  char name[260] = {};
  const bool named =
      SetupFindFirstLineA(inf, "DriverInfo", "DriverName", &ctx) && SetupGetStringFieldA(&ctx, 1, name, 260, nullptr);
  // The handle is closed before UnfProvider opens the same file again through GetInfProvider.
  SetupCloseInfFile(inf);
  char provider_buf[300] = {};
  const char *provider = UnfProvider(unf_path, provider_buf, sizeof provider_buf);
  if (named) DeleteDriverOEMInf(name, LTdriverColumnInfo(ColumnOf(os_type)).Environment, RunningColumn(), provider);
}

int ServiceStart() { return ChangeSpooler(Want::kRunning); }
int ServiceStop() { return ChangeSpooler(Want::kStopped); }

int IsSpoolerRunning() {
  if (Is9x(GetOsTypeA())) return 1;
  ServiceCalls sc;
  if (!sc.advapi.module) {
    MessageBoxA(nullptr, "advapi32.dll", "advapi32.dll", MB_OK);
    return 0;
  }
  if (!sc.complete()) {
    MessageBoxA(nullptr, "GetProcAddress", "GetProcAddress", MB_OK);
    return 0;
  }
  // Asks for far fewer rights than ChangeSpooler, since reading the state is enough here.
  SC_HANDLE manager = sc.open_manager(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
  if (!manager) return 0;
  SC_HANDLE service = sc.open_service(manager, "Spooler", SERVICE_QUERY_STATUS);
  int running = 0;
  if (service) {
    SERVICE_STATUS status{};
    // Only the full running state counts; a service that is still starting or stopping gives 0.
    running = sc.query(service, &status) && status.dwCurrentState == SERVICE_RUNNING ? 1 : 0;
    sc.close(service);
  }
  sc.close(manager);
  return running;
}
