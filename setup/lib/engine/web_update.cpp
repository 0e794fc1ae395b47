/*
 * Looks for newer drivers on a server and brings them into the latest-driver folder.
 * GetNewestDriverInfo fetches the description file and tells whether its date is later than the
 * one in hand. DownloadNewestDriver runs three steps in order: CheckNewerComponent compares the
 * two component sets and lists packages by URL, CopyWorkDirectory prepares the folder from the
 * media, and UpdateComponent downloads, verifies and unpacks the packages. A package must also be
 * newer, by its own descriptions, than the baselines recorded while the list was built. A
 * WUPSession carries the connection, progress callback and error text through one transfer.
 */
#include "engine/web_update.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine/ansi_text.h"
#include "engine/drv_mang.h"
#include "engine/file_utils.h"
#include "engine/os_type.h"
#include "engine/printer_entry.h"
#include "engine/settings_transfer.h"
#include "engine/setup_mang.h"
#include "engine/unf_mang.h"
#include "setupapi.h"
#include "setuplib/lt_unf.h"
#include "wintrust.h"

namespace {

bool StartsWith(const std::u16string &text, const char16_t *prefix) {
  return text.compare(0, std::char_traits<char16_t>::length(prefix), prefix) == 0;
}

std::u16string WithSlash(std::u16string folder) {
  if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
  return folder;
}

// The local file a transfer writes: created (an old one truncated), shared with everyone.
HANDLE CreateLocal(const std::u16string &path) {
  return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HINTERNET OpenUrl(WUPSession &session, LPCWSTR url) {
  if (!session.session) return nullptr;
  // Reloading without caching makes the request go to the server, so an old description file or
  // package is not served from the local cache.
  return InternetOpenUrlW(session.session, url, nullptr, 0,
                          INTERNET_FLAG_TRANSFER_BINARY | INTERNET_FLAG_RELOAD | INTERNET_FLAG_DONT_CACHE,
                          reinterpret_cast<DWORD_PTR>(&session));
}

// The scheme decides the client; another scheme fetches nothing.
int Fetch(WUPSession &session, const std::u16string &url, HANDLE file) {
  if (StartsWith(url, u"http://")) return downloadHttp(session, url.c_str(), file);
  if (StartsWith(url, u"ftp://")) return downloadFtp(session, url.c_str(), file);
  return 0;
}

// True when the second pair is later: the first number decides and the second breaks a tie, so
// {5,9} against {6,0} is true and equal pairs are false.
bool Newer(const DWORD given[2], const DWORD fetched[2]) {
  return given[0] < fetched[0] || (given[0] == fetched[0] && given[1] < fetched[1]);
}

// The manifests' word, the date first and then the version; another driver code alone does not count (the
// file came over plain HTTP or FTP, and could otherwise bring back an older signed package).
bool ManifestNewer(const DRVINI_COMP_INF &u, const DRVINI_COMP_INF &m) {
  // Newer takes the older side first, so this asks whether u is later than m. The next test
  // settles the opposite case, and only equal dates reach the version comparison.
  if (Newer(m.date, u.date)) return true;
  if (Newer(u.date, m.date)) return false;
  return CompareDriverVersion(0, AnsiText(m.version, 100), 0, AnsiText(u.version, 100)) < 0;
}

bool StartsWithIgnoringCase(const std::u16string &text, const std::u16string &prefix) {
  return text.size() >= prefix.size() &&
         CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, text.c_str(), static_cast<int>(prefix.size()),
                        prefix.c_str(), static_cast<int>(prefix.size())) == CSTR_EQUAL;
}

// What the package for u must bring: u's description file, newer than the media's copy of that driver and
// than the one installed for the group's system.
PackageDriver Expected(size_t group, const DRVINI_COMP_INF &u, const DRVINI_COMP_INF *m, const std::u16string &latest) {
  PackageDriver d;
  d.driver_name = AnsiText(u.driver_name, 260);
  d.os_type = kOtherOsGroups[group];
  const std::u16string base = WithSlash(latest);
  // The path is kept relative to the latest folder so that PackageIsNewer can look it up in the
  // unpack folder: with latest "C:\t\new", "C:\t\new\x\a.inf" becomes "x\a.inf".
  if (!latest.empty() && StartsWithIgnoringCase(u.uninst_info, base)) d.description = u.uninst_info.substr(base.size());
  // Keeps the higher of the records offered. With equal dates, 1.2 on the media and 1.5 installed
  // leave 1.5 as the version the package must beat.
  auto consider = [&d](const UnfRecord &r) {
    if (d.has_baseline && CompareDriverVersion(r.DateNumber, r.VersionText, d.date, d.version) <= 0) return;
    d.has_baseline = true;
    d.date = r.DateNumber;
    d.version = r.VersionText;
  };
  UnfRecord record{};
  if (m && LTloadUnf(AnsiText(m->driver_name, 260).c_str(), AnsiText(m->uninst_info).c_str(), &record, d.os_type))
    consider(record);
  int no_file = 1;
  if (LTenumUnfs(d.driver_name.c_str(), &record, d.os_type, &no_file) && !no_file) consider(record);
  return d;
}

// Whether the unpacked package brings every driver listed under its URL, each newer by its own description.
bool PackageIsNewer(const UpdateListEntry &entry, const std::u16string &unpacked) {
  // With no drivers the loop below would accept the package untested.
  if (entry.drivers.empty()) return false;
  for (const PackageDriver &d : entry.drivers) {
    const std::u16string path = JoinInside(unpacked, d.description);
    UnfRecord record{};
    if (path.empty() || !LTloadUnf(d.driver_name.c_str(), AnsiText(path).c_str(), &record, d.os_type)) return false;
    // An equal date and version is refused as well; without a baseline a readable description is
    // enough.
    if (d.has_baseline && CompareDriverVersion(record.DateNumber, record.VersionText, d.date, d.version) <= 0)
      return false;
  }
  return true;
}

// Null for an index outside the group's list, since the downloaded set and the media set may list
// different numbers of drivers.
const DRVINI_COMP_INF *ListEntry(const ComponentSet &set, size_t group, int index) {
  const auto &list = set.other_os_drivers[group];
  return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)].get() : nullptr;
}

// The group of a system's own list: 98 up to 98 SE, Me for the rest of the 9x family, else by its code.
int GroupOfRunningSystem(DWORD t) {
  if (t <= kOsWin98A) return 0;
  if (t < 0x100) return 1;
  for (size_t g = 0; g < kOtherOsGroups.size(); ++g)
    if (kOtherOsGroups[g] == t) return static_cast<int>(g);
  return -1;
}

// Used slots lie at the front and a null url marks the first free one. -1 means that the list is
// full or already holds the URL.
int FindUpdateListSlot(const UpdateListEntry *list, int size, const std::u16string &url) {
  for (int i = 0; i < size; ++i) {
    if (!list[i].url) return i;
    if (url == list[i].url) return -1;
  }
  return -1;
}

// calloc's zero fill supplies the terminator, and FreeUpdateList releases the copy with the
// matching free. Null when memory runs out.
WCHAR *Copy(const std::u16string &text) {
  auto *out = static_cast<WCHAR *>(std::calloc(text.size() + 1, sizeof(WCHAR)));
  if (out) std::memcpy(out, text.c_str(), text.size() * sizeof(WCHAR));
  return out;
}

void ShowUpdateMessage(const char16_t *text, UINT icon = 0) { ShowMessageBoxText(text, MB_OK | icon); }

bool PathInside(const std::u16string &path, const std::u16string &folder) {
  if (path.empty()) return true;
  const std::u16string base = WithSlash(folder);
  if (path.size() < base.size() || CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, path.c_str(),
                                                  static_cast<int>(base.size()), base.c_str(),
                                                  static_cast<int>(base.size())) != CSTR_EQUAL)
    return false;
  // A list of INF names (';') is checked name by name.
  std::u16string rest = path.substr(base.size());
  // Only the first name carries the folder: "C:\n\a.inf;b.inf" below "C:\n" is checked as "a.inf"
  // and then "b.inf". Empty parts are passed over.
  size_t pos = 0;
  for (;;) {
    size_t end = rest.find(u';', pos);
    std::u16string part = rest.substr(pos, end == std::u16string::npos ? std::u16string::npos : end - pos);
    while (!part.empty() && part.back() == u'\\') part.pop_back();
    if (!part.empty() && !IsSafeSubPath(part)) return false;
    if (end == std::u16string::npos) return true;
    pos = end + 1;
  }
}

// Cabinet callback of UnpackPackage; context is the target folder, and the type behind param1
// depends on the notification.
UINT CALLBACK UnpackFile(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR) {
  auto *folder = static_cast<const std::u16string *>(context);
  switch (notification) {
    case SPFILENOTIFY_FILEINCABINET: {
      auto *info = reinterpret_cast<FILE_IN_CABINET_INFO_W *>(param1);
      const std::u16string target = JoinInside(*folder, info->NameInCabinet);
      // FullTargetName holds MAX_PATH characters including the terminator, so 259 is the longest
      // path accepted. A name that cannot be joined stops the whole unpacking, not just this file.
      if (target.empty() || target.size() >= MAX_PATH) {
        info->Win32Error = ERROR_INVALID_NAME;
        return FILEOP_ABORT;
      }
      std::memcpy(info->FullTargetName, target.c_str(), (target.size() + 1) * sizeof(WCHAR));
      return FILEOP_DOIT;
    }
    case SPFILENOTIFY_FILEEXTRACTED:
      return reinterpret_cast<FILEPATHS_W *>(param1)->Win32Error;
    default:
      return NO_ERROR;
  }
}

}  // namespace

WUPSession::WUPSession() { session = InternetOpenW(nullptr, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0); }

WUPSession::~WUPSession() {
  if (session) InternetCloseHandle(session);
}

// count is the allocated size, not the number of entries filled; unused slots hold null pointers,
// which free accepts.
void FreeUpdateList(UpdateListEntry *list, int count) {
  if (!list) return;
  for (int i = 0; i < count; ++i) {
    std::free(list[i].url);
    std::free(list[i].sub_path);
  }
  delete[] list;
}

// Copies the open transfer to the file in blocks and returns 1 once it ends. Only a failed read
// sets error_text; a short write, as on a full disk, returns 0 without one, and UpdateComponent
// then shows no message.
int downloadBig(WUPSession &session, HINTERNET source, HANDLE file) {
  BYTE block[4096];
  DWORD total = 0;
  for (;;) {
    DWORD got = 0;
    if (!InternetReadFile(source, block, sizeof block, &got)) {
      // The transfer broke off: what the class library raised as an exception, with the system's error.
      WCHAR text[96];
      wsprintfW(text, u"The download broke off (error %lu).", static_cast<unsigned long>(GetLastError()));
      session.error_text = text;
      return 0;
    }
    if (got == 0) break;
    DWORD written = 0;
    if (!WriteFile(file, block, got, &written, nullptr) || written != got) return 0;
    total += got;
    // With 16384 bytes expected, a first full block of 4096 reports 25.
    if (session.expected && session.progress)
      session.progress(session.context, static_cast<unsigned>(total * 100.0 / session.expected));
    if (session.expected && total >= session.expected) break;
  }
  return 1;
}

int downloadHttp(WUPSession &session, LPCWSTR url, HANDLE file) {
  HINTERNET source = OpenUrl(session, url);
  if (!source) return 0;
  // The length is asked for only when a progress callback is set and no size is known yet; if the
  // query fails, expected stays 0 and no percentage is reported.
  if (session.expected == 0 && session.progress) {
    WCHAR length[32] = {};
    DWORD size = sizeof length;
    if (HttpQueryInfoW(source, HTTP_QUERY_CONTENT_LENGTH, length, &size, nullptr)) {
      DWORD value = 0;
      for (const WCHAR *p = length; *p >= u'0' && *p <= u'9'; ++p) value = value * 10 + static_cast<DWORD>(*p - u'0');
      session.expected = value;
    }
  }
  WCHAR status[32] = {};
  DWORD size = sizeof status;
  int result = 0;
  // Any 2xx status counts. The body of an error page would otherwise be stored as if it were the
  // wanted file.
  if (HttpQueryInfoW(source, HTTP_QUERY_STATUS_CODE, status, &size, nullptr) && status[0] == u'2')
    result = downloadBig(session, source, file);
  InternetCloseHandle(source);
  return result;
}

int downloadFtp(WUPSession &session, LPCWSTR url, HANDLE file) {
  HINTERNET source = OpenUrl(session, url);
  if (!source) return 0;
  const int result = downloadBig(session, source, file);
  InternetCloseHandle(source);
  return result;
}

void PrepareUpdateTempDir(SetupMang &setup) {
  for (const std::u16string &dir : {setup.latest_driver_dir, setup.latest_tool_dir})
    if (!dir.empty()) DeleteDirTree(dir.c_str(), FALSE);
}

bool ComponentPathsInside(const ComponentSet &set, const std::u16string &folder) {
  auto inside = [&](const DRVINI_COMP_INF &c) {
    return PathInside(c.inf_path, folder) && PathInside(c.source_dir, folder) && PathInside(c.uninst_info, folder);
  };
  for (int i = 0; i < set.component_count; ++i) {
    const DRVINI_COMPBASE *base = set.components[static_cast<size_t>(i)].get();
    if (base && base->kind == 0 && !inside(static_cast<const DRVINI_COMP_INF &>(*base))) return false;
  }
  for (const auto &list : set.other_os_drivers)
    for (const auto &c : list)
      if (c && !inside(*c)) return false;
  return true;
}

// Returns 1 only if the fetched file's date is later than the set's. *not_obtained drops to 0 only
// after the file was fetched, parsed and found to name paths inside the folder. So a result of 0
// with *not_obtained 0 means there is nothing newer, while 0 with *not_obtained 1 means that this
// could not be learned.
int GetNewestDriverInfo(const ComponentSet *set, LPCWSTR folder, int *not_obtained, int driver) {
  if (!set || !folder || !*folder || !not_obtained) return 0;
  *not_obtained = 1;
  if (set->url.empty()) return 0;
  const std::u16string dir = WithSlash(folder);
  const std::u16string local = dir + (driver ? u"Driver.ini" : u"Tool.ini");
  HANDLE file = CreateLocal(local);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteDirTree(folder, FALSE);
    return 0;
  }
  int fetched = 0;
  {
    WUPSession session;
    fetched = Fetch(session, set->url, file);
  }
  CloseHandle(file);
  if (!fetched) return 0;
  ComponentSet fresh;
  const LANGID lang = LOWORD(set->driver_codes[static_cast<size_t>(set->selected_code_index)]);
  if (!(driver ? LoadDriverIniSet(fresh, local.c_str(), lang) : LoadToolIniSet(fresh, local.c_str(), lang))) return 0;
  // The downloaded file names its files below the folder it was fetched into, never elsewhere.
  if (!ComponentPathsInside(fresh, dir)) return 0;
  *not_obtained = 0;
  return Newer(set->date, fresh.date) ? 1 : 0;
}

// Lists the packages worth fetching, one entry per URL, and returns their number or -1. The caller
// owns *list_out, which is set before the first failing return, so it has to be freed after -1
// too. Without slots, the selected components are compared for all system groups; with slots, just
// for the systems marked there.
int CheckNewerComponent(UpdateListEntry **list_out, SetupMang &, DrvMang &manager, UnfMang *slots) {
  ComponentSet &media = *manager.GetMediaComponentSet();
  ComponentSet &upd = manager.GetCurrentComponentSet();
  const DWORD code = upd.driver_codes[static_cast<size_t>(upd.selected_code_index)];
  const int n = upd.component_count;
  // DownloadNewestDriver works out the same size for FreeUpdateList; change both together.
  const int size = 10 * n + 1;
  auto *list = new UpdateListEntry[static_cast<size_t>(size)];
  *list_out = list;
  if (!ReadOtherOsDrivers(upd, code, manager.tool_update ? 1 : 0) ||
      !ReadOtherOsDrivers(media, code, manager.tool_update ? 1 : 0))
    return -1;
  if (&upd != &media && !ComponentPathsInside(upd, TheSetupMang().GetLatestDriverDir())) return -1;
  const DWORD t = GetOsType();
  int filled = 0;
  const std::u16string latest = TheSetupMang().GetLatestDriverDir();
  auto compare = [&](size_t group, int i) {
    const DRVINI_COMP_INF *u = ListEntry(upd, group, i), *m = ListEntry(media, group, i);
    if (!u) return;
    // A driver the media do not have counts as newer; without a URL there is nothing to fetch.
    const bool newer = !m || ManifestNewer(*u, *m);
    if (!newer || u->url.empty()) return;
    UpdateListEntry *entry = nullptr;
    // Components sharing a URL share one entry, so the package is downloaded once but has to
    // satisfy each driver added to it.
    for (int k = 0; k < size && list[k].url && !entry; ++k)
      if (u->url == list[k].url) entry = &list[k];
    if (!entry) {
      const int at = FindUpdateListSlot(list, size, u->url);
      if (at < 0) return;
      entry = &list[at];
      entry->url = Copy(u->url);
      entry->sub_path = Copy(GetToolRelativeDir(u->inf_path.c_str(), TRUE));  // a driver's: empty
      ++filled;
    }
    entry->drivers.push_back(Expected(group, *u, m, latest));
  };
  for (int i = 0; i < n; ++i) {
    if (!slots) {
      if (!IsComponentSelected(upd, i)) continue;
      for (size_t g = 0; g < kOtherOsGroups.size(); ++g) compare(g, i);
      continue;
    }
    const UnfMang &slot = slots[i];
    if (t & kOsFamilyNt) {
      // On an NT system, drivers for other systems may be marked too. group is the position of
      // that system's list in other_os_drivers, and allowed says whether the running system is
      // considered for it at all.
      struct Extra {
        DWORD os;
        size_t group;
        bool allowed;
      } extras[] = {{kOsWin98A, 0, true}, {kOsNt4, 2, (t & 0x80f800) != 0}, {kOsWin2000, 3, (t & kOsFamilyX64) != 0}};
      for (const Extra &e : extras)
        if (e.allowed && IsOsGroupRemoveSelected(slot, e.os) && FindUnfInfoByCode(slot, e.os)) compare(e.group, i);
    }
    const int own = GroupOfRunningSystem(t);
    if (IsUnfLoaded(slot) && IsRemoveSelected(slot) && own >= 0) compare(static_cast<size_t>(own), i);
  }
  return filled;
}

// Copies the media folder of one component into the latest-driver folder, once per source folder.
// 1 also means that there was nothing to copy; 0 means that the path could not be mapped or the
// copy failed.
int CopyComponentFiles(SetupMang &setup, DrvMang &, const ComponentSet &set, const DRVINI_COMP_INF *u,
                       const DRVINI_COMP_INF *m, int index, std::vector<std::u16string> &copied) {
  if (!u || !m || !u->valid || !m->valid || !IsComponentSelected(set, index)) return 1;
  const std::u16string &source = m->source_dir;
  for (const auto &done : copied)
    if (done == source) return 1;
  const std::u16string program = SetupMang::GetProgramDir();
  size_t at = program.empty() ? std::u16string::npos : source.find(program);
  // The program folder has to occur exactly once in the path, otherwise it is unclear what to cut
  // out.
  if (at == std::u16string::npos || source.find(program, at + 1) != std::u16string::npos) return 0;
  std::u16string rest = source.substr(0, at) + source.substr(at + program.size());
  const size_t slash = rest.size() > 1 ? rest.find(u'\\', 1) : std::u16string::npos;
  if (slash == std::u16string::npos || slash == 0) return 0;
  // The first folder below the program folder gives way to the latest-driver folder: program
  // "C:\pkg" and source "C:\pkg\Driver\x" leave rest as "\Driver\x", slash is 7, and "\x" is what
  // gets appended.
  const std::u16string target = setup.GetLatestDriverDir() + rest.substr(slash);
  if (!CpyFilesInDir(source.c_str(), target.c_str(), TRUE) || !RemoveReadonlyAttrInDir(target.c_str())) return 0;
  copied.push_back(source);
  return 1;
}

int CopyWorkDirectory(SetupMang &setup, DrvMang &manager, UnfMang *slots) {
  CpyDirsOnly(setup.GetDriverDir(), setup.GetLatestDriverDir().c_str());
  if (!manager.downloaded_current) return 1;
  const ComponentSet &media = *manager.GetMediaComponentSet();
  const ComponentSet &upd = manager.GetCurrentComponentSet();
  std::vector<std::u16string> copied;
  if (!slots) {
    for (int i = 0; i < upd.component_count; ++i)
      for (size_t g = 0; g < kOtherOsGroups.size(); ++g)
        if (!CopyComponentFiles(setup, manager, upd, ListEntry(upd, g, i), ListEntry(media, g, i), i, copied)) return 0;
    return 1;
  }
  const DWORD column = OsTypeToColumn(GetOsType());
  for (int j = 0; j < upd.component_count; ++j) {
    const UnfMang &slot = slots[j];
    if (GetMediaUnf(slot).DriverCode != 0 && column < kOtherOsGroups.size())
      CopyComponentFiles(setup, manager, upd, ListEntry(upd, column, j), ListEntry(media, column, j), j, copied);
    const UnfRecord *others = GetOtherPlatformUnfs(slot);
    for (int k = 0; others && k < kOtherMediaRecords && others[k].OSType; ++k) {
      if (others[k].DriverCode == 0) continue;
      const DWORD group = OsTypeToColumn(static_cast<DWORD>(others[k].OSType));
      if (group < kOtherOsGroups.size())
        CopyComponentFiles(setup, manager, upd, ListEntry(upd, group, j), ListEntry(media, group, j), j, copied);
    }
  }
  return 1;
}

std::u16string MakeDownloadName(LPCWSTR folder) {
  WCHAR text[MAX_PATH + 16] = {};
  wsprintfW(text, u"%s-%08x", folder ? folder : u"", GetTickCount());
  DWORD v = 0;
  const auto *bytes = reinterpret_cast<const BYTE *>(text);
  // Each byte is added after turning v left by 8 bits. For the text "ab" the bytes 61 00 62 00
  // give 61, 6100, 610062 and 61006200 in hex. The tick count in the text brings the time into the
  // name.
  for (size_t i = 0; i < std::char_traits<char16_t>::length(text) * 2; ++i) v = ((v << 8) | (v >> 24)) + bytes[i];
  WCHAR out[16];
  wsprintfW(out, u"%08x", v);
  return out;
}

int VerifyPackageSignature(LPCWSTR package) {
  // The media name their publisher; the machine must trust the authority that certified it.
  const std::u16string certificate = JoinInside(TheSetupMang().GetDriverDir(), u"Publisher.cer");
  if (!certificate.empty()) {
    HANDLE f = CreateFileW(certificate.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      std::vector<BYTE> der(65536);
      DWORD got = 0;
      if (ReadFile(f, der.data(), static_cast<DWORD>(der.size()), &got, nullptr) && got)
        CertAddEncodedCertificateToSystemStoreW(u"TrustedPublisher", der.data(), got);
      CloseHandle(f);
    }
  }
  WINTRUST_FILE_INFO file{sizeof(WINTRUST_FILE_INFO), package, nullptr, nullptr};
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG verdict = WinVerifyTrust(nullptr, &action, &data);
  // The verify call leaves state data behind that a second call has to release; the verdict is
  // kept from the first.
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(nullptr, &action, &data);
  return verdict == 0 ? 1 : 0;
}

int UnpackPackage(LPCWSTR package, LPCWSTR folder) {
  const std::u16string target = folder ? folder : u"";
  if (target.empty()) return -1;
  return SetupIterateCabinetW(package, 0, UnpackFile, const_cast<std::u16string *>(&target)) ? 0 : -1;
}

// Negative, zero or positive like strcmp. A later date wins whatever the versions are;
// ManifestNewer passes 0 for both dates to compare versions alone.
int CompareDriverVersion(LONG date_a, const std::string &version_a, LONG date_b, const std::string &version_b) {
  if (date_a != date_b) return date_a < date_b ? -1 : 1;
  // Number by number between the dots; a part counts up to its first non-digit, one without digits as 0.
  auto numbers = [](const std::string &text) {
    std::vector<unsigned long> out;
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t dot = text.find('.', pos);
      const std::string part = text.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
      out.push_back(std::strtoul(part.c_str(), nullptr, 10));
      if (dot == std::string::npos) break;
      pos = dot + 1;
    }
    return out;
  };
  const std::vector<unsigned long> a = numbers(version_a), b = numbers(version_b);
  // The shorter version is padded with zeros, so "1.2" equals "1.2.0", and parts compare as
  // numbers, so "1.10" is above "1.9".
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const unsigned long x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Works through the list up to its first empty entry and stops at the first package that cannot be
// fetched, verified or unpacked. Packages copied before that stay, and *taken counts them. A
// package that is not newer is dropped without making the result 0.
int UpdateComponent(UpdateListEntry *list, int count, SetupMang &setup, DrvMang &, DownloadProgressFn progress,
                    void *context, int *error_shown, int *taken) {
  if (taken) *taken = 0;
  if (!list) return 0;
  if (error_shown) *error_shown = 0;
  int created = 0;
  const std::u16string scratch = CreateWorkDir(u"", &created);
  // The packages unpack into a folder of their own, never into the temporary folder itself.
  if (scratch.empty() || !created) {
    ShowUpdateMessage(u"Can't Update");
    return 0;
  }
  int result = 1;
  for (int i = 0; i < count && list[i].url; ++i) {
    WUPSession session;
    session.progress = progress;
    session.context = context;
    const std::u16string package = scratch + MakeDownloadName(scratch.c_str()) + u".exe";
    HANDLE file = CreateLocal(package);
    if (file == INVALID_HANDLE_VALUE) {
      ShowUpdateMessage(u"Can't Update");
      result = 0;
      break;
    }
    const int fetched = Fetch(session, list[i].url, file);
    CloseHandle(file);
    if (!fetched && !session.error_text.empty()) {
      ShowUpdateMessage(session.error_text.substr(0, 1023).c_str(), MB_ICONEXCLAMATION);
      if (error_shown) *error_shown = 1;
    }
    // The order matters: the signature is checked before anything is unpacked.
    if (!fetched || !VerifyPackageSignature(package.c_str()) || UnpackPackage(package.c_str(), scratch.c_str()) < 0) {
      result = 0;
      break;
    }
    // The contents of the scratch folder are copied to the target below, so the package file has
    // to go first.
    DeleteFileW(package.c_str());
    // A signed package is still only an update when what it brings is newer than what it would replace: an
    // older one of the same publisher would take the driver back.
    if (PackageIsNewer(list[i], scratch)) {
      const std::u16string target = setup.GetLatestDriverDir() + u"\\" + (list[i].sub_path ? list[i].sub_path : u"");
      CpyFilesInDir(scratch.c_str(), target.c_str(), FALSE);
      if (taken) ++*taken;
    }
    // Emptied between packages, so that the next one is judged and copied by its own files alone.
    DeleteDirTree(scratch.c_str(), FALSE);
  }
  DeleteDirTree(scratch.c_str(), TRUE);
  return result;
}

int DownloadNewestDriver(SetupMang &setup, DrvMang &manager, UnfMang *slots, DownloadProgressFn progress,
                         void *context, int *error_shown, int *count) {
  UpdateListEntry *list = nullptr;
  const int listed = CheckNewerComponent(&list, setup, manager, slots);
  const int size = 10 * manager.GetCurrentComponentSet().component_count + 1;
  // Stays at -1 when the check fails and at 0 when nothing is newer; UpdateComponent replaces it
  // with the number of packages taken.
  int result, taken = listed;
  if (listed < 0) {
    ShowUpdateMessage(u"CheckNewerComponent fail.");
    result = 0;
  } else if (listed == 0) {
    result = 1;
  } else if (!CopyWorkDirectory(setup, manager, slots)) {
    ShowUpdateMessage(u"Copy Work Directory fail.");
    result = 0;
  } else {
    result = UpdateComponent(list, listed, setup, manager, progress, context, error_shown, &taken);
  }
  // Needed on all four paths, since CheckNewerComponent hands over a list even when it fails or
  // finds nothing.
  FreeUpdateList(list, size);
  if (count) *count = taken;
  return result;
}
