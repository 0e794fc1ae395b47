#include "printer_setup.h"

#include <algorithm>
#include <array>
#include <vector>

#include "qv/files.h"
#include "qv/modules.h"
#include "qv/paths.h"
#include "win_error.h"
#include "qv/text.h"
#include "win/profile.h"
#include "windows.h"
#include "winspool.h"

namespace qvprint {
namespace {

// The file port of the printers the command makes; each job names its own output file.
constexpr const char16_t *kPort = u"C:\\qvprint\\last-job.prn";
constexpr const char16_t *kDemoDriver = u"QV RXT410";

// The demo model: graphics driver, model description, UI driver, and what they load beside them.
constexpr const char *kGraphicsDriver = "QVPDRJ1G.DLL";
constexpr const char *kDataFile = "QVPDRJ1D.VMD";
constexpr const char *kUiDriver = "QVPDRJ1C.DLL";
constexpr std::array<const char *, 10> kDependentFiles = {
    "QVPDRJ1X.DLL", "QVPDRJ1U.DLL", "QVPDRJ1J.DLL", "QVPDRJ1F.DLL", "QVPDRJ1R.DLL",
    "QVPDRJ1S.DLL", "QVPDRJ1D.DLL", "QVPDRJ1C.VMD", "QVPDRJ1M.VMD", "QVPDRJ1_.VMD",
};
static_assert(kDependentFiles.size() == 10);

bool printer_exists(const std::u16string &name) {
  HANDLE h = nullptr;
  std::u16string n = name;
  if (!OpenPrinterW(n.data(), &h, nullptr)) return false;
  ClosePrinter(h);
  return true;
}

struct DriverFiles {
  std::u16string name, graphics, data, ui;
  std::u16string dependent;  // a list of NUL-ended names, ended by one more NUL
};

Result<DriverFiles> demo_driver(const std::filesystem::path &folder) {
  auto windows = [&](const char *file) -> Result<std::u16string> {
    std::filesystem::path p = std::filesystem::absolute(folder / file);
    if (!std::filesystem::is_regular_file(p))
      return Failure{"the driver folder " + folder.string() + " has no " + file + " (build the project first)"};
    return qv::windows_path(p.lexically_normal().string());
  };
  DriverFiles d;
  d.name = kDemoDriver;
  for (auto [file, field] : {std::pair{kGraphicsDriver, &d.graphics}, {kDataFile, &d.data}, {kUiDriver, &d.ui}}) {
    auto path = windows(file);
    if (!path) return Failure{path.error()};
    *field = path.value();
  }
  for (const char *file : kDependentFiles) {
    auto path = windows(file);
    if (path) d.dependent += path.value() + u'\0';  // a missing helper only disables what needs it
  }
  // The model's Easy Set presets, when the folder has them.
  for (const char *file : {"QVEASY1.VSF", "QVEASY2.VSF"}) {
    auto path = windows(file);
    if (path) d.dependent += path.value() + u'\0';
  }
  // The password cipher's key file, without which no password can be stored.
  if (auto path = windows("QVPDRJ1K.KEY")) d.dependent += path.value() + u'\0';
  d.dependent += u'\0';
  return d;
}

// The demo 2012 printer: the platform's PostScript driver with its description and plug-in list, and the
// plug-ins the list names beside them.
constexpr const char16_t *kPsPrinter = u"QV RXT410 PS";

// The plug-in files of a PostScript driver's list: "OEMDriverFile1".. (rendering) and "OEMConfigFile1".. (user
// interface) of its [OEMFiles] section, as the driver loads them.
std::vector<std::string> listed_plugins(const std::filesystem::path &list) {
  std::vector<std::string> files;
  const std::u16string path = qv::windows_path(std::filesystem::absolute(list).lexically_normal().string());
  for (const char16_t *key : {u"OEMDriverFile", u"OEMConfigFile"})
    for (int i = 1; i <= 8; ++i) {
      WCHAR name[MAX_PATH] = {};
      const std::u16string numbered = key + std::u16string(1, char16_t(u'0' + i));
      if (!GetPrivateProfileStringW(u"OEMFiles", numbered.c_str(), u"", name, MAX_PATH, path.c_str())) break;
      files.push_back(qv::to_utf8(name));
    }
  return files;
}

Result<DriverFiles> ps_driver(const std::filesystem::path &folder) {
  DriverFiles d;
  d.name = kPsPrinter;
  d.graphics = u"PSCRIPT5.DLL";
  d.ui = u"PS5UI.DLL";
  std::vector<std::string> added_files;
  auto add = [&](const std::string &file, bool needed) -> Result<bool> {
    if (std::find(added_files.begin(), added_files.end(), file) != added_files.end()) return true;
    std::filesystem::path p = std::filesystem::absolute(folder / file);
    if (!std::filesystem::is_regular_file(p)) {
      if (!needed) return false;
      return Failure{"the driver folder " + folder.string() + " has no " + file + " (build the project first)"};
    }
    std::u16string path = qv::windows_path(p.lexically_normal().string());
    if (d.data.empty()) d.data = path;
    else d.dependent += path + u'\0';
    added_files.push_back(file);
    return true;
  };
  for (const char *file : {"QVPDRA1.QPD", "QVPDRA1.INI"})
    if (auto added = add(file, true); !added) return Failure{added.error()};
  const std::vector<std::string> plugins = listed_plugins(folder / "QVPDRA1.INI");
  if (plugins.empty()) return Failure{"the plug-in list " + (folder / "QVPDRA1.INI").string() + " names no plug-in"};
  for (const std::string &file : plugins) {
    if (file.find_first_of("\\/:") != std::string::npos)
      return Failure{"the plug-in list names " + file + ", which is not a file beside the driver"};
    if (auto added = add(file, true); !added) return Failure{added.error()};
  }
  // What the plug-ins load beside themselves: the model files, the settings, resource and device-data
  // libraries and the key file of their ciphers, when they were built.
  for (const char *file : {"QVPDRA1D.VMD", "QVPDRA1M.VMD", "QVPDRA1U.DLL", "QVPDRA1R.DLL", "QVPDRA1S.DLL",
                           "QVPDRA1D.DLL", "QVPDRJ1K.KEY"})
    (void)add(file, false);
  d.dependent += u'\0';
  return d;
}

Result<DriverFiles> given_driver(const std::filesystem::path &dll) {
  std::filesystem::path p = std::filesystem::absolute(dll);
  if (!std::filesystem::is_regular_file(p)) return Failure{"the driver " + dll.string() + " does not exist"};
  std::u16string path = qv::windows_path(p.lexically_normal().string());
  return DriverFiles{u"qvprint " + qv::to_utf16(p.stem().string()), path, path, path, std::u16string(1, u'\0')};
}

// The files a driver is made of, as Windows paths: main files first, then the dependent files.
std::vector<std::u16string> file_list(const DriverFiles &d) {
  std::vector<std::u16string> files = {d.graphics, d.data, d.ui};
  for (const char16_t *p = d.dependent.c_str(); *p; p += files.back().size() + 1) files.emplace_back(p);
  return files;
}

std::u16string file_name(std::u16string_view path) {
  size_t slash = path.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

bool same_file(const std::u16string &a, const std::u16string &b) {
  if (qv::is_driver_module_name(file_name(a)) && file_name(a) == file_name(b)) return true;  // the layer's own
  auto ha = qv::host_path(a), hb = qv::host_path(b);
  return ha && hb && qv::same_file_contents(*ha, *hb);
}

// Whether the installed driver of `d`'s name is made of the same files as `d`, byte for byte. Installing a
// driver again takes the spooler's install lock and rewrites its record, so a print run skips it when
// nothing changed.
bool installed_as(const DriverFiles &d) {
  DWORD needed = 0, count = 0;
  EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed);
  if (!needed || !EnumPrinterDriversW(nullptr, nullptr, 3, buf.data(), needed, &needed, &count)) return false;
  const auto *drivers = reinterpret_cast<const DRIVER_INFO_3W *>(buf.data());
  for (DWORD i = 0; i < count; ++i) {
    const DRIVER_INFO_3W &di = drivers[i];
    if (d.name != di.pName) continue;
    std::vector<std::u16string> installed = {di.pDriverPath, di.pDataFile, di.pConfigFile};
    for (const char16_t *p = di.pDependentFiles; p && *p; p += installed.back().size() + 1) installed.emplace_back(p);
    if (di.pHelpFile && *di.pHelpFile) return false;  // the command's drivers have none
    std::vector<std::u16string> wanted = file_list(d);
    if (installed.size() != wanted.size()) return false;
    for (size_t f = 0; f < wanted.size(); ++f)
      if (file_name(installed[f]) != file_name(wanted[f]) || !same_file(installed[f], wanted[f])) return false;
    return true;
  }
  return false;
}

Result<bool> add_driver(DriverFiles d) {
  DRIVER_INFO_3W di{};
  di.cVersion = 3;
  di.pName = d.name.data();
  di.pDriverPath = d.graphics.data();
  di.pDataFile = d.data.data();
  di.pConfigFile = d.ui.data();
  di.pDependentFiles = d.dependent.size() > 1 ? d.dependent.data() : nullptr;
  // A driver folder of an older build replaces a newer install too: the folder named is the one wanted.
  if (!AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&di), APD_COPY_ALL_FILES))
    return Failure{win_error("installing the printer driver")};
  return true;
}

Result<bool> add_file_port() {
  std::filesystem::create_directories(*qv::host_path(u"C:\\qvprint"));
  HANDLE xcv = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  std::u16string monitor = u",XcvMonitor Local Port";
  if (!OpenPrinterW(monitor.data(), &xcv, &defaults)) return Failure{win_error("opening the local port monitor")};
  std::u16string port = kPort;
  DWORD needed = 0, status = ERROR_SUCCESS;
  BOOL ok = XcvDataW(xcv, u"AddPort", reinterpret_cast<PBYTE>(port.data()),
                     static_cast<DWORD>((port.size() + 1) * sizeof(char16_t)), nullptr, 0, &needed, &status);
  ClosePrinter(xcv);
  if (!ok || (status != ERROR_SUCCESS && status != ERROR_ALREADY_EXISTS)) {
    SetLastError(ok ? status : GetLastError());
    return Failure{win_error("adding the file port")};
  }
  return true;
}

Result<bool> add_printer(std::u16string name, std::u16string driver) {
  PRINTER_INFO_2W pi{};
  std::u16string port = kPort, processor = u"winprint", datatype = u"RAW";
  pi.pPrinterName = name.data();
  pi.pPortName = port.data();
  pi.pDriverName = driver.data();
  pi.pPrintProcessor = processor.data();
  pi.pDatatype = datatype.data();
  pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
  if (!h && GetLastError() == ERROR_PRINTER_ALREADY_EXISTS) return true;  // a run started at once made it
  if (!h) return Failure{win_error("adding the printer")};
  ClosePrinter(h);
  return true;
}

}  // namespace

Result<bool> ensure_printer(const Options &o) {
  std::u16string name = printer_name(o);
  bool exists = printer_exists(name);
  auto files = o.driver ? given_driver(*o.driver)
               : name == kPsPrinter ? ps_driver(o.driver_folder) : demo_driver(o.driver_folder);
  // An installed printer keeps its driver when the folder is gone; otherwise a folder whose files differ from
  // the installed ones is installed again, so a rebuilt driver folder replaces the files the printer was made
  // with.
  if (!files) return exists ? Result<bool>{true} : Result<bool>{Failure{files.error()}};
  if (exists) return installed_as(files.value()) ? Result<bool>{true} : add_driver(std::move(files.value()));
  std::u16string driver = files->name;
  auto driver_added = add_driver(std::move(files.value()));
  if (!driver_added) return driver_added;
  auto port_added = add_file_port();
  if (!port_added) return port_added;
  return add_printer(name, driver);
}

}  // namespace qvprint
