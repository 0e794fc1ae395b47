// The driver store. An upload copies an INF and the files it names from its folder into a folder of its own
// under ...\DriverStore\FileRepository (named after the INF and its bytes), whole or not at all; an install
// reads the model's driver from the stored INF through the layer's INF reader and adds it as AddPrinterDriverEx
// does, with its colour profiles put into the colour directory. Which drivers came from which package is kept
// in the table spl_package_drivers, so a package in use is not deleted.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "convert.h"
#include "driver_input.h"
#include "files/root_lock.h"
#include "handles.h"
#include "qv/db.h"
#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "setupapi/inf_file.h"
#include "state.h"
#include "win/files.h"
#include "win/setupapi.h"
#include "win/spooler.h"
#include "win/strings.h"
#include "win/threads.h"

namespace qv::spooler::store {
namespace {

namespace fs = std::filesystem;
using inf::InfFile;
using inf::InfSet;
using inf::Line;

constexpr std::u16string_view kRepository = u"C:\\Windows\\System32\\DriverStore\\FileRepository";
constexpr std::u16string_view kColorDirectory = u"C:\\Windows\\System32\\spool\\drivers\\color";
// Files copied to this directory belong to the driver itself; install passes them on as its
// dependent files.
constexpr DWORD kDriverDirId = 66000;

// The key spans all three columns and ignores ASCII case, so installing the same driver from the
// same package again adds no second row.
constexpr std::string_view kPackageSchema = R"sql(
CREATE TABLE spl_package_drivers(inf_path TEXT COLLATE NOCASE, driver TEXT COLLATE NOCASE,
  environment TEXT COLLATE NOCASE, PRIMARY KEY(inf_path, driver, environment));
)sql";

// Has to run before a statement touches the table; install and delete_package both call it first.
void ensure_package_schema() {
  static const std::array<std::string_view, 1> steps{kPackageSchema};
  db::ensure_schema("spooler-packages", steps);
}

HRESULT hr_of(DWORD err) { return HRESULT_FROM_WIN32(err); }

// C:\d\a.inf gives C:\d, and a bare name gives a dot, the current folder.
std::u16string folder_of(std::u16string_view path) {
  size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? std::u16string(u".") : std::u16string(path.substr(0, slash));
}

std::u16string name_of(std::u16string_view path) {
  size_t slash = path.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

// Folds A to Z only, so the result does not depend on a locale. Store folder names and file-name
// sets rely on it.
std::u16string lower(std::u16string s) {
  for (auto &c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
  return s;
}

// An opened INF of class Printer, or the Win32 error.
std::optional<InfSet> open_printer_inf(std::u16string_view path, DWORD &err) {
  UINT line = 0;
  auto inf = InfFile::load(path, err, line);
  if (!inf) return std::nullopt;
  // Each refusal sets err, because callers turn it straight into their answer when no set comes
  // back.
  if (!inf->win4_style()) {
    err = ERROR_WRONG_INF_STYLE;
    return std::nullopt;
  }
  if (!inf->has_class(u"Printer")) {
    err = ERROR_CLASS_MISMATCH;
    return std::nullopt;
  }
  return InfSet(std::make_shared<const InfFile>(std::move(*inf)));
}

// The helpers below treat whatever is not this environment as x86.
bool is_x64(std::u16string_view env) { return iequals(env, kEnvironment); }

// The decorated models section of a [Manufacturer] line for the environment: the longest decoration for the
// platform ("NTamd64...", "NTx86..."), else the undecorated name.
std::u16string models_section(const Line &mfg, std::u16string_view env) {
  // fields holds what follows the key, so fields[0] names the models section. A line that gives
  // none uses the manufacturer's own name as the section name.
  std::u16string base = mfg.fields.empty() || mfg.fields[0].empty() ? mfg.field(0).value_or(u"") : mfg.fields[0];
  std::u16string_view want = is_x64(env) ? u"ntamd64" : u"ntx86";
  std::u16string best;
  // Starts after the section's name. For Models, NTamd64, NTamd64.6.0 on x64 both decorations
  // match and the longer wins, giving Models.NTamd64.6.0. The comparison ignores case, but the
  // INF's spelling is kept.
  for (size_t i = 1; i < mfg.fields.size(); ++i) {
    std::u16string d = lower(mfg.fields[i]);
    if (d.compare(0, want.size(), want) == 0 && d.size() > best.size()) best = mfg.fields[i];
  }
  return best.empty() ? base : base + u"." + best;
}

// The install section's decorated form that the INF has: .NTamd64 or .NTx86, then .NT, then the plain name.
std::u16string install_section(const InfSet &inf, const std::u16string &name, std::u16string_view env) {
  for (std::u16string_view d : {is_x64(env) ? u".NTamd64" : u".NTx86", u".NT"})
    if (inf.has_section(name + std::u16string(d))) return name + std::u16string(d);
  // Returned without checking that the section exists; looking up lines in it then finds what
  // there is.
  return name;
}

// The copy entries (an "@file" or a section's name) of an install section and the needed sections it has.
std::vector<std::u16string> copy_entries(const InfSet &inf, const std::u16string &section) {
  // The install section comes first, then the sections it needs. Needs is followed one level: a
  // needed section's own Needs line is not read.
  std::vector<std::u16string> sections = {section};
  for (const Line *l : inf.lines(section))
    if (l->key && iequals(*l->key, u"Needs"))
      for (const auto &f : l->fields)
        if (!f.empty()) sections.push_back(f);
  // CopyFiles may occur on several lines, each with several entries. Repeats are kept here and
  // dropped by the callers' sets. Empty entries are left out, which lets later code look at an
  // entry's first character.
  std::vector<std::u16string> out;
  for (const auto &s : sections)
    for (const Line *l : inf.lines(s))
      if (l->key && iequals(*l->key, u"CopyFiles"))
        for (const auto &f : l->fields)
          if (!f.empty()) out.push_back(f);
  return out;
}

// The directory id a copy entry goes to: its own [DestinationDirs] line, else DefaultDestDir, else 66000.
DWORD destination(const InfSet &inf, const std::u16string &entry) {
  auto number = [](const std::optional<std::u16string> &v) -> std::optional<DWORD> {
    if (!v || v->empty()) return std::nullopt;
    DWORD n = 0;
    for (char16_t c : *v) {
      // The limit is tested before the multiplication: n is at most 100000000 there, so the result
      // stays below 1000000010 and fits a DWORD. A value with any other character counts as
      // absent.
      if (c < u'0' || c > u'9' || n > 100000000) return std::nullopt;
      n = n * 10 + (c - u'0');
    }
    return n;
  };
  // An @ entry names a file and not a section, so it has no line of its own and takes the default.
  if (entry[0] != u'@')
    if (auto own = number(inf.value(u"DestinationDirs", entry))) return *own;
  return number(inf.value(u"DestinationDirs", u"DefaultDestDir")).value_or(kDriverDirId);
}

// The files of one copy entry: the name of an "@" entry, the target names (field 0) of a section's lines.
std::vector<std::u16string> entry_files(const InfSet &inf, const std::u16string &entry) {
  // @a.dll stands for the single file a.dll.
  if (entry[0] == u'@') return {entry.substr(1)};
  std::vector<std::u16string> out;
  for (const Line *l : inf.lines(entry))
    if (auto f = l->field(0); f && !f->empty()) out.push_back(*f);
  return out;
}

// Every model line of every manufacturer for the environment.
std::vector<const Line *> model_lines(const InfSet &inf, std::u16string_view env, std::vector<std::u16string> *makers) {
  // makers, when given, gets one name for each line pushed here, so one index serves both lists;
  // install depends on that.
  std::vector<const Line *> out;
  for (const Line *m : inf.lines(u"Manufacturer"))
    for (const Line *l : inf.lines(models_section(*m, env))) {
      out.push_back(l);
      if (makers) makers->push_back(m->field(0).value_or(u""));
    }
  return out;
}

// The value of a driver key in the data section, else the install section.
std::optional<std::u16string> driver_key(const InfSet &inf, const std::u16string &data, const std::u16string &install,
                                         std::u16string_view key) {
  // An empty value counts as missing and lets the install section answer.
  if (auto v = inf.value(data, key); v && !v->empty()) return v;
  if (auto v = inf.value(install, key); v && !v->empty()) return v;
  return std::nullopt;
}

// Every file a package holds, beside the INF: those its install sections copy and the driver keys name, for
// both environments; the catalog and layout files when the INF names them.
std::set<std::u16string> package_files(const InfSet &inf) {
  // Lower-case names in a set, so a file named by several models or in different case is copied
  // once.
  std::set<std::u16string> files;
  auto add = [&](const std::u16string &f) {
    if (!f.empty()) files.insert(lower(f));
  };
  // Both environments are walked whichever one the upload is for, so the INF's files for the other
  // one have to be in the source folder too.
  for (std::u16string_view env : {kEnvironment, std::u16string_view(u"Windows NT x86")})
    for (const Line *l : model_lines(inf, env, nullptr)) {
      auto section = l->field(1);
      if (!section || section->empty()) continue;
      std::u16string install = install_section(inf, *section, env);
      // An entry whose section the INF does not hold is passed over, as install does.
      for (const auto &e : copy_entries(inf, install))
        if (e[0] == u'@' || inf.has_section(e))
          for (const auto &f : entry_files(inf, e)) add(f);
      // Without a DataSection line the install section serves as its own data section.
      std::u16string data = inf.value(install, u"DataSection").value_or(install);
      for (std::u16string_view k : {u"DriverFile", u"DataFile", u"ConfigFile", u"HelpFile"})
        if (auto v = driver_key(inf, data, install, k)) add(*v);
    }
  for (std::u16string_view k : {u"CatalogFile", u"LayoutFile"})
    if (auto v = inf.value(u"Version", k)) add(*v);
  return files;
}

// The store folder of an INF: its name and a hash of its bytes, so another package of the same name gets its own.
// What follows the INF's name in its store folder: the platform and a hash of its bytes.
std::u16string store_suffix(const std::string &bytes, std::u16string_view env) {
  // Each byte is mixed in with an xor and a multiplication that wraps at 64 bits, so the order of
  // the bytes counts too. store_location computes the same suffix to find a package again;
  // changing the formula would leave stored packages unfindable.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  // An INF a.inf for x64 thus lies in a.inf_amd64_ followed by 16 hex digits.
  return (is_x64(env) ? u"_amd64_" : u"_x86_") + to_utf16(hex);
}

std::u16string store_folder(const std::u16string &inf_name, const std::string &bytes, std::u16string_view env) {
  return std::u16string(kRepository) + u"\\" + lower(inf_name) + store_suffix(bytes, env);
}

// An empty file gives an empty string, and only a file that cannot be opened gives nullopt.
std::optional<std::string> read_bytes(const std::string &host) {
  std::ifstream in(host, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The host file of `name` in the host folder, matched without regard to case.
std::optional<fs::path> find_in(const fs::path &folder, const std::u16string &name) {
  // The exact spelling is tried first, which saves reading the folder. With the error code passed
  // in, an unreadable folder ends the loop at once and gives nullopt.
  std::error_code ec;
  fs::path exact = folder / to_utf8(name);
  if (fs::is_regular_file(exact, ec)) return exact;
  for (const auto &e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file(ec) && iequals(to_utf16(e.path().filename().string()), name)) return e.path();
  return std::nullopt;
}

std::u16string inf_folder() {
  WCHAR windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  return std::u16string(wview(windows)) + u"\\Inf";
}

// A stored package's INF is published in the Inf folder as an oem<n>.inf copy, as the system does.
HRESULT publish(const std::u16string &stored) {
  // Only the INF is published; the package's other files stay in the store folder.
  if (SetupCopyOEMInfW(stored.c_str(), nullptr, SPOST_PATH, 0, nullptr, 0, nullptr, nullptr)) return S_OK;
  return hr_of(GetLastError());
}

// Removes the published copies of an INF (and their .pnf files).
void unpublish(const std::string &bytes) {
  auto folder = host_path(inf_folder());
  std::error_code ec;
  if (!folder) return;
  // The paths are gathered first because deleting files during a directory walk may disturb the
  // walk.
  std::vector<fs::path> copies;
  for (const auto &e : fs::directory_iterator(*folder, ec)) {
    const std::string name = e.path().filename().string();
    // Copies are known by their content, since the name they got at publishing is not recorded.
    // The letters oem and an extension like .inf make 7 characters, so a longer name has at least
    // one more between them.
    if (name.size() > 7 && _strnicmp(name.c_str(), "oem", 3) == 0 && e.is_regular_file(ec) &&
        read_bytes(e.path().string()) == bytes)
      copies.push_back(e.path());
  }
  for (auto &c : copies) {
    fs::remove(c, ec);
    fs::remove(fs::path(c).replace_extension(".pnf"), ec);
  }
}

// Checks the rights, the environment and the INF, then builds the package in a staging folder and
// renames it into place. stored is filled before the copying starts, so it means something only
// when the call succeeds.
HRESULT upload(std::u16string_view inf_path, std::u16string env, DWORD flags, std::u16string &stored) {
  if (!platform::settings().is_admin) return E_ACCESSDENIED;
  if (env.empty()) env = kEnvironment;
  if (!is_x64(env) && !iequals(env, u"Windows NT x86")) return hr_of(ERROR_INVALID_ENVIRONMENT);
  DWORD err = 0;
  auto inf = open_printer_inf(inf_path, err);
  if (!inf) return hr_of(err);
  auto src_host = host_path(inf_path);
  auto bytes = src_host ? read_bytes(*src_host) : std::nullopt;
  if (!bytes) return hr_of(ERROR_FILE_NOT_FOUND);
  const fs::path source_folder = fs::path(*src_host).parent_path();
  const std::u16string inf_name = name_of(inf_path);
  // The folder depends on the INF's name, its bytes and the platform, so a changed INF gets a new
  // folder beside the old one.
  const std::u16string folder = store_folder(inf_name, *bytes, env);
  stored = folder + u"\\" + inf_name;
  auto target = host_path(folder);
  if (!target) return hr_of(ERROR_PATH_NOT_FOUND);
  // Taken before the folder is looked at and held until the return. delete_package takes the lock
  // of the same name, so a package is not removed while it is being built.
  files::RootLock lock("spooler-drivers.lock", true);
  std::error_code ec;
  // A folder of this name already holds a package with the same INF, so only the publishing is
  // done again. The flag forces a rebuild.
  if (fs::exists(*target, ec) && !(flags & UPDP_UPLOAD_ALWAYS)) return publish(stored);
  // Every file is found before the first is copied.
  std::vector<std::pair<fs::path, std::u16string>> copies = {{*src_host, inf_name}};
  for (const auto &f : package_files(*inf)) {
    auto src = find_in(source_folder, f);
    // Returns before the staging folder exists, so there is nothing to clean up.
    if (!src) return hr_of(ERROR_FILE_NOT_FOUND);
    // Stored under the spelling found on disk, not the lower-case one of the set.
    copies.emplace_back(*src, to_utf16(src->filename().string()));
  }
  // The package is made beside its place and renamed in whole.
  fs::path staging = fs::path(*target).concat(".staging");
  // An interrupted upload may have left a staging folder; its old files would otherwise be renamed
  // into the new package.
  fs::remove_all(staging, ec);
  fs::create_directories(staging, ec);
  if (ec) return hr_of(ERROR_PATH_NOT_FOUND);
  for (const auto &[src, name] : copies) {
    fs::copy_file(src, staging / to_utf8(name), fs::copy_options::overwrite_existing, ec);
    if (ec) {
      fs::remove_all(staging, ec);
      return hr_of(ERROR_WRITE_FAULT);
    }
  }
  // A rename does not replace a folder that has files in it, so the old package goes first. If it
  // cannot be removed, the rename fails and reports it.
  fs::remove_all(*target, ec);
  fs::rename(staging, *target, ec);
  if (ec) {
    fs::remove_all(staging, ec);
    return hr_of(ERROR_WRITE_FAULT);
  }
  return publish(stored);
}

// DriverVer "mm/dd/yyyy,a.b.c.d": the date and the version, each only when whole.
void driver_version(const InfSet &inf, DriverInput &in) {
  // Field 1 of the DriverVer line is the date and field 2 the version.
  auto date = inf.value(u"Version", u"DriverVer", 1);
  auto version = inf.value(u"Version", u"DriverVer", 2);
  int m = 0, d = 0, y = 0;
  if (date && std::sscanf(to_utf8(*date).c_str(), "%d/%d/%d", &m, &d, &y) == 3) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    FILETIME ft;
    // The year was cut to a WORD, so its full value is checked here; FILETIME starts in 1601.
    // SystemTimeToFileTime refuses impossible months and days, and the date then stays zero.
    if (y > 1600 && y < 30000 && SystemTimeToFileTime(&st, &ft)) in.date = ft;
  }
  unsigned a = 0, b = 0, c = 0, e = 0;
  if (version && std::sscanf(to_utf8(*version).c_str(), "%u.%u.%u.%u", &a, &b, &c, &e) == 4 && a < 65536 &&
      b < 65536 && c < 65536 && e < 65536)
    in.driver_version = uint64_t{a} << 48 | uint64_t{b} << 32 | uint64_t{c} << 16 | e;
}

// Whether a Windows path lies in the store's repository.
bool in_repository(std::u16string_view path) {
  auto repo = host_path(kRepository);
  auto p = host_path(path);
  if (!repo || !p) return false;
  // The separator at the end keeps a sibling folder whose name merely begins like the repository's
  // from matching. Both paths are made canonical first, so dot-dot parts and links are resolved
  // before the comparison.
  std::string r = fs::weakly_canonical(*repo).string() + "/";
  return fs::weakly_canonical(*p).string().compare(0, r.size(), r) == 0;
}

// Finds the model's line, turns its sections into a DriverInput, adds the driver, then copies the
// colour profiles and records the package. What can be checked is checked before add_driver_input,
// because nothing after that call undoes it.
HRESULT install(std::u16string_view inf_path, std::u16string_view driver, std::u16string env, DWORD flags) {
  if (!platform::settings().is_admin) return E_ACCESSDENIED;
  if (env.empty()) env = kEnvironment;
  if (driver.empty()) return E_INVALIDARG;
  if (!in_repository(inf_path)) return hr_of(ERROR_FILE_NOT_FOUND);  // only packages of the store install
  DWORD err = 0;
  auto inf = open_printer_inf(inf_path, err);
  if (!inf) return hr_of(err);
  std::vector<std::u16string> makers;
  auto models = model_lines(*inf, env, &makers);
  // The list's size stands for not found, and the loop stops at the first model whose name
  // matches.
  size_t which = models.size();
  for (size_t i = 0; i < models.size() && which == models.size(); ++i)
    if (auto k = models[i]->field(0); k && iequals(*k, driver)) which = i;
  if (which == models.size()) return hr_of(ERROR_UNKNOWN_PRINTER_DRIVER);
  const Line &model = *models[which];
  auto section = model.field(1);
  if (!section || section->empty()) return hr_of(ERROR_UNKNOWN_PRINTER_DRIVER);
  const std::u16string folder = folder_of(inf_path);
  // An absent key stays empty; with the folder put before it, it would look like a file to be
  // installed.
  auto path = [&](const std::u16string &f) { return f.empty() ? f : folder + u"\\" + f; };
  const std::u16string install = install_section(*inf, *section, env);
  const std::u16string data = inf->value(install, u"DataSection").value_or(install);
  auto key = [&](std::u16string_view k) { return driver_key(*inf, data, install, k).value_or(u""); };

  DriverInput in;
  // The INF's spelling of the name is used and not the caller's, which may differ in case. The
  // field is known to be there because the search matched it.
  in.name = *model.field(0);
  in.environment = env;
  in.driver_path = path(key(u"DriverFile"));
  in.data_file = path(key(u"DataFile"));
  in.config_file = path(key(u"ConfigFile"));
  in.help_file = path(key(u"HelpFile"));
  in.datatype = key(u"DefaultDataType");
  // "name,dll" as one quoted field or as two: the monitor's name.
  std::u16string monitor = key(u"LanguageMonitor");
  // Mon,mon.dll gives Mon. Without a comma find returns npos and the whole value is kept.
  in.monitor = monitor.substr(0, monitor.find(u','));
  in.mfg = makers[which];
  in.hwid = lower(model.field(2).value_or(u""));
  in.provider = inf->value(u"Version", u"Provider").value_or(u"");
  driver_version(*inf, in);
  std::vector<fs::path> profiles;
  // Starts with the four main files, so that a CopyFiles entry repeating one of them does not list
  // it as a dependent file too.
  std::set<std::u16string> main = {lower(name_of(in.driver_path)), lower(name_of(in.data_file)),
                                   lower(name_of(in.config_file)), lower(name_of(in.help_file))};
  for (const auto &e : copy_entries(*inf, install)) {
    if (e[0] != u'@' && !inf->has_section(e)) continue;  // a section of an INF the package does not hold
    DWORD dir = destination(*inf, e);
    for (const auto &f : entry_files(*inf, e)) {
      if (dir == kDriverDirId) {
        // The insert succeeds only for a name not seen before, so each dependent file is passed
        // once.
        if (main.insert(lower(f)).second) in.dependent.push_back(path(f));
      } else if (dir == 66003 || dir == 23) {
        // Files for these two directories are treated as colour profiles. Files bound for a
        // directory other than these and the driver's own are not passed on.
        auto host = host_path(path(f));
        if (!host) return hr_of(ERROR_FILE_NOT_FOUND);
        profiles.push_back(*host);
      }
    }
  }
  std::error_code ec;
  // Checked before the driver is added, so a missing profile fails the call while nothing is
  // installed yet.
  for (const auto &p : profiles)
    if (!fs::is_regular_file(p, ec)) return hr_of(ERROR_FILE_NOT_FOUND);
  if (!add_driver_input(in, (flags & IPDFP_COPY_ALL_FILES) ? APD_COPY_ALL_FILES : APD_COPY_NEW_FILES))
    return hr_of(GetLastError());
  // The driver is installed by now, so the outcome of these copies does not change the answer.
  if (!profiles.empty()) {
    auto color = host_path(kColorDirectory);
    if (color) fs::create_directories(*color, ec);
    for (const auto &p : profiles)
      if (color) fs::copy_file(p, fs::path(*color) / p.filename(), fs::copy_options::overwrite_existing, ec);
  }
  ensure_package_schema();
  // Written only after the driver was added, so a failed install does not hold its package.
  // Deleting looks the rows up by this path text.
  db::write([&](db::Db &db) {
    auto st = db.prepare("INSERT OR IGNORE INTO spl_package_drivers VALUES(?, ?, ?)");
    st.bind(1, std::u16string_view(inf_path)).bind(2, in.name).bind(3, in.environment);
    st.run();
  });
  return S_OK;
}

HRESULT delete_package(std::u16string_view inf_path, std::u16string env) {
  if (!platform::settings().is_admin) return E_ACCESSDENIED;
  if (env.empty()) env = kEnvironment;
  if (!in_repository(inf_path)) return hr_of(ERROR_FILE_NOT_FOUND);
  auto host = host_path(inf_path);
  std::error_code ec;
  // The INF has to exist because its parent folder is what gets removed below.
  if (!host || !fs::is_regular_file(*host, ec)) return hr_of(ERROR_FILE_NOT_FOUND);
  ensure_package_schema();
  files::RootLock lock("spooler-drivers.lock", true);
  // The check and the removal of the rows share one write, and a driver still in use returns
  // before a row is touched. A nonzero result leaves the files alone as well.
  DWORD err = db::write([&](db::Db &db) -> DWORD {
    // A driver still installed from the package keeps it; records of drivers since removed are dropped.
    auto users = db.prepare("SELECT driver, environment FROM spl_package_drivers WHERE inf_path = ?");
    users.bind(1, inf_path);
    while (users.step())
      if (find_driver(db, users.text16(0), users.text16(1))) return ERROR_PRINTER_DRIVER_PACKAGE_IN_USE;
    auto drop = db.prepare("DELETE FROM spl_package_drivers WHERE inf_path = ?");
    drop.bind(1, inf_path);
    drop.run();
    return 0;
  });
  if (err) return hr_of(err);
  // Read before the folder goes: unpublish needs the bytes to recognise the published copies.
  const auto bytes = read_bytes(*host);
  // The INF's parent is the package's own store folder, so this takes all its files at once.
  fs::remove_all(fs::path(*host).parent_path(), ec);
  if (ec) return hr_of(ERROR_ACCESS_DENIED);
  if (bytes) unpublish(*bytes);
  return S_OK;
}

// The store's copy of a published INF: a bare name is one of the Inf folder. 0 or the Win32 error.
DWORD store_location(const std::u16string &file, const SP_ALTPLATFORM_INFO_V2 *alt, std::u16string &location) {
  std::u16string env(kEnvironment);
  if (alt) {
    // The structure has to reach only as far as the fields read here, so a caller's shorter one
    // without the later members is accepted.
    if (alt->cbSize < offsetof(SP_ALTPLATFORM_INFO_V2, FirstValidatedMajorVersion) ||
        alt->Platform != VER_PLATFORM_WIN32_NT_FOR_ALTPLATFORM)
      return ERROR_INVALID_PARAMETER;
    if (alt->ProcessorArchitecture == 9) env = kEnvironment;
    else if (alt->ProcessorArchitecture == 0) env = u"Windows NT x86";
    else return ERROR_INVALID_PARAMETER;
  }
  if (file.empty()) return ERROR_INVALID_PARAMETER;
  // The colon counts too, so a path with just a drive letter is not taken for a name in the Inf
  // folder.
  const bool bare = file.find_first_of(u"\\/:") == std::u16string::npos;
  const std::u16string path = bare ? inf_folder() + u"\\" + file : file;
  auto host = host_path(path);
  auto bytes = host ? read_bytes(*host) : std::nullopt;
  if (!bytes) return ERROR_FILE_NOT_FOUND;
  // A published copy has another name than the stored INF but the same bytes, so the search goes
  // by the end of the folder's name.
  const std::u16string suffix = store_suffix(*bytes, env);
  auto repository = host_path(kRepository);
  std::error_code ec;
  if (!repository) return ERROR_NOT_FOUND;
  for (const auto &e : fs::directory_iterator(*repository, ec)) {
    const std::u16string folder = to_utf16(e.path().filename().string());
    // A folder has to be longer than the suffix, since what stands before it is the INF's name.
    if (!e.is_directory(ec) || folder.size() <= suffix.size() ||
        folder.compare(folder.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    // Cutting the suffix off a.inf_amd64_ and its 16 digits leaves a.inf, the file to look for.
    auto inf = find_in(e.path(), folder.substr(0, folder.size() - suffix.size()));
    // The bytes are compared as well, so two files with equal hashes are not confused.
    if (inf && read_bytes(inf->string()) == bytes) {
      location = std::u16string(kRepository) + u"\\" + folder + u"\\" + to_utf16(inf->filename().string());
      return 0;
    }
  }
  return ERROR_NOT_FOUND;
}

template <class C>
BOOL answer_location(const std::basic_string<C> &path, C *buf, DWORD size, PDWORD required) {
  // The needed size, terminator included, is reported even when the buffer is too small. A null
  // buffer is a plain question for the size and succeeds.
  if (required) *required = static_cast<DWORD>(path.size() + 1);
  if (buf && size < path.size() + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (buf) {
    // copy writes no terminator, so it is added by hand.
    path.copy(buf, path.size());
    buf[path.size()] = 0;
  }
  SetLastError(0);
  return TRUE;
}

template <class F>
HRESULT guarded_hr(F &&body) {
  // The body's own HRESULT comes out through the captured variable, failures included. FALSE from
  // guarded means the body did not finish, and then the last error is the answer.
  HRESULT hr = E_FAIL;
  BOOL ok = guarded<BOOL>(FALSE, [&]() -> BOOL {
    hr = body();
    return TRUE;
  });
  return ok ? hr : hr_of(GetLastError());
}

// The stored INF's path into the caller's buffer of *cch characters; *cch gets the size it needs.
template <class C>
HRESULT copy_destination(const std::basic_string<C> &path, C *buf, PULONG cch) {
  const ULONG need = static_cast<ULONG>(path.size() + 1);
  // Decided before *cch is overwritten with the needed size. Unlike in answer_location, a null
  // buffer is answered with the insufficient-buffer error.
  const bool fits = buf && *cch >= need;
  *cch = need;
  if (!fits) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  path.copy(buf, path.size());
  buf[path.size()] = 0;
  return S_OK;
}

std::u16string wide_or_empty(const WCHAR *s) { return std::u16string(wview(s)); }

}  // namespace
}  // namespace qv::spooler::store

QVAPI HRESULT WINAPI UploadPrinterDriverPackageW(LPCWSTR, LPCWSTR pszInfPath, LPCWSTR pszEnvironment, DWORD dwFlags,
                                                 HWND, LPWSTR pszDestInfPath, PULONG pcchDestInfPath) {
  using namespace qv::spooler;
  using namespace qv::spooler::store;
  if (!pszInfPath || !pcchDestInfPath) return E_INVALIDARG;
  std::u16string stored;
  HRESULT hr = guarded_hr([&] { return upload(qv::wview(pszInfPath), wide_or_empty(pszEnvironment), dwFlags, stored); });
  // stored may be empty or name a folder that was not made, so it is copied out only after
  // success. If the caller's buffer is then too small the package is already in the store, and a
  // second call finds it there.
  if (FAILED(hr)) return hr;
  return copy_destination(stored, pszDestInfPath, pcchDestInfPath);
}

QVAPI HRESULT WINAPI UploadPrinterDriverPackageA(LPCSTR, LPCSTR pszInfPath, LPCSTR pszEnvironment, DWORD dwFlags,
                                                 HWND hwnd, LPSTR pszDestInfPath, PULONG pcchDestInfPath) {
  if (!pszInfPath || !pcchDestInfPath) return E_INVALIDARG;
  const std::u16string inf = qv::spooler::from_ansi(pszInfPath), env = qv::spooler::from_ansi(pszEnvironment);
  // Room for 1040 characters; the wide call gets this private buffer, so the caller's size plays
  // no part until the ANSI path is known.
  std::u16string stored(MAX_PATH * 4, u'\0');
  ULONG cch = static_cast<ULONG>(stored.size());
  HRESULT hr = UploadPrinterDriverPackageW(nullptr, inf.c_str(), env.c_str(), dwFlags, hwnd, stored.data(), &cch);
  if (FAILED(hr)) return hr;
  // The count includes the terminator, which the string must not hold as a character.
  stored.resize(cch - 1);
  // Measured again in ANSI, since a character may take more than one byte there.
  return qv::spooler::store::copy_destination(qv::spooler::to_ansi(stored), pszDestInfPath, pcchDestInfPath);
}

QVAPI HRESULT WINAPI InstallPrinterDriverFromPackageW(LPCWSTR, LPCWSTR pszInfPath, LPCWSTR pszDriverName,
                                                      LPCWSTR pszEnvironment, DWORD dwFlags) {
  using namespace qv::spooler;
  using namespace qv::spooler::store;
  if (!pszInfPath || !pszDriverName) return E_INVALIDARG;
  return guarded_hr(
      [&] { return install(qv::wview(pszInfPath), qv::wview(pszDriverName), wide_or_empty(pszEnvironment), dwFlags); });
}

QVAPI HRESULT WINAPI InstallPrinterDriverFromPackageA(LPCSTR, LPCSTR pszInfPath, LPCSTR pszDriverName,
                                                      LPCSTR pszEnvironment, DWORD dwFlags) {
  if (!pszInfPath || !pszDriverName) return E_INVALIDARG;
  using qv::spooler::from_ansi;
  // The converted strings are temporaries that live until the whole call has returned.
  return InstallPrinterDriverFromPackageW(nullptr, from_ansi(pszInfPath).c_str(), from_ansi(pszDriverName).c_str(),
                                          from_ansi(pszEnvironment).c_str(), dwFlags);
}

QVAPI HRESULT WINAPI DeletePrinterDriverPackageW(LPCWSTR, LPCWSTR pszInfPath, LPCWSTR pszEnvironment) {
  using namespace qv::spooler;
  using namespace qv::spooler::store;
  if (!pszInfPath) return E_INVALIDARG;
  return guarded_hr([&] { return delete_package(qv::wview(pszInfPath), wide_or_empty(pszEnvironment)); });
}

QVAPI HRESULT WINAPI DeletePrinterDriverPackageA(LPCSTR, LPCSTR pszInfPath, LPCSTR pszEnvironment) {
  if (!pszInfPath) return E_INVALIDARG;
  using qv::spooler::from_ansi;
  return DeletePrinterDriverPackageW(nullptr, from_ansi(pszInfPath).c_str(), from_ansi(pszEnvironment).c_str());
}

QVAPI BOOL WINAPI SetupGetInfDriverStoreLocationW(PCWSTR FileName, PSP_ALTPLATFORM_INFO_V2 AlternatePlatformInfo,
                                                  PCWSTR, PWSTR ReturnBuffer, DWORD ReturnBufferSize,
                                                  PDWORD RequiredSize) {
  using namespace qv::spooler::store;
  if (!FileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string location;
  DWORD err = 0;
  // The search's error travels through err, and the lambda returns TRUE even then. FALSE therefore
  // means the body was cut short, and the last error is left as it stands.
  BOOL ok = qv::spooler::guarded<BOOL>(FALSE, [&]() -> BOOL {
    err = store_location(std::u16string(qv::wview(FileName)), AlternatePlatformInfo, location);
    return TRUE;
  });
  if (!ok) return FALSE;
  if (err) {
    SetLastError(err);
    return FALSE;
  }
  return answer_location(location, ReturnBuffer, ReturnBufferSize, RequiredSize);
}

QVAPI BOOL WINAPI SetupGetInfDriverStoreLocationA(PCSTR FileName, PSP_ALTPLATFORM_INFO_V2 AlternatePlatformInfo,
                                                  PCSTR, PSTR ReturnBuffer, DWORD ReturnBufferSize,
                                                  PDWORD RequiredSize) {
  if (!FileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string wide(MAX_PATH * 4, u'\0');
  DWORD need = 0;
  if (!SetupGetInfDriverStoreLocationW(qv::spooler::from_ansi(FileName).c_str(), AlternatePlatformInfo, nullptr,
                                       wide.data(), static_cast<DWORD>(wide.size()), &need))
    return FALSE;
  // need counts the terminator as well; the size for the caller is worked out afresh from the ANSI
  // text below.
  wide.resize(need - 1);
  return qv::spooler::store::answer_location(qv::spooler::to_ansi(wide), ReturnBuffer, ReturnBufferSize, RequiredSize);
}
