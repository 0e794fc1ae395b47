// Reading the setup configuration from the media, and the run's work folders.
#include "engine/setup_mang.h"

#include <cstdio>
#include <cstring>

#include "engine/ansi_text.h"
#include "engine/file_utils.h"
#include "engine/ini_keys.h"
#include "engine/os_type.h"
#include "qv/text.h"

namespace {

// Each value is the row number passed to GetSetupIniValue, so it must stay in step with the table
// behind that call. kSupportOsWinNt is the first of eight consecutive rows, 31 to 38, that
// ReadFlags reaches by adding an index.
enum SetupRow : int {
  kDate = 0, kDefaultLang = 1, kDisableWebupdate = 2, kDisableHostName = 5, kIpAddress = 6,
  kDisableSharePrinter = 7, kUseSysDesc = 8, kNeedAdmin = 9, kNeedPoweruser = 10, kFinishRename = 11,
  kFinishProperty = 13, kFinishPrintsetting = 14, kFinishTestpage = 15, kUseExistingPort = 16,
  kEnableDeletePort = 17, kSupportPrintProtocol = 18, kGetCommunity = 20, kSetCommunity = 21, kNt4LprPort = 22,
  kNeedDiskSpace = 23, kColorofStepTitle = 24, kDisableDisplayReadme = 25, kDisableRegisterReadme = 26,
  kDisableRegisterUninstall = 27, kEnableRegisterReadmeW8 = 28, kEnableRegisterUninstallW8 = 29,
  kSupportOsWinNt = 31, kSubDir = 43, kDrvDir = 44, kLangDir = 45, kReadmeDir = 46, kDriverListUrl = 47,
  kPortMon = 48, kToolDir = 49, kOemDir = 50, kInstallDir = 51, kUpdateTempDir = 52, kExcludeFiles = 53,
};

constexpr DWORD kValueChars = 1024;

// Keeps a missing key apart from an empty one. NotZero compares text, not a number: a key that is
// present but empty counts as set, and so does "00"; only a missing key or exactly "0" does not.
struct Value {
  bool found = false;
  std::u16string text;
  bool NotZero() const { return found && text != u"0"; }
};

Value Read(const std::u16string &file, int row, LPCWSTR suffix = nullptr) {
  WCHAR out[kValueChars] = {};
  Value v;
  v.found = (suffix ? GetSetupIniValueEx(file.c_str(), row, suffix, out, kValueChars, nullptr)
                    : GetSetupIniValue(file.c_str(), row, out, kValueChars, nullptr)) == 1;
  if (v.found) v.text = out;
  return v;
}

std::u16string Join(const std::u16string &folder, const std::u16string &name) { return folder + u"\\" + name; }

// Takes off one backslash at most. It turns the "media\" that Join makes from an empty name back
// into the plain folder.
std::u16string WithoutTrailingBackslash(std::u16string s) {
  if (!s.empty() && s.back() == u'\\') s.pop_back();
  return s;
}

// The comma added at the end flushes the last item, so `separators` must contain a comma or that
// item is lost. Runs of separators give no empty items. Spaces are kept unless they are listed:
// "a, b" split at "," gives "a" and " b".
std::vector<std::u16string> Items(const std::u16string &text, std::u16string_view separators) {
  std::vector<std::u16string> out;
  std::u16string item;
  for (char16_t c : text + u",") {
    if (separators.find(c) == std::u16string_view::npos) {
      item.push_back(c);
    } else if (!item.empty()) {
      out.push_back(item);
      item.clear();
    }
  }
  return out;
}

// Unknown names are ignored, so the result can be 0, which ReadFlags treats as a failed load. "usb
// raw" gives 1 | 2 = 3.
DWORD ProtocolBits(const std::u16string &text) {
  struct Name {
    const char16_t *name;
    DWORD bit;
  };
  constexpr Name kNames[] = {{u"usb", kProtoUsb}, {u"raw", kProtoRaw}, {u"lpr", kProtoLpr},
                             {u"ipp", kProtoIpp}, {u"ipps", kProtoIpps}};
  DWORD bits = 0;
  for (const auto &item : Items(text, u" \t,"))
    for (const auto &n : kNames)
      if (qv::iequals(item, n.name)) bits |= n.bit;
  return bits;
}

// Selects the variant of the Finish keys for the running system. Any system not named here takes
// the "2K" keys.
LPCWSTR FinishSuffix(DWORD os) {
  switch (os) {
    case kOsWin98: case kOsWin98A: case kOsWinMe: return u"98";
    case kOsNt4: return u"NT";
    case kOsWinXPx64: case kOsServer2003x64: case kOsVistaX64: return u"XP64";
    default: return u"2K";
  }
}

OSVERSIONINFOEXW Version() {
  OSVERSIONINFOEXW v{};
  v.dwOSVersionInfoSize = sizeof v;
  GetVersionExW(reinterpret_cast<OSVERSIONINFOW *>(&v));
  return v;
}

// 6.2 and later; a later major version counts whatever its minor number.
bool IsWin8OrLater() {
  const auto v = Version();
  // Windows 8.1 and later report 6.2 to a program whose manifest does not name them, and that
  // still passes this test.
  return v.dwMajorVersion > 6 || (v.dwMajorVersion == 6 && v.dwMinorVersion > 1);
}

// Unlike Read, this does not report whether the key was there; callers rely on the default value
// instead. The buffer starts zeroed, and the text ends at its first null character.
std::u16string ReadP2P(const std::u16string &file, LPCWSTR section, LPCWSTR key, LPCWSTR default_value) {
  std::vector<WCHAR> out(4096);
  DWORD size = 4096;
  ReadIniWithSentinel(section, key, default_value, out.data(), size, file.c_str());
  return out.data();
}

// A static inside a function is built on first use, so the location is available whatever the
// order in which other globals are built. All SetupMang objects share it.
std::u16string &ProgramDirStore() {
  static std::u16string dir;
  return dir;
}
std::u16string &ProgramFileStore() {
  static std::u16string file;
  return file;
}

}  // namespace

// Fills the shared location only while the folder is empty, so a folder given earlier through
// SetProgramLocation is kept.
SetupMang::SetupMang() {
  if (ProgramDirStore().empty()) {
    WCHAR module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    const std::u16string path = module;
    const size_t cut = path.rfind(u'\\');
    ProgramDirStore() = cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
    ProgramFileStore() = cut == std::u16string::npos ? path : path.substr(cut + 1);
  }
}

SetupMang::~SetupMang() { DeleteTempDirs(); }

// The check for an empty `work_dir` keeps an empty path from reaching the recursive delete and
// makes repeated calls harmless. Clearing the flag lets CreateTempDirs build a new set.
void SetupMang::DeleteTempDirs() {
  if (!work_dir.empty()) DeleteDirTree(work_dir.c_str(), TRUE);
  work_dir.clear();
  latest_driver_dir.clear();
  latest_tool_dir.clear();
  p2p_work_dir.clear();
  temp_dirs_created_ = false;
}

std::u16string SetupMang::GetProgramDir() { return ProgramDirStore(); }
std::u16string SetupMang::GetProgramFileName() { return ProgramFileStore(); }
void SetupMang::SetProgramLocation(const std::u16string &dir, const std::u16string &file) {
  ProgramDirStore() = dir;
  ProgramFileStore() = file;
}

SetupMang &TheSetupMang() {
  // Never deleted, so the destructor does not run for this object at exit. Its work folder goes
  // only when DeleteTempDirs is called.
  static SetupMang *the = new SetupMang;
  return *the;
}

// The order matters: the reset comes before the first key is read, the languages are chosen before
// the work folders are made, and each early return leaves the fields read so far in place.
// DefaultLang is the one key whose mere absence fails the load.
int SetupMang::LoadSetupIni(LPCWSTR path) {
  setup_ini_path = path ? std::u16string(path) : Join(GetProgramDir(), setup_ini_name);
  const size_t cut = setup_ini_path.rfind(u'\\');
  // The media folder is everything before the last backslash, so a bare file name is refused.
  if (cut == std::u16string::npos) return 0;
  const std::u16string media = setup_ini_path.substr(0, cut);
  const std::u16string &ini = setup_ini_path;
  const LANGID user_lang = GetUserDefaultLangID();
  ResetLoadedFields();

  media_date = Read(ini, kDate).text;
  sub_dir_path = WithoutTrailingBackslash(Join(media, Read(ini, kSubDir).text));
  // The fallback serves only a missing key. A key that is present but empty gives the media folder
  // with a trailing backslash.
  auto folder = [&](int row, const char16_t *fallback) {
    const Value v = Read(ini, row);
    return Join(media, v.found ? v.text : fallback);
  };
  driver_dir = folder(kDrvDir, u"Drivers");
  lang_dir = folder(kLangDir, u"Lang");
  readme_dir = folder(kReadmeDir, u"Readme");

  const Value default_lang = Read(ini, kDefaultLang);
  if (!default_lang.found) return 0;
  languages.default_lang = languages.preferred_lang = ParseLangIdHex(default_lang.text.c_str());

  if (!ReadFlags()) return 0;
  ReadFinishKeys();
  tool_dir = folder(kToolDir, u"Tool");
  port_mon_dir = folder(kPortMon, u"P2P");
  driver_list_url = Read(ini, kDriverListUrl).text;
  const Value oem = Read(ini, kOemDir);
  oem_dir_given = oem.found ? 1 : 0;
  if (oem.found) oem_dir = Join(media, oem.text);
  LoadP2PIni();
  ReadTail();

  // The licence codes have to be in place before ChooseLanguages, which picks the licence language
  // from them.
  LoadEulaList(Join(lang_dir, u"EULA\\EULA.ini").c_str());
  EnumLanguages(languages, lang_dir.c_str());
  if (!ChooseLanguages(languages, user_lang)) {
    // `current` points into `entries`, so both are cleared together.
    languages.entries.clear();
    languages.current = nullptr;
    return 0;
  }

  const Value install = Read(ini, kInstallDir);
  std::u16string trimmed = install.text;
  while (!trimmed.empty() && trimmed.front() == u'\\') trimmed.erase(0, 1);
  while (!trimmed.empty() && trimmed.back() == u'\\') trimmed.pop_back();
  // The trimmed copy only decides whether a name is left: a value of "\" takes the default, while
  // any other is stored as written.
  install_dir_name = install.found && !trimmed.empty() ? install.text : u"VQ Drivers";
  // Comes after the language choice because the failure message takes its reading direction from
  // the current language. The result is not checked, so a load can succeed without work folders;
  // `work_dir` is then empty.
  CreateTempDirs();

  const Value update_temp = Read(ini, kUpdateTempDir);
  update_temp_dir_name = update_temp.found ? update_temp.text : u"VQUpdateTemp";
  // Must be a single folder name, so a backslash fails the load. The work folders already exist by
  // now and stay until DeleteTempDirs.
  if (update_temp_dir_name.find(u'\\') != std::u16string::npos) return 0;
  const Value excluded = Read(ini, kExcludeFiles);
  if (excluded.text.find(u'\\') != std::u16string::npos) return 0;
  // Split at commas only, so names may contain spaces, and a space after a comma becomes part of
  // the name.
  for (const auto &name : Items(excluded.text, u",")) excluded_files.push_back(name);
  return 1;
}

// What a load reads back to the built state, so that a second load keeps nothing of an earlier file (the
// flags a key only ever sets or only ever clears, the lists it appends to). The command-line language and file
// name given before the load, and what the run writes afterwards, stay.
void SetupMang::ResetLoadedFields() {
  const LANGID cmdline_lang = languages.cmdline_lang;
  // Frees all language entries and nulls `current`. Pointers obtained earlier from GetLanguageList
  // or GetLangIniPath are invalid after this.
  languages = SetupLanguages{};
  languages.cmdline_lang = cmdline_lang;
  excluded_files.clear();
  oem_dir.clear();
  read_community = "public";
  write_community = "private";
  nt4_lpr_port.clear();
  host_name = share_printer = 1;
  need_admin = need_power_user = 0;
  supported_os.fill(1);
  finish_actions.fill(1);
  display_readme = register_readme = register_uninstall = 1;
  monitor_languages.clear();
}

// The flag keys up to the protocol list, then the systems, rights and communities.
bool SetupMang::ReadFlags() {
  const std::u16string &ini = setup_ini_path;
  const Value web = Read(ini, kDisableWebupdate);
  // On only when the key is present with a value other than "1". A missing key turns web update
  // off, although the field starts as 1.
  web_update = web.found && web.text != u"1" ? 1 : 0;
  pre_print_setting = 0;
  auto_ip = 0;
  if (Read(ini, kDisableHostName).NotZero()) host_name = 0;
  const Value ip = Read(ini, kIpAddress);
  ip_mode = 4;
  if (Version().dwMajorVersion >= 6 && ip.found) {
    // The digits give the protocols in order of mention: "6,4" becomes 64. Unknown text counts as
    // 46, while a missing key or a system before version 6 keeps 4.
    ip_mode = ip.text == u"4" ? 4 : ip.text == u"6" ? 6 : ip.text == u"4,6" ? 46 : ip.text == u"6,4" ? 64 : 46;
  }
  if (Read(ini, kDisableSharePrinter).NotZero()) share_printer = 0;
  const Value existing = Read(ini, kUseExistingPort);
  use_existing_port = existing.found && existing.text == u"0" ? 0 : 1;
  delete_port = Read(ini, kEnableDeletePort).text == u"1" ? 1 : 0;
  use_sys_desc = Read(ini, kUseSysDesc).text == u"1" ? 1 : 0;

  const Value protocol = Read(ini, kSupportPrintProtocol);
  // A key that is present but empty fails the load; only a missing key gets the default of USB,
  // raw and LPR.
  if (protocol.found && protocol.text.empty()) return false;
  protocols = protocol.found ? ProtocolBits(protocol.text) : (kProtoUsb | kProtoRaw | kProtoLpr);
  const DWORD os = GetOsType();
  // The system narrows the list after it is read. The default 1 | 2 | 4 = 7 stays 7 on NT 4.0 and
  // becomes 3 elsewhere. A list of only "lpr" therefore leaves 0 outside NT 4.0, and the load
  // fails.
  if ((os & kOsFamily9x) || os == kOsNt4) protocols &= ~(kProtoIpp | kProtoIpps);
  if (os != kOsNt4) protocols &= ~kProtoLpr;
  if (!protocols) return false;

  // Slot 0, Windows 9x, is closed whatever the file says. Slots 1 to 8 read rows 31 to 38 and
  // close only on exactly "0", so a missing key leaves the system supported.
  supported_os[0] = 0;
  for (size_t i = 1; i < supported_os.size(); ++i) {
    const Value v = Read(ini, kSupportOsWinNt + static_cast<int>(i) - 1);
    if (v.found && v.text == u"0") supported_os[i] = 0;
  }
  if (Read(ini, kNeedAdmin).NotZero()) need_admin = 1;
  if (Read(ini, kNeedPoweruser).NotZero()) need_power_user = 1;
  for (auto [row, community] : {std::pair{kGetCommunity, &read_community}, {kSetCommunity, &write_community}}) {
    const Value v = Read(ini, row);
    if (v.text.empty()) continue;
    const std::string a = AnsiText(v.text);
    // An empty value, or one that converts to nothing, leaves the default set by
    // ResetLoadedFields.
    if (!a.empty()) *community = a;
  }
  return true;
}

// A set key removes its action from the Finish page. The pairs tie each row to its slot in
// `finish_actions`, and the suffix picks the key for the running system.
void SetupMang::ReadFinishKeys() {
  const LPCWSTR suffix = FinishSuffix(GetOsType());
  constexpr std::pair<int, size_t> kKeys[] = {
      {kFinishRename, 0}, {kFinishProperty, 2}, {kFinishPrintsetting, 3}, {kFinishTestpage, 4}};
  for (auto [row, action] : kKeys)
    if (Read(setup_ini_path, row, suffix).NotZero()) finish_actions[action] = 0;
  finish_actions[1] = 0;  // the share action is never offered on the Finish page
}

void SetupMang::LoadP2PIni() {
  const std::u16string file = WithoutTrailingBackslash(port_mon_dir) + u"\\P2P.ini";
  const std::u16string type = ReadP2P(file, u"Install", u"Type", u"0");
  p2p_type = qv::iequals(type, u"Vexel") ? 1 : 0;
  if (p2p_type == 0) {
    p2p_sys_files = AnsiText(ReadP2P(file, u"Install", u"CopyToSys", u"VQP-P2P.DLL"));
    p2p_win_files = AnsiText(ReadP2P(file, u"Install", u"CopyToWin", u"VQP-P2P.INI"));
    p2p_help_files = AnsiText(ReadP2P(file, u"Install", u"CopyHelp", u"VQP2PSETUP.HLP,VQP2PSETUP.cnt"));
    monitor_langs = AnsiText(ReadP2P(file, u"Install", u"LangIDs", u""));
    monitor_name = AnsiText(ReadP2P(file, u"Install", u"MonitorName", u"VELDRA QUORSEN Peer to Peer Port"), 256);
    monitor_file = AnsiText(ReadP2P(file, u"Install", u"MonitorFile", u"VQP-P2P.DLL"), 256);
    port_info_file = AnsiText(ReadP2P(file, u"AddPort", u"PortInfo", u"VQP-P2P.ini"), 256);
    port_prefix = AnsiText(ReadP2P(file, u"AddPort", u"PortPrefix", u"VQP"), 10);
    // These two lists stay empty until BuildP2PCopyLists joins them from the file names read
    // above, so that call has to come after the load.
    sys_copy_list.clear();
    win_copy_list.clear();
    return;
  }
  monitor_setup = AnsiText(port_mon_dir);
  if (monitor_setup.empty() || monitor_setup.back() != '\\') monitor_setup += '\\';
  monitor_setup = (monitor_setup + AnsiText(ReadP2P(file, u"Install", u"Setup", u"Setup.exe"))).substr(0, 1023);
  monitor_setup_args = AnsiText(ReadP2P(file, u"Install", u"SetupArg", u""));
  monitor_languages.clear();
  // All names together share 4096 bytes, each counted with a terminator: a ten-character name uses
  // 11. Reading stops adding names when fewer than two bytes are left, the room for one character
  // and its terminator.
  size_t pool_left = 4096;
  for (const auto &item : Items(ReadP2P(file, u"Lang", u"Codes", u""), u" \t,")) {
    if (monitor_languages.size() == 100) break;
    const LANGID lang = ParseLangIdHex(item.c_str());
    // A code that parses to 0 is skipped and does not count towards the limit of 100.
    if (!lang || pool_left < 2) continue;
    const std::string name = AnsiText(ReadP2P(file, u"Lang", item.c_str(), u""), pool_left);
    pool_left -= name.size() + 1;
    if (!name.empty()) monitor_languages.push_back({lang, name});
  }
}

// Disk space, colour, the readme and register flags, the Windows 8 rule.
void SetupMang::ReadTail() {
  const std::u16string &ini = setup_ini_path;
  const Value lpr = Read(ini, kNt4LprPort);
  has_nt4_lpr_port = !lpr.text.empty();
  if (has_nt4_lpr_port) nt4_lpr_port = AnsiText(lpr.text);
  need_disk_space = static_cast<DWORD>(std::atoi(qv::to_utf8(Read(ini, kNeedDiskSpace).text).c_str()));
  int r = 0, g = 0, b = 0;
  char tail = 0;
  const std::string color = qv::to_utf8(Read(ini, kColorofStepTitle).text);
  // The trailing %c catches anything after the third number. "255,128,0" converts three items and
  // is accepted; "255,128,0 " converts four because of the space and falls back to white.
  step_title_color = std::sscanf(color.c_str(), "%d,%d,%d%c", &r, &g, &b, &tail) == 3 ? RGB(r, g, b) : 0xFFFFFF;
  if (Read(ini, kDisableDisplayReadme).NotZero()) display_readme = 0;
  if (Read(ini, kDisableRegisterReadme).NotZero()) register_readme = 0;
  if (Read(ini, kDisableRegisterUninstall).NotZero()) register_uninstall = 0;
  // From Windows 8 on, the two Enable keys replace what the Disable keys above decided. Only "1"
  // turns registration on, so a missing key means off.
  if (IsWin8OrLater()) {
    register_readme = Read(ini, kEnableRegisterReadmeW8).text == u"1" ? 1 : 0;
    register_uninstall = Read(ini, kEnableRegisterUninstallW8).text == u"1" ? 1 : 0;
  }
}

// Returns the Num value as written, not how many codes were kept. Codes are appended to those
// already loaded.
int SetupMang::LoadEulaList(LPCWSTR eula_ini) {
  ::LoadEulaList(languages, eula_ini);
  WCHAR num[32] = {};
  DWORD size = 32;
  if (!ReadIniWithSentinel(u"Common", u"Num", nullptr, num, size, eula_ini)) return 0;
  return std::atoi(qv::to_utf8(num).c_str());
}

void SetupMang::BuildP2PCopyLists(DWORD lang_code) {
  const WORD lang = LOWORD(lang_code);
  // Language 0 skips the search and reads the section Install.0000.
  bool found = lang == 0;
  size_t pos = 0;
  while (!found && pos < monitor_langs.size()) {
    size_t end = monitor_langs.find(',', pos);
    if (end == std::string::npos) end = monitor_langs.size();
    std::string item = monitor_langs.substr(pos, end - pos);
    pos = end + 1;
    item.erase(0, item.find_first_not_of(' ') == std::string::npos ? item.size() : item.find_first_not_of(' '));
    // An item longer than nine characters ends the whole search, not just that item.
    if (item.size() > 9) break;
    unsigned value = 0;
    if (std::sscanf(item.c_str(), "%04x", &value) == 1 && value == lang) found = true;
  }
  // Puts a comma only between two non-empty parts and cuts the result at 1023 characters, which
  // may fall inside a file name.
  auto joined = [](const std::string &a, const std::string &b) {
    return (a + (!a.empty() && !b.empty() ? "," : "") + b).substr(0, 1023);
  };
  // Without a match, the common help files are used. With a match, the help files of the
  // language's own section take their place, and its other files go before the common ones.
  if (!found) {
    sys_copy_list = joined(p2p_sys_files, p2p_help_files);
    win_copy_list = p2p_win_files;
    return;
  }
  const std::u16string file = WithoutTrailingBackslash(port_mon_dir) + u"\\P2P.ini";
  char section[16];
  // Four upper-case hex digits: 0x0411 gives "Install.0411".
  std::snprintf(section, sizeof section, "Install.%04X", lang);
  const std::u16string sec = qv::to_utf16(section);
  const std::string sys = AnsiText(ReadP2P(file, sec.c_str(), u"CopyToSys", u""));
  const std::string win = AnsiText(ReadP2P(file, sec.c_str(), u"CopyToWin", u""));
  const std::string help = AnsiText(ReadP2P(file, sec.c_str(), u"CopyHelp", u""));
  sys_copy_list = joined(joined(sys, p2p_sys_files), help);
  win_copy_list = joined(win, p2p_win_files);
}

// Calling it again while the folders exist does nothing and returns 1. The members are filled only
// after all four folders exist, so they never name a partly built set.
int SetupMang::CreateTempDirs() {
  if (temp_dirs_created_) return 1;
  DeleteTempDirs();
  WCHAR temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::u16string base = temp;
  if (base.empty() || base.back() != u'\\') base += u'\\';
  char name[32];
  std::snprintf(name, sizeof name, "PrnSetup%08x", static_cast<unsigned>(GetTickCount()));
  const std::u16string work = base + qv::to_utf16(name);
  const std::u16string subs[] = {work + u"\\LatestDriver", work + u"\\LatestTool", work + u"\\P2P"};
  auto fail = [&] {
    work_dir.clear();
    latest_driver_dir.clear();
    latest_tool_dir.clear();
    p2p_work_dir.clear();
    MessageBoxW(nullptr, u"Can't Update", nullptr, MB_OK | (IsRtlLanguage() ? MB_RTLREADING : 0));
    return 0;
  };
  // The name comes from the tick count. If a folder of that name already exists, creation fails
  // and nothing is reused.
  if (!CreateDirectoryW(work.c_str(), nullptr)) return fail();
  for (const auto &sub : subs) {
    if (!CreateDirectoryW(sub.c_str(), nullptr)) {
      // `work_dir` is not set yet, so DeleteTempDirs would not find this partial tree; it has to
      // be removed here.
      DeleteDirTree(work.c_str(), TRUE);
      return fail();
    }
  }
  work_dir = work;
  latest_driver_dir = subs[0];
  latest_tool_dir = subs[1];
  p2p_work_dir = subs[2];
  temp_dirs_created_ = true;
  return 1;
}
