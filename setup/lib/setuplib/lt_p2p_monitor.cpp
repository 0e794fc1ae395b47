/*
 * Installs and removes a Windows 9x port monitor and runs a separate monitor setup program, after
 * checking the system type from GetOsTypeA. Installing splits the comma lists, copies system
 * files, then Windows files, and registers the monitor last; removing goes the other way, monitor
 * first. The setup program path builds one command line from a template and hands it to
 * LTrunAndWait. Failed copies, registrations and rejected quotes leave their error code through
 * LTsetLastError, while refusals over the system type or missing arguments return 0 without
 * setting one.
 */
#include "setuplib/lt_p2p_monitor.h"

#include <setupapi.h>
#include <winspool.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/os_type.h"
#include "setuplib/lt_os.h"
#include "setuplib/lt_run.h"
#include "setuplib/lt_state.h"

namespace {

constexpr const char *kEnvironment = "Windows 4.0";
// Serves both as the file list to copy and as the DLL name given to AddMonitor, so it has to stay
// a single name without commas.
constexpr const char *kDefaultSystemFiles = "VQP-P2P.DLL";
constexpr const char *kDefaultWindowsFiles = "VQP-P2P.INI,VQP2PSETUP.HLP,VQP2PSETUP.CNT";
constexpr const char *kDefaultMonitor = "VELDRA QUORSEN Peer to Peer Port";
constexpr DWORD kSetupProgramWait = 60000;

bool family_9x() { return (GetOsTypeA() & kOsFamily9x) != 0; }

// Splits at commas, trims spaces and drops blank entries: "A.DLL, ,B.INI" gives A.DLL and B.INI.
// Null gives an empty list, so the callers' loops simply do nothing.
std::vector<std::string> SplitList(LPCSTR list) {
  std::vector<std::string> names;
  std::string text = list ? list : "";
  size_t start = 0;
  // The last piece sets comma to text.size(), so start becomes size + 1 and the loop ends.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string name = text.substr(start, comma - start);
    size_t first = name.find_first_not_of(' ');
    size_t last = name.find_last_not_of(' ');
    if (first != std::string::npos) names.push_back(name.substr(first, last - first + 1));
    start = comma + 1;
  }
  return names;
}

// "SUB\X.DLL" gives "X.DLL", so a source may sit in a sub-folder while its copy lands directly in
// the target folder.
std::string LastComponent(const std::string &name) {
  size_t cut = name.find_last_of("\\/");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::string Join(const std::string &folder, const std::string &name) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
  return folder + "\\" + name;
}

bool exists_error(DWORD e) { return e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS; }

// 0 when the attributes cannot be read; a failed change is ignored.
int ClearReadOnly(const std::string &path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  return 1;
}

std::string SystemFolder() {
  char buf[MAX_PATH] = {};
  UINT n = GetSystemDirectoryA(buf, MAX_PATH);
  // When the buffer is too small the call returns the needed size, so n must be below MAX_PATH. An
  // empty result means failure and callers must stop on it, since joining a name to it would point
  // at the root of the current drive.
  return n && n < MAX_PATH ? std::string(buf, n) : std::string();
}

std::string WindowsFolder() {
  char buf[MAX_PATH] = {};
  UINT n = GetWindowsDirectoryA(buf, MAX_PATH);
  return n && n < MAX_PATH ? std::string(buf, n) : std::string();
}

struct LanguageRow {
  LANGID id;
  const char *name;
};
constexpr LanguageRow kLanguages[] = {
    {0x0401, "ARABIC"},    {0x0404, "CHINESE_TAIWAN"}, {0x0804, "CHINESE_PRC"}, {0x0405, "CZECH"},
    {0x0406, "DANISH"},    {0x0413, "DUTCH"},          {0x0409, "ENGLISH"},     {0x040C, "FRENCH"},
    {0x0407, "GERMAN"},    {0x040D, "HEBREW"},         {0x040E, "HUNGARIAN"},   {0x0410, "ITALIAN"},
    {0x0411, "JAPANESE"},  {0x0412, "KOREAN"},         {0x0415, "POLISH"},      {0x0416, "PORTUGUESE"},
    {0x0419, "RUSSIAN"},   {0x040A, "SPANISH"},        {0x041B, "SLOVAK"},
};

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty, or the loop would never end.
void ReplaceAll(std::string &text, const std::string &from, const std::string &to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

bool has_quote(LPCSTR text) { return text && std::strchr(text, '"'); }

}  // namespace

int CopyFileNoOverwrite(LPCSTR target_folder, LPCSTR source_folder, LPCSTR name) {
  if (!target_folder || !source_folder || !name) return 0;
  const std::string source = std::string(source_folder) + "\\" + name;
  const std::string target = std::string(target_folder) + "\\" + LastComponent(name);
  // TRUE makes CopyFile fail on an existing target, and that failure counts as success here: the
  // file already present stays.
  if (!CopyFileA(source.c_str(), target.c_str(), TRUE) && !exists_error(GetLastError())) {
    LTsetLastError(GetLastError());
    LTlog(2, "CopyFile [%s] to [%s] fail", source.c_str(), target.c_str());
    return 0;
  }
  return ClearReadOnly(target);
}

int UpdateP2PFile(LPCSTR target_folder, LPCSTR source_folder, LPCSTR name, LPCSTR temp_folder) {
  if (!target_folder || !source_folder || !name || !temp_folder) return 0;
  const std::string last = LastComponent(name);
  const std::string source = std::string(source_folder) + "\\" + name;
  const std::string target = std::string(target_folder) + "\\" + last;
  std::string temporary = std::string(temp_folder) + "\\" + last + ".tmp";
  // Tries up to eleven temporary names, moving on only when the name is taken: first ".tmp", then
  // ".tmp(0)" to ".tmp(9)". Any other error, or the eleventh collision, ends it.
  for (int i = 0;; ++i) {
    if (CopyFileA(source.c_str(), temporary.c_str(), TRUE)) break;
    DWORD e = GetLastError();
    if (!exists_error(e) || i == 10) {
      LTsetLastError(e);
      return 0;
    }
    temporary = std::string(target_folder) + "\\" + last + ".tmp(" + std::to_string(i) + ")";
  }
  // CopyFile carries the source's read-only attribute over, as from a CD, and the temporary must
  // be deletable once it has been installed.
  if (!ClearReadOnly(temporary)) return 0;
  if (SetupInstallFileExA(nullptr, nullptr, temporary.c_str(), nullptr, target.c_str(),
                          SP_COPY_DELETESOURCE | SP_COPY_SOURCE_ABSOLUTE, nullptr, nullptr, nullptr))
    return 1;
  DWORD e = GetLastError();
  if (exists_error(e)) return 1;
  LTsetLastError(e);
  return 0;
}

int installVeQuP2PMonitor_OEM(LPCSTR source_folder, LPCSTR system_files, LPCSTR windows_files, LPCSTR monitor,
                              LPCSTR monitor_file, LPCSTR temp_folder, BOOL already_installed, BOOL update) {
  if (!family_9x() || !source_folder) return 0;
  const std::string system = SystemFolder();
  if (system.empty()) return 0;
  for (auto &name : SplitList(system_files)) {
    // In update mode a null temp_folder makes UpdateP2PFile return 0, so the install fails at the
    // first system file. The Windows files below are never overwritten, even in update mode.
    int ok = update ? UpdateP2PFile(system.c_str(), source_folder, name.c_str(), temp_folder)
                    : CopyFileNoOverwrite(system.c_str(), source_folder, name.c_str());
    if (!ok) return 0;
  }
  const std::string windows = WindowsFolder();
  if (windows.empty()) return 0;
  for (auto &name : SplitList(windows_files))
    if (!CopyFileNoOverwrite(windows.c_str(), source_folder, name.c_str())) return 0;
  // Registration comes after the copies because the spooler needs the monitor's DLL in the system
  // folder when it is added.
  if (already_installed) return 1;
  MONITOR_INFO_2A info{};
  info.pName = const_cast<LPSTR>(monitor);
  info.pEnvironment = const_cast<LPSTR>(kEnvironment);
  info.pDLLName = const_cast<LPSTR>(monitor_file);
  if (AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&info))) return 1;
  DWORD e = GetLastError();
  // A monitor that is already registered counts as success, so the install can be repeated.
  if (e == ERROR_ALREADY_EXISTS || e == ERROR_PRINT_MONITOR_ALREADY_INSTALLED) return 1;
  LTsetLastError(e);
  LTlog(2, "AddMonitor(%s) fail(%u)", monitor ? monitor : "", static_cast<unsigned>(e));
  return 0;
}

int installVeQuP2Pmonitor(LPCSTR source_folder, BOOL already_installed) {
  // The null temp folder is fine only because update is FALSE, which keeps UpdateP2PFile out of
  // play.
  return installVeQuP2PMonitor_OEM(source_folder, kDefaultSystemFiles, kDefaultWindowsFiles, kDefaultMonitor,
                                   kDefaultSystemFiles, nullptr, already_installed, FALSE);
}

int deleteVeQuP2PMonitor(LPCSTR system_files, LPCSTR windows_files, LPCSTR monitor) {
  if (!family_9x()) return 0;
  const int given = (system_files != nullptr) + (windows_files != nullptr) + (monitor != nullptr);
  // A partial set is refused, so a caller's names are never mixed with the built-in ones.
  if (given != 0 && given != 3) return 0;
  if (given == 0) {
    system_files = kDefaultSystemFiles;
    windows_files = kDefaultWindowsFiles;
    monitor = kDefaultMonitor;
  }
  // The monitor goes before its files, as the spooler may hold the DLL while it is registered. A
  // failure here sets the result to 0 but the files are still tried.
  int result = DeleteMonitorA(nullptr, const_cast<LPSTR>(kEnvironment), const_cast<LPSTR>(monitor)) ? 1 : 0;
  const std::string system = SystemFolder(), windows = WindowsFolder();
  if (system.empty() || windows.empty()) return 0;
  for (auto [folder, list] : {std::pair{&system, system_files}, std::pair{&windows, windows_files}})
    for (auto &name : SplitList(list))
      if (!DeleteFileA(Join(*folder, LastComponent(name)).c_str())) result = 0;
  return result;
}

// An exact identifier wins; otherwise the low ten bits, the primary language, decide and the last
// matching row is taken. 0x0807 gives GERMAN through 0x0407, 0x0C04 gives CHINESE_PRC because that
// row follows CHINESE_TAIWAN, and 0x041D matches nothing and gives ENGLISH.
LPCSTR VexelLanguageName(LANGID lang) {
  for (auto &row : kLanguages)
    if (row.id == lang) return row.name;
  const char *found = nullptr;
  for (auto &row : kLanguages)
    if ((row.id & 0x3FF) == (lang & 0x3FF)) found = row.name;
  return found ? found : "ENGLISH";
}

int installVexelP2PMonitorWithin(LPCSTR program, LPCSTR arg_template, LPCSTR temp_folder, LANGID lang,
                                 LPCSTR lang_name, DWORD timeout_ms) {
  const DWORD os = GetOsTypeA();
  // The 9x family is tested as a bit, NT 4.0 as the whole value.
  if (!(os & kOsFamily9x) && os != kOsNt4) return 0;
  if (!program || !*program) return 0;
  // A quote in any value would end the program's name or an argument early and let the rest say more.
  if (has_quote(program) || has_quote(arg_template) || has_quote(temp_folder) || has_quote(lang_name)) {
    LTsetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string language = lang_name ? lang_name : VexelLanguageName(lang);
  std::string line = std::strchr(program, ' ') ? "\"" + std::string(program) + "\"" : std::string(program);
  line += ' ';
  // Without both a template and a temp folder the program runs with no arguments.
  if (arg_template && temp_folder) {
    std::vector<char> short_path(1024);
    DWORD n = GetShortPathNameA(temp_folder, short_path.data(), static_cast<DWORD>(short_path.size()));
    // Zero means the call failed, for instance because the folder does not exist; a value of 1024
    // or more is the size it would have needed.
    if (n == 0 || n >= short_path.size()) {
      LTsetLastError(n ? ERROR_FILENAME_EXCED_RANGE : GetLastError());
      return 0;
    }
    std::string folder(short_path.data(), n);
    if (folder.back() != '\\') folder += '\\';
    std::string args = arg_template;
    // The folder already ends in a backslash, so the template's own one is dropped first. With
    // C:\TMP, "%TEMPDIR%\a.ini" becomes "%TEMPDIR%a.ini" and then "C:\TMP\a.ini".
    ReplaceAll(args, "%TEMPDIR%\\", "%TEMPDIR%");
    ReplaceAll(args, "%TEMPDIR%", folder);
    ReplaceAll(args, "%LANGNAME%", language);
    line += args;
  }
  switch (LTrunAndWait(line.c_str(), timeout_ms)) {
    // Finished gives 1 whatever the program itself achieved; its exit code is not looked at here.
    case LTRunOutcome::Finished: return 1;
    case LTRunOutcome::Killed: LTlog(2, "setup program still running: terminated"); return 0;
    case LTRunOutcome::NotStarted: break;
  }
  return 0;
}

int installVexelP2PMonitor(LPCSTR program, LPCSTR arg_template, LPCSTR temp_folder, LANGID lang, LPCSTR lang_name) {
  return installVexelP2PMonitorWithin(program, arg_template, temp_folder, lang, lang_name, kSetupProgramWait);
}
