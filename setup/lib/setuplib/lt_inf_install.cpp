// Driver installation from a printer INF through the Setup API and the spooler.
#include "setuplib/lt_inf_install.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/bound_library.h"
#include "engine/os_type.h"
#include "setuplib/lt_copy_files.h"
#include "setuplib/lt_os.h"
#include "setuplib/lt_state.h"

namespace {

// Turns one printer INF into a driver record and, when installing, brings the files in place and
// registers the driver with the spooler. StartParse opens the INF, and ParseModel finds the model,
// its install section, the needed sections and the version data. An installation then uploads the
// package to the driver store (running columns 6 and 9) or copies the files through the Setup API.
// getDriverData comes after that step, because the paths it builds depend on the sub-folder the
// copy reported, and AddPrinterDriver hands its result to the spooler. Strings are kept in the
// record's pool, and running out of room there fails the run.
constexpr DWORD kNameField = 260;

// Reads into a buffer of the given size. A field too long for it fails the call and gives nullopt,
// just like a missing one. Index 0 is the line's key, and the values start at 1.
std::optional<std::string> Field(PINFCONTEXT ctx, DWORD index, DWORD size = kNameField) {
  std::string buf(size, '\0');
  DWORD need = 0;
  if (!SetupGetStringFieldA(ctx, index, buf.data(), size, &need)) return std::nullopt;
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

// A field at whatever length it has.
std::optional<std::string> WholeField(PINFCONTEXT ctx, DWORD index) {
  DWORD need = 0;
  // The call without a buffer only asks for the size, which counts the closing NUL, so the second
  // read has exactly enough room.
  if (!SetupGetStringFieldA(ctx, index, nullptr, 0, &need) || need == 0) return std::nullopt;
  return Field(ctx, index, need);
}

bool StartsWithNoCase(const std::string &s, const char *prefix) {
  size_t n = std::strlen(prefix);
  return s.size() >= n && _strnicmp(s.c_str(), prefix, n) == 0;
}

// Only A to Z change, so the result does not depend on the process locale.
std::string Lower(std::string s) {
  for (auto &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// One parse: the record, the open INF, and whether the pool ran out.
struct Parse {
  DriverData *d;
  HINF inf;
  bool pool_full = false;
  // A failed copy returns null and sets pool_full, which is never reset. Callers can therefore
  // store many strings in a row and test once at the end.
  char *Keep(const std::string &s) {
    char *p = StringPoolAdd(d->Strings, s.c_str());
    if (!p) pool_full = true;
    return p;
  }
};

// Uses the first [Manufacturer] line only. Field 1 is the base name of the models section and the
// later fields are decorations; without a field 1 the key itself names the section. For column 6,
// "Maker = Models, NTx86.5.1, NTx86.6.0" gives "Models.NTx86.6.0", and "Maker = Models, NTx86"
// gives "Models.NTx86" through the fallback.
std::optional<std::string> ManufacturerSection(HINF inf, LONG column) {
  INFCONTEXT ctx;
  if (!SetupFindFirstLineA(inf, "Manufacturer", nullptr, &ctx)) return std::nullopt;
  auto key = Field(&ctx, 0, 200);
  if (!key) {
    LTlog(2, "Manu read error");
    return std::nullopt;
  }
  auto models = Field(&ctx, 1, 300);
  if (!models || models->empty()) return key;
  // The column table has no decorations up to column 3, so the plain name is the answer there.
  if (column <= 3) return models;
  DriverColumnInfo info = LTdriverColumnInfo(column);
  DWORD count = SetupGetFieldCount(&ctx);
  // The wanted decoration is the outer loop, so the narrower one wins even when the INF lists the
  // other one first. Case is ignored in the comparison, but the INF's own spelling goes into the
  // result.
  for (const char *want : {info.Decoration, info.FallbackDecoration}) {
    if (!want) continue;
    for (DWORD i = 2; i <= count; ++i)
      if (auto d = Field(&ctx, i, 100); d && _stricmp(d->c_str(), want) == 0) return *models + "." + *d;
  }
  return models;
}

struct Model {
  std::string name, section, hardware_id;
  bool has_hardware_id = false;
};

// Scores the model lines and returns the best one, or nothing when none can be read or passes the
// filter. The filter is compared, with case, to the install section in field 1 and not to the
// model's name. For port types 0 and 1 an id of that port scores 3, an id of the other port 2, and
// any other or missing id 1. For other port types an LPTENUM id scores 3 and the rest 1.
std::optional<Model> SelectModel(HINF inf, const std::string &models, LPCSTR filter, LONG port_type) {
  LONG count = SetupGetLineCountA(inf, models.c_str());
  std::optional<Model> best;
  int best_score = 0;
  for (LONG i = 0; i < count; ++i) {
    INFCONTEXT ctx;
    if (!SetupGetLineByIndexA(inf, models.c_str(), static_cast<DWORD>(i), &ctx)) continue;
    auto section = Field(&ctx, 1, 200);
    if (!section || (filter && *filter && *section != filter)) continue;
    auto name = Field(&ctx, 0, 500);
    if (!name) continue;
    auto id = Field(&ctx, 2, 500);
    enum { kUsb, kParallel, kOther } kind = kOther;
    if (id && StartsWithNoCase(*id, "USB")) kind = kUsb;
    else if (id && StartsWithNoCase(*id, "LPTENUM")) kind = kParallel;
    int score = 1;
    if (port_type == 0 || port_type == 1) {
      const bool same = (port_type == 0 && kind == kUsb) || (port_type == 1 && kind == kParallel);
      score = same ? 3 : (kind == kOther ? 1 : 2);
    } else if (kind == kParallel) {
      score = 3;
    }
    // The comparison is strict, so among equals the earliest line stays. With port type 0 and ids
    // starting LPTENUM, USB, USB, the scores are 2, 3, 3 and the second line is chosen.
    if (score > best_score) {
      best_score = score;
      best = Model{*name, *section, id ? Lower(*id) : std::string(), id.has_value()};
    }
  }
  return best;
}

bool HasLines(HINF inf, const std::string &section) { return SetupGetLineCountA(inf, section.c_str()) > 0; }

}  // namespace

// Splits the Include value at commas and appends the named INFs to the same handle, so that later
// section lookups on it also see their sections. In "a.inf,b.inf" the comma is at 5 and the next
// name starts at 6. Empty names are skipped, and a name that cannot be opened does not stop the
// others.
void appendIncludedInfs(HINF inf, const char *section) {
  INFCONTEXT ctx;
  if (!SetupFindFirstLineA(inf, section, "Include", &ctx)) return;
  auto list = Field(&ctx, 1, 1024);
  if (!list) return;
  size_t start = 0;
  while (start <= list->size()) {
    size_t comma = list->find(',', start);
    std::string name = list->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!name.empty()) SetupOpenAppendInfFileA(name.c_str(), inf, nullptr);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

namespace {

// The Needs lines' sections in order; more than nine refuse the parse.
bool NeedsSections(Parse &p) {
  int n = 0;
  INFCONTEXT ctx;
  for (BOOL ok = SetupFindFirstLineA(p.inf, p.d->InstallSection, "Needs", &ctx); ok;
       ok = SetupFindNextMatchLineA(&ctx, "Needs", &ctx)) {
    DWORD count = SetupGetFieldCount(&ctx);
    for (DWORD i = 1; i <= count && i <= 10; ++i) {
      auto f = WholeField(&ctx, i);
      if (!f) continue;
      // NeedsSections has ten slots and the last must stay null as the end mark, so a tenth name
      // is refused instead of stored.
      if (n == 9) {
        LTlog(2, "getNeedsSections() more than nine needed sections");
        return false;
      }
      p.d->NeedsSections[n++] = p.Keep(*f);
    }
  }
  return true;
}

// The install section and then each needed section.
std::vector<std::string> CopySections(const DriverData *d) {
  std::vector<std::string> out = {d->InstallSection};
  for (int i = 0; i < 10 && d->NeedsSections[i]; ++i) out.emplace_back(d->NeedsSections[i]);
  return out;
}

// Every field of every CopyFiles line of those sections, in order; none when one cannot be read.
std::optional<std::vector<std::string>> CopyFields(HINF inf, const DriverData *d) {
  std::vector<std::string> out;
  for (const auto &section : CopySections(d)) {
    INFCONTEXT ctx;
    for (BOOL ok = SetupFindFirstLineA(inf, section.c_str(), "CopyFiles", &ctx); ok;
         ok = SetupFindNextMatchLineA(&ctx, "CopyFiles", &ctx)) {
      DWORD count = SetupGetFieldCount(&ctx);
      for (DWORD i = 1; i <= count; ++i) {
        auto f = WholeField(&ctx, i);
        // One unreadable field discards the whole list. GetCopyFileCount then counts zero files,
        // while getDriverData fails.
        if (!f) return std::nullopt;
        out.push_back(*f);
      }
    }
  }
  return out;
}

// Walks the whole [Version] section instead of looking the keys up, so when a key is repeated the
// last usable value counts. A missing or malformed value leaves the record's field as it was.
void VersionInfo(Parse &p) {
  LONG count = SetupGetLineCountA(p.inf, "Version");
  for (LONG i = 0; i < count; ++i) {
    INFCONTEXT ctx;
    if (!SetupGetLineByIndexA(p.inf, "Version", static_cast<DWORD>(i), &ctx)) continue;
    auto key = Field(&ctx, 0);
    if (!key) continue;
    if (_stricmp(key->c_str(), "Provider") == 0) {
      if (auto v = Field(&ctx, 1)) p.d->Provider = p.Keep(*v);
    } else if (_stricmp(key->c_str(), "DriverVer") == 0) {
      int month = 0, day = 0, year = 0;
      if (auto date = Field(&ctx, 1); date && std::sscanf(date->c_str(), "%d/%d/%d/", &month, &day, &year) == 3) {
        SYSTEMTIME st{};
        st.wYear = static_cast<WORD>(year);
        st.wMonth = static_cast<WORD>(month);
        st.wDay = static_cast<WORD>(day);
        FILETIME ft;
        // SYSTEMTIME covers the years 1601 to 30827. The range is tested on the int because the
        // cast to WORD wraps: 67560 would become 2024 and pass. Impossible days or months are
        // refused by the conversion itself.
        if (year > 1600 && year < 30828 && SystemTimeToFileTime(&st, &ft)) p.d->DriverDate = ft;
      }
      unsigned a = 0, b = 0, c = 0, e = 0;
      if (auto v = Field(&ctx, 2); v && std::sscanf(v->c_str(), "%u.%u.%u.%u", &a, &b, &c, &e) == 4)
        p.d->DriverVersion = (DWORDLONG{a} << 48) + (DWORDLONG{b} << 32) + (DWORDLONG{c} << 16) + e;
    }
  }
}

// Looks for the line whose key is the provider's name, ignoring case, so VersionInfo and the
// assignment of MfgSection must come first. Without a provider there is nothing to match and the
// URL stays null.
void OemUrl(Parse &p) {
  if (!p.d->MfgSection || !*p.d->MfgSection || !p.d->Provider) return;
  LONG count = SetupGetLineCountA(p.inf, "OEM URLS");
  for (LONG i = 0; i < count; ++i) {
    INFCONTEXT ctx;
    if (!SetupGetLineByIndexA(p.inf, "OEM URLS", static_cast<DWORD>(i), &ctx)) continue;
    auto key = Field(&ctx, 0);
    if (key && _stricmp(key->c_str(), p.d->Provider) == 0)
      if (auto url = Field(&ctx, 1)) p.d->OemUrl = p.Keep(*url);
  }
}

// A sub-folder name from the hardware id for a same-system run, else a temporary one; false when the id
// gives no safe name.
bool SubFolderName(Parse &p, bool same_os) {
  char name[MAX_PATH];
  if (same_os && p.d->HardwareId && *p.d->HardwareId) {
    if (!MakeHardwareIdFolderName(p.d->HardwareId, name, sizeof name)) {
      LTlog(2, "makeSubFolderName() unsafe hardware id [%s]", p.d->HardwareId);
      LTsetLastError(ERROR_INVALID_NAME);
      return false;
    }
  } else {
    // The clock starts at the first use in this process. The suffix is the elapsed milliseconds
    // modulo 10000, so 123456 ms gives "__PrnSetupTemp_3456".
    static const auto start = std::chrono::steady_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::snprintf(name, sizeof name, "__PrnSetupTemp_%04d", static_cast<int>(ms % 10000));
  }
  p.d->SubFolderName = p.Keep(name);
  return true;
}

// Steps shared by both entry points up to the sub-folder name; false on failure.
bool ParseModel(Parse &p, LPCSTR filter, bool same_os, bool install, LPCSTR source_folder) {
  DriverData *d = p.d;
  auto models = ManufacturerSection(p.inf, d->DrvInstOSType);
  if (!models) return false;
  // The catalog path is wanted for an installation only. The first Catalogfile line ends the
  // search, even when its value is empty.
  if (install) {
    LONG count = SetupGetLineCountA(p.inf, "Version");
    for (LONG i = 0; i < count; ++i) {
      INFCONTEXT ctx;
      if (!SetupGetLineByIndexA(p.inf, "Version", static_cast<DWORD>(i), &ctx)) continue;
      auto key = Field(&ctx, 0);
      if (!key || _stricmp(key->c_str(), "Catalogfile") != 0) continue;
      if (auto cat = Field(&ctx, 1); cat && !cat->empty())
        d->CatalogPath = p.Keep(std::string(source_folder ? source_folder : "") + "\\" + *cat);
      break;
    }
  }
  auto model = SelectModel(p.inf, *models, filter, d->PortType);
  if (!model) {
    LTlog(2, "selectModel() no model line fits");
    return false;
  }
  d->ModelName = p.Keep(model->name);
  if (model->has_hardware_id) d->HardwareId = p.Keep(model->hardware_id);
  std::string section = model->section;
  // From column 2 on, a decorated install section that has lines replaces the plain one. For a
  // model naming "DRV" the order is "DRV.NTx86", "DRV.NT", and then "DRV" itself.
  if (d->DrvInstOSType >= 2) {
    for (const char *form : {"%s.NTx86", "%s.NT"}) {
      char decorated[512];
      std::snprintf(decorated, sizeof decorated, form, model->section.c_str());
      if (HasLines(p.inf, decorated)) {
        section = decorated;
        break;
      }
    }
  }
  d->InstallSection = p.Keep(section);
  d->MfgSection = p.Keep(*models);
  // This string is tested at once because the next steps use it as a section name. The other kept
  // strings can wait for the pool_full test at the end.
  if (!d->InstallSection) return false;
  // Included INFs must be on the handle before the copy entries are counted, since a needed
  // section may be defined in one of them.
  appendIncludedInfs(p.inf, d->InstallSection);
  if (!NeedsSections(p)) return false;
  if (install) d->CopyFileCount = GetCopyFileCount(p.inf, d);
  VersionInfo(p);
  OemUrl(p);
  return SubFolderName(p, same_os) && !p.pool_full;
}

// For port type 0 on columns 0 and 1, class USB is tried first and Printer is the fallback.
// *inst_type records which class opened the INF, so that the file copy can be told the same one.
HINF OpenPrinterInf(LPCSTR inf_path, LONG drv_os, LONG port_type, int *inst_type) {
  LTlog(0, "InstallPrinterDriverFromInf() : Open inf file [%s]", inf_path);
  HINF inf = INVALID_HANDLE_VALUE;
  *inst_type = kInstTypePrinter;
  if (port_type == 0 && drv_os <= 1) {
    LTlog(0, "InstallPrinterDriverFromInf() Trys to Open As Class USB");
    inf = SetupOpenInfFileA(inf_path, "USB", INF_STYLE_WIN4, nullptr);
    if (inf != INVALID_HANDLE_VALUE) *inst_type = kInstTypeUsb;
  }
  if (inf == INVALID_HANDLE_VALUE) {
    LTlog(0, "InstallPrinterDriverFromInf() Trys to Open As Class Printer");
    inf = SetupOpenInfFileA(inf_path, "Printer", INF_STYLE_WIN4, nullptr);
  }
  // With a null name the Setup API takes the file name from the INF's own LayoutFile entry in
  // [Version]. An INF without that entry simply stays as it is.
  if (inf != INVALID_HANDLE_VALUE) SetupOpenAppendInfFileA(nullptr, inf, nullptr);
  return inf;
}

LONG RunningColumn() { return static_cast<LONG>(OsTypeToColumn(GetOsTypeA())); }

// Reports start, start + step, ... every period until told to stop or past the limit.
class ProgressTicker {
 public:
  ProgressTicker(int start, int limit, int step, std::chrono::milliseconds period)
      : thread_([=, this] {
          int value = start;
          std::unique_lock lock(m_);
          for (int round = 0; round < 100; ++round) {
            // Reported with the mutex held, so the destructor cannot set stop_ in the middle of a
            // report.
            LTreportProgress(value);
            // The wait releases the mutex and ends early once stop_ is set, so stopping does not
            // take a whole period.
            if (cv_.wait_for(lock, period, [this] { return stop_; })) return;
            value += step;
            // With start 30, limit 80, step 1 and a period of 2000 ms, the values 30 to 80 are
            // reported, the last after about 100 seconds. The thread then ends, even if the work
            // it accompanies goes on.
            if (value > 100 || value > limit) return;
          }
        }) {}
  ~ProgressTicker() {
    {
      // The flag is set under the mutex; otherwise the thread could test it, miss the notification
      // and sleep out a full period. The join afterwards keeps the members alive until the thread
      // has stopped using them.
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false;
  // Must stay the last member. Members are built in declaration order, and the thread uses the
  // mutex, the condition variable and stop_ as soon as it starts.
  std::thread thread_;
};

bool UploadToDriverStore(DriverData *d, LPCSTR inf_path, Parse &p) {
  LTreportProgress(30);
  using Upload = HRESULT(WINAPI *)(LPCSTR, LPCSTR, LPCSTR, DWORD, HWND, LPSTR, PULONG);
  Library spooler(u"winspool.drv");
  // Looked up at run time because winspool.drv has this entry only from Windows Vista on; a static
  // import would keep the program from loading on older systems.
  auto upload = BindEntry<Upload>(spooler.module, "UploadPrinterDriverPackageA");
  if (!upload) return false;
  char stored[MAX_PATH] = {};
  ULONG cch = MAX_PATH;
  HRESULT hr;
  {
    // The inner block destroys the ticker as soon as the upload returns, so no late tick can
    // follow a later, higher progress value.
    ProgressTicker ticker(30, 80, 1, std::chrono::milliseconds(2000));
    hr = upload(nullptr, inf_path, LTdriverColumnInfo(d->DrvInstOSType).Environment, UPDP_UPLOAD_ALWAYS, nullptr,
                stored, &cch);
  }
  if (hr != S_OK) {
    LTsetLastError(static_cast<DWORD>(hr));
    LTlog(2, "UploadPrinterDriverPackage() fail (0x%08x)", static_cast<unsigned>(hr));
    return false;
  }
  // The path of the INF inside the driver store. AddPrinterDriver installs from it, and a failed
  // installation uses it to delete the package again.
  d->InstalledInfPath = p.Keep(stored);
  return d->InstalledInfPath != nullptr;
}

// From running column 4 on, file names get the copy's sub-folder in front: "drv.dll" with
// CopyFolder "abc" becomes "abc\drv.dll". Without a CopyFolder, as after a driver store upload or
// in a parse without installation, the name stays as the INF has it.
std::string PathRule(const DriverData *d, const std::string &value) {
  if (d->PrtInstOSType >= 4 && d->CopyFolder && *d->CopyFolder) return std::string(d->CopyFolder) + "\\" + value;
  return value;
}

std::string BareName(const std::string &path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The multi-string of names, each ended by a NUL, the list by one more.
char *MultiOf(const std::vector<std::string> &names) {
  // The names {"a", "b"} become "a\0b\0\0". An empty list becomes a single NUL, which
  // LTallocMultiString turns into a valid empty list.
  std::string all;
  for (const auto &n : names) all += n + '\0';
  all += '\0';
  return LTallocMultiString(all.c_str());
}

// A new record for the columns and port type, with the INF open; null (and none for the caller) on failure.
DriverData *StartParse(LPCSTR inf_path, LONG drv_os, LONG port_type, DriverData **result, HINF &inf,
                       int *inst_type) {
  // Cleared before anything can fail, so the caller finds null after every failure.
  if (result) *result = nullptr;
  DriverData *d = LTallocDriverData();
  if (!d) return nullptr;
  d->DrvInstOSType = drv_os;
  d->PortType = port_type;
  d->PrtInstOSType = RunningColumn();
  int type = kInstTypePrinter;
  inf = OpenPrinterInf(inf_path, drv_os, port_type, &type);
  if (inst_type) *inst_type = type;
  if (inf == INVALID_HANDLE_VALUE) {
    // The error is saved before the record is released, since later calls may change the thread's
    // last error.
    LTsetLastError(GetLastError());
    LTfreeDriverData(d);
    return nullptr;
  }
  return d;
}

// Copies the files by the INF's queues into the driver directory's sub-folder and keeps an OEM copy of the
// INF from Windows 2000 on.
bool CopyByInf(Parse &p, int inst_type, LPCSTR source_folder, LPCSTR inf_path, DWORD *reboot_flags, bool same_os) {
  DriverData *d = p.d;
  char folder[MAX_PATH] = {};
  // Below running column 4 no buffer is passed, so CopyFolder stays null and PathRule adds no
  // prefix.
  char *buffer = d->PrtInstOSType >= 4 ? folder : nullptr;
  int r = same_os ? LTcopyFilesByInfFile(inst_type, source_folder, inf_path, d, reboot_flags, buffer, MAX_PATH)
                  : LTcopyFilesByInfFileFor(inst_type, source_folder, inf_path, d, reboot_flags, d->DrvInstOSType,
                                            buffer, MAX_PATH);
  // Kept before the result is tested: after a failed copy, InstallPrinterDriverFromInf still needs
  // the folder to remove it.
  if (folder[0]) d->CopyFolder = p.Keep(folder);
  if (r != 0) {
    LTlog(2, "InstallPrinterDriverFromInf() failed LTcopyFilesByInfFile() [%d]", static_cast<int>(LTgetLastError()));
    return false;
  }
  if (d->PrtInstOSType >= 3) {
    using CopyOem = BOOL(WINAPI *)(PCSTR, PCSTR, DWORD, DWORD, PSTR, DWORD, PDWORD, PSTR *);
    Library setupapi(u"Setupapi.dll");
    char oem[MAX_PATH] = {};
    auto copy = BindEntry<CopyOem>(setupapi.module, "SetupCopyOEMInfA");
    // A failure here is only logged. The driver's files are already copied, so the installation
    // goes on with InstalledInfPath left null.
    BOOL done = copy && copy(inf_path, nullptr, SPOST_PATH, 0, oem, MAX_PATH, nullptr, nullptr);
    LTlog(0, "SetupCopyOEMInf()bRet=%d OEMx.inf=%s", static_cast<int>(done), oem);
    if (done) d->InstalledInfPath = p.Keep(oem);
  }
  return !p.pool_full;
}

}  // namespace

// Drops everything up to the first backslash, or else a leading '*'. Letters, digits, '.' and '_'
// are kept, '-' and '/' become '_', and any other character refuses the id, so the result is
// always a single path component. "usbprint\abc-12/x" gives "abc_12_x", while "usb\vid_1&pid_2" is
// refused for its '&'.
bool MakeHardwareIdFolderName(const char *hardware_id, char *out, size_t size) {
  if (!hardware_id || !out || size == 0) return false;
  const char *id = hardware_id;
  if (const char *slash = std::strchr(id, '\\')) {
    id = slash + 1;
  } else if (*id == '*') {
    ++id;
  }
  std::string name;
  for (const char *c = id; *c; ++c) {
    const unsigned char u = static_cast<unsigned char>(*c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_')
      name += *c;
    else if (u == '-' || u == '/')
      name += '_';
    else
      return false;
  }
  // "." and ".." would mean the driver directory itself or its parent, and "3" and "color" are
  // folders the spooler uses for itself. The folder named here may later be deleted with its
  // contents, so none of these may come out.
  if (name.empty() || name == "." || name == ".." || name == "3" || _stricmp(name.c_str(), "color") == 0) return false;
  if (name.size() >= size || name.size() > 100) return false;  // it goes below a driver directory of 260
  std::memcpy(out, name.c_str(), name.size() + 1);
  return true;
}

// An entry with '@' is one file; any other entry names a section whose lines are counted. "@a.dll"
// and a section of three lines give 1 + 3 = 4. A section that does not exist reports a negative
// count and adds nothing.
LONG GetCopyFileCount(HINF inf, DriverData *d) {
  LONG total = 0;
  auto fields = CopyFields(inf, d);
  for (const auto &f : fields.value_or(std::vector<std::string>{})) {
    if (!f.empty() && f[0] == '@') ++total;
    else if (LONG n = SetupGetLineCountA(inf, f.c_str()); n > 0) total += n;
  }
  LTlog(0, "GetCopyFileCount() the number of the files is %d", static_cast<int>(total));
  return total;
}

// Fills the spooler structures and both multi-strings from the INF. ParseModel must have set the
// install and needed sections and, in an installation, CopyFolder must already be known. Missing
// keys get defaults or stay null; 0 is returned when the copy entries cannot be read or memory or
// pool space runs out.
int getDriverData(HINF inf, DriverData *d) {
  Parse p{d, inf};
  const DriverColumnInfo column = LTdriverColumnInfo(d->DrvInstOSType);
  const std::string install = d->InstallSection;
  // Without a DataSection entry both names are the same, and the lookups below simply search the
  // install section twice.
  std::string data = install;
  {
    INFCONTEXT ctx;
    if (SetupFindFirstLineA(inf, install.c_str(), "DataSection", &ctx))
      if (auto v = Field(&ctx, 1)) data = *v;
  }
  DRIVER_INFO_6A &di = d->DriverInfo6;
  di.cVersion = column.Version;
  di.pEnvironment = p.Keep(column.Environment ? column.Environment : "");
  di.pName = d->ModelName;

  // Each key from the data section, else the install section; where it stood is kept for the second read.
  struct Found {
    std::optional<std::string> value;
    std::string section;
  };
  // The first section that has the key decides. If its value cannot be read, the result is empty
  // and the install section is not tried.
  auto find = [&](const char *key) {
    for (const std::string *s : std::array<const std::string *, 2>{&data, &install}) {
      INFCONTEXT ctx;
      if (!SetupFindFirstLineA(inf, s->c_str(), key, &ctx)) continue;
      return Found{Field(&ctx, 1), *s};
    }
    return Found{};
  };
  // When the INF names no driver or data file, the install section's name is taken as the file
  // name.
  const std::string main_default = PathRule(d, install);
  Found driver = find("DriverFile"), datafile = find("DataFile"), config = find("ConfigFile"),
        help = find("HelpFile"), datatype = find("DefaultDataType"), processor = find("PrintProcessor"),
        monitor = find("LanguageMonitor");
  di.pDriverPath = p.Keep(driver.value ? PathRule(d, *driver.value) : main_default);
  di.pDataFile = p.Keep(datafile.value ? PathRule(d, *datafile.value) : main_default);
  // The default is the finished driver path, which already has its folder prefix, so PathRule is
  // not applied to it again.
  di.pConfigFile = p.Keep(config.value ? PathRule(d, *config.value) : std::string(di.pDriverPath ? di.pDriverPath : ""));
  if (help.value) di.pHelpFile = p.Keep(PathRule(d, *help.value));
  // Both structures point to the same pooled string, which is freed once with the pool.
  if (datatype.value) d->PrinterTemplate.pDatatype = di.pDefaultDataType = p.Keep(*datatype.value);
  d->PrinterTemplate.pPrintProcessor = p.Keep(processor.value ? *processor.value : "WinPrint");
  if (monitor.value) di.pMonitorName = p.Keep(*monitor.value);

  // Language monitor: "name" and "dll" as two fields, or one field "name,dll".
  if (di.pMonitorName && *di.pMonitorName) {
    std::string name, dll;
    INFCONTEXT ctx;
    // The line is looked up again in the section where find met it, now for its second field.
    // "Mon,mon.dll" read as two fields gives the DLL the folder prefix, while the same text quoted
    // as one field is split at its last comma and the DLL is reduced to its bare file name.
    SetupFindFirstLineA(inf, monitor.section.c_str(), "LanguageMonitor", &ctx);
    std::string raw = di.pMonitorName;
    if (auto f2 = Field(&ctx, 2)) {
      name = raw;
      dll = PathRule(d, *f2);
    } else if (size_t comma = raw.rfind(','); comma != std::string::npos) {
      name = raw.substr(0, comma);
      dll = BareName(raw.substr(comma + 1));
    } else {
      // The name stays empty here, so pMonitorName becomes "" and AddPrinterDriver adds no
      // monitor.
      LTlog(1, "getDriverData() invalid language monitor entry in inf [%s]", raw.c_str());
    }
    di.pMonitorName = p.Keep(name);
    d->MonitorInfo = MONITOR_INFO_2A{di.pMonitorName, di.pEnvironment, p.Keep(dll)};
  }

  // Print processor: its DLL from field 2 or after the last comma.
  LTlog(0, "printProcessor[%s]", d->PrinterTemplate.pPrintProcessor ? d->PrinterTemplate.pPrintProcessor : "");
  {
    INFCONTEXT ctx;
    std::string raw = d->PrinterTemplate.pPrintProcessor ? d->PrinterTemplate.pPrintProcessor : "";
    // The default "WinPrint" comes from no INF line, so no second field is sought. It has no comma
    // either, and PrintProcessorDll stays null.
    bool line = processor.value && SetupFindFirstLineA(inf, processor.section.c_str(), "PrintProcessor", &ctx);
    if (auto f2 = line ? Field(&ctx, 2) : std::nullopt) {
      d->PrintProcessorDll = p.Keep(*f2);
    } else if (size_t comma = raw.rfind(','); comma != std::string::npos) {
      d->PrinterTemplate.pPrintProcessor = p.Keep(raw.substr(0, comma));
      d->PrintProcessorDll = p.Keep(raw.substr(comma + 1));
    } else {
      LTlog(1, "getDriverData() invalid print processor entry in inf [%s]", raw.c_str());
    }
  }

  // The copy entries that name one file or a section with lines.
  std::vector<std::string> entries;
  auto fields = CopyFields(inf, d);
  if (!fields) return 0;
  for (const auto &f : *fields)
    if ((!f.empty() && f[0] == '@') || HasLines(inf, f)) entries.push_back(f);
  // Destinations: DefaultDestDir and each section's own line.
  INFCONTEXT dctx;
  std::optional<std::string> default_text;
  // The default destination is kept in two forms: the number serves the colour profile test, the
  // text the driver directory test.
  INT default_dir = 66000;
  if (SetupFindFirstLineA(inf, "DestinationDirs", "DefaultDestDir", &dctx)) {
    default_text = Field(&dctx, 1);
    INT v;
    if (SetupGetIntField(&dctx, 1, &v)) default_dir = v;
  }
  // 66000 counts as the driver directory for every column, while 11 and 12 count only for columns
  // 0 and 1.
  auto driver_dir_text = [&](const std::string &t) {
    return t == "66000" || (d->DrvInstOSType <= 1 && (t == "11" || t == "12"));
  };
  const bool default_to_driver_dir = default_text && driver_dir_text(*default_text);
  std::vector<std::string> profiles, dependents;
  for (const auto &e : entries) {
    const bool one_file = e[0] == '@';
    INFCONTEXT own;
    // A single-file entry has no section name to look up, so it goes by the default destination.
    const bool has_own = !one_file && SetupFindFirstLineA(inf, "DestinationDirs", e.c_str(), &own);
    INT own_dir = 0;
    const bool own_number = has_own && SetupGetIntField(&own, 1, &own_dir);
    // Colour profiles.
    if (one_file && (default_dir == 66003 || default_dir == 23)) profiles.push_back(e.substr(1));
    if (!one_file && own_number && (own_dir == 66003 || own_dir == 23)) {
      LONG n = SetupGetLineCountA(inf, e.c_str());
      for (LONG i = 0; i < n; ++i) {
        INFCONTEXT l;
        if (!SetupGetLineByIndexA(inf, e.c_str(), static_cast<DWORD>(i), &l)) continue;
        if (auto f = Field(&l, 0)) profiles.push_back(*f);
      }
    }
    // Dependent files: what goes to the driver directory.
    bool to_driver_dir = false;
    // A section's own destination takes precedence over the default, even when it leads away from
    // the driver directory.
    if (!has_own) {
      to_driver_dir = default_to_driver_dir;
    } else if (auto t = Field(&own, 1)) {
      to_driver_dir = driver_dir_text(*t);
    }
    if (!to_driver_dir) continue;
    if (one_file) {
      dependents.push_back(BareName(e.substr(1)));
      continue;
    }
    LONG n = SetupGetLineCountA(inf, e.c_str());
    if (n < 0) return 0;
    for (LONG i = 0; i < n; ++i) {
      INFCONTEXT l;
      if (!SetupGetLineByIndexA(inf, e.c_str(), static_cast<DWORD>(i), &l)) continue;
      if (auto f = Field(&l, 1)) dependents.push_back(PathRule(d, *f));
    }
  }
  // Lists left by an earlier call on the same record are released before they are replaced.
  std::free(d->ColorProfiles);
  d->ColorProfiles = MultiOf(profiles);
  std::free(di.pDependentFiles);
  di.pDependentFiles = MultiOf(dependents);
  di.ftDriverDate = d->DriverDate;
  di.dwlDriverVersion = d->DriverVersion;
  // These pointers are borrowed from the record's pool, so DriverInfo6 is valid only as long as
  // the record lives.
  di.pszMfgName = d->MfgSection;
  di.pszOEMUrl = d->OemUrl;
  di.pszHardwareID = d->HardwareId;
  di.pszProvider = d->Provider;
  return d->ColorProfiles && di.pDependentFiles && !p.pool_full ? 1 : 0;
}

// Adds the language monitor if asked, then registers the driver in the way that suits the running
// column: AddPrinterDriverA below 3, installation from the driver store for 6 and 9,
// AddPrinterDriverExA for the rest. getDriverData must have filled the record, and columns 6 and 9
// also need InstalledInfPath from the upload.
int AddPrinterDriver(DriverData *d, BOOL add_monitor, DWORD) {
  DRIVER_INFO_6A &di = d->DriverInfo6;
  LTlog(0, "--- AddPrinterDriver(drv=%s, os=%d)", di.pName ? di.pName : "", static_cast<int>(d->DrvInstOSType));
  if (add_monitor && di.pMonitorName && *di.pMonitorName) {
    LTlog(0, "--- AddMonitor(name[%s], dll[%s])", d->MonitorInfo.pName, d->MonitorInfo.pDLLName);
    if (!AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&d->MonitorInfo))) {
      // No monitor error ends the installation. One that is already there is logged as
      // information, others as errors, and the driver call below decides the result.
      DWORD e = GetLastError();
      LTsetLastError(e);
      LTlog(e == ERROR_PRINT_MONITOR_ALREADY_INSTALLED || e == ERROR_ALREADY_EXISTS ? 0 : 2,
            e == ERROR_PRINT_MONITOR_ALREADY_INSTALLED || e == ERROR_ALREADY_EXISTS
                ? "--- AddMonitor use exisiting monitor(%d)"
                : "--- AddMonitor fail[%d]",
            static_cast<int>(e));
    }
  }
  LTreportProgress(85);
  bool ok = false;
  const LONG column = d->PrtInstOSType;
  const char *env = LTdriverColumnInfo(d->DrvInstOSType).Environment;
  if (column < 3) {
    // Level 3 can read this structure because DRIVER_INFO_6 begins with the members of
    // DRIVER_INFO_3 in the same order.
    ok = AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&di)) != FALSE;
    LTsetLastError(ok ? 0 : GetLastError());
  } else if (column == 6 || column == 9) {
    using Install = HRESULT(WINAPI *)(LPCSTR, LPCSTR, LPCSTR, LPCSTR, DWORD);
    Library spooler(u"winspool.drv");
    auto install = BindEntry<Install>(spooler.module, "InstallPrinterDriverFromPackageA");
    // A missing entry is turned into E_NOTIMPL, so it takes the same failure path as a refused
    // installation.
    HRESULT hr = install ? install(nullptr, d->InstalledInfPath, di.pName, env, IPDFP_COPY_ALL_FILES) : E_NOTIMPL;
    ok = hr == S_OK;
    if (!ok) LTsetLastError(static_cast<DWORD>(hr));
  } else {
    using AddEx = BOOL(WINAPI *)(LPSTR, DWORD, LPBYTE, DWORD);
    Library spooler(u"winspool.drv");
    auto add = BindEntry<AddEx>(spooler.module, "AddPrinterDriverExA");
    // APD_COPY_FROM_DIRECTORY makes the spooler use the paths in the structure instead of
    // expecting the files directly in the driver directory. It is therefore set from column 4 on,
    // where the files lie in a sub-folder.
    DWORD flags = column == 3 ? APD_COPY_ALL_FILES : APD_COPY_ALL_FILES | APD_COPY_FROM_DIRECTORY;
    ok = add && add(nullptr, 6, reinterpret_cast<LPBYTE>(&di), flags);
    LTsetLastError(ok ? 0 : (add ? GetLastError() : ERROR_PROC_NOT_FOUND));
    LTlog(0, "--- called AddPrinterDriverEx() for AddPrinterDriver() [%s]", d->CopyFolder ? d->CopyFolder : "");
  }
  LTreportProgress(95);
  if (!ok) {
    LTlog(2, "--- AddPrinterDriver() fail[%d]", static_cast<int>(LTgetLastError()));
    return 0;
  }
  LTlog(0, "--- AddPrinterDriver() success");
  return 1;
}

// Parses without copying, uploading or registering anything. The record passes to the caller, who
// frees it with LTfreeDriverData, only on success and with a result place. With a null result the
// call just tells whether the INF can be parsed.
int GetDriverData(LPCSTR inf_path, LPCSTR model_filter, LONG drv_os, LONG port_type, DriverData **result) {
  HINF inf = INVALID_HANDLE_VALUE;
  DriverData *d = StartParse(inf_path, drv_os, port_type, result, inf, nullptr);
  if (!d) return 0;
  Parse p{d, inf};
  const bool ok = ParseModel(p, model_filter, drv_os == d->PrtInstOSType, false, nullptr) && getDriverData(inf, d);
  SetupCloseInfFile(inf);
  if (!ok || !result) {
    LTfreeDriverData(d);
    return ok ? 1 : 0;
  }
  *result = d;
  return 1;
}

int InstallPrinterDriverFromInf(LPCSTR source_folder, LPCSTR inf_path, LPCSTR model_filter, LONG drv_os, LONG port_type,
                                DWORD *reboot_flags, DriverData **result, DWORD option) {
  HINF inf = INVALID_HANDLE_VALUE;
  int inst_type = kInstTypePrinter;
  DriverData *d = StartParse(inf_path, drv_os, port_type, result, inf, &inst_type);
  if (!d) return 0;
  // Decides three things: whether the folder is named after the hardware id, which copy function
  // runs, and whether the language monitor is added.
  const bool same_os = drv_os == d->PrtInstOSType;
  Parse p{d, inf};
  // From here on a failure only clears ok and skips the later steps instead of returning, so the
  // cleanup at the end runs in every case.
  bool ok = ParseModel(p, model_filter, same_os, true, source_folder);
  if (ok) LTreportProgress(5);
  if (ok && (d->PrtInstOSType == 6 || d->PrtInstOSType == 9)) {
    ok = UploadToDriverStore(d, inf_path, p);
  } else if (ok) {
    ok = CopyByInf(p, inst_type, source_folder, inf_path, reboot_flags, same_os);
  }
  if (ok) {
    LTlog(0, "InstallPrinterDriverFromInf() succeeded LTcopyFilesByInfFile()");
    LTlog(0, "InstallPrinterDriverFromInf() call getDriverData()");
    ok = getDriverData(inf, d) == 1;
    if (ok) LTlog(0, "InstallPrinterDriverFromInf() succeeded to getDriverData()");
  }
  if (ok) ok = AddPrinterDriver(d, same_os, option) == 1;
  // On these columns InstalledInfPath is set only by a successful upload, so null means there is
  // nothing to take back. On other columns it names the OEM copy, which stays.
  if (!ok && d->InstalledInfPath && (d->PrtInstOSType == 6 || d->PrtInstOSType == 9)) {
    // The upload is taken back (the store keeps a package some installed driver uses).
    using Delete = HRESULT(WINAPI *)(LPCSTR, LPCSTR, LPCSTR);
    Library spooler(u"winspool.drv");
    if (auto del = BindEntry<Delete>(spooler.module, "DeletePrinterDriverPackageA"))
      del(nullptr, d->InstalledInfPath, LTdriverColumnInfo(drv_os).Environment);
  }
  // The sub-folder stays only beside a driver installed from it under its hardware id's name.
  if (d->PrtInstOSType >= 4 && !(ok && same_os && d->HardwareId && *d->HardwareId) && d->SubFolderName &&
      *d->SubFolderName && d->CopyFolder && *d->CopyFolder)
    removeFolderTree(d->CopyFolder);
  if (ok) LTlog(0, "InstallPrinterDriverFromInf() succeeded");
  // The record holds its own copies of the strings, so it stays usable after the INF is closed.
  SetupCloseInfFile(inf);
  if (!ok || !result) {
    LTfreeDriverData(d);
    return ok ? 1 : 0;
  }
  *result = d;
  return 1;
}
