/*
 * Answers questions about a port monitor by setting the entries of P2P.ini beside the files in the
 * Windows system folder and the spooler's own list. The ini values go through Read, which builds
 * the path from GetPortMonDir each time, so the answers follow the folder that holds at the moment
 * of the call. GetP2PFileLists takes the installed language from LoadP2PSetupInfo and joins the
 * values of the general section with those of that language's section. The monitor-name functions
 * do not use the ini; they share a list format, an array ended by a null pointer in which each
 * name is its own heap block.
 */
#include "engine/p2p_setup.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/ansi_text.h"
#include "engine/ini_keys.h"
#include "engine/setup_mang.h"
#include "winspool.h"

namespace {

std::u16string P2PIni() {
  std::u16string dir = TheSetupMang().GetPortMonDir();
  while (!dir.empty() && dir.back() == u'\\') dir.pop_back();
  return dir + u"\\P2P.ini";
}

// The capacity counts characters without the terminator, hence the extra one in the buffer. The
// result ends at the first zero character.
std::u16string Read(const std::u16string &section, LPCWSTR key, LPCWSTR default_value, DWORD capacity) {
  std::vector<WCHAR> out(capacity + 1);
  DWORD size = capacity + 1;
  ReadIniWithSentinel(section.c_str(), key, default_value, out.data(), size, P2PIni().c_str());
  return out.data();
}

std::u16string SystemDir() {
  WCHAR dir[MAX_PATH] = {};
  GetSystemDirectoryW(dir, MAX_PATH);
  return dir;
}

bool FileExists(const std::u16string &path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Reduces a value with a folder to the bare file name: "sub\X.DLL" gives "X.DLL", a text without a
// backslash stays whole, and one that ends in a backslash gives an empty text.
std::u16string LastPart(const std::u16string &text) {
  const size_t slash = text.rfind(u'\\');
  return slash == std::u16string::npos ? text : text.substr(slash + 1);
}

// The value appended to the list (comma-joined); an empty value leaves the list as it was.
void AppendIniList(std::u16string &list, const std::u16string &section, LPCWSTR key) {
  const std::u16string value = Read(section, key, u"", 1000);
  if (value.empty()) return;
  list += list.empty() ? value : u"," + value;
}

// The list in the ANSI code page within 500 bytes; empty when it does not fit.
std::string Ansi500(const std::u16string &list) {
  const std::string text = AnsiText(list, 0);
  return text.size() < 500 ? text : std::string();
}

}  // namespace

int GetFileVersionWords(LPCWSTR file, WORD words[4]) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(file, &handle);
  if (!size) return 0;
  std::vector<BYTE> block(size);
  // The words are written only after every check has passed, so on a 0 the caller's array is
  // untouched and must not be read.
  if (!GetFileVersionInfoW(file, 0, size, block.data())) return 0;
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID *>(&fixed), &length) || !fixed ||
      length < sizeof(VS_FIXEDFILEINFO))
    return 0;
  // Each half packs two words, the more significant one on top: 0x00020001 in the upper half gives
  // 2 and 1.
  words[0] = HIWORD(fixed->dwFileVersionMS);
  words[1] = LOWORD(fixed->dwFileVersionMS);
  words[2] = HIWORD(fixed->dwFileVersionLS);
  words[3] = LOWORD(fixed->dwFileVersionLS);
  return 1;
}

int LoadP2PSetupInfo(WORD *installed_lang) {
  if (installed_lang) *installed_lang = 0;
  const std::u16string system = SystemDir();
  const std::u16string langs = Read(u"Install", u"LangIDs", u"", 199);
  size_t pos = 0;
  // Walks the comma-separated list. For "0409,0411" the first item ends at 4 and pos becomes 5,
  // the second ends at 9 and pos becomes 10, past the length, which ends the loop. An empty list
  // makes one round with an empty item, which is skipped.
  while (pos <= langs.size()) {
    size_t end = langs.find(u',', pos);
    if (end == std::u16string::npos) end = langs.size();
    const std::u16string item = langs.substr(pos, end - pos);
    pos = end + 1;
    if (item.empty()) continue;
    const std::u16string file = LastPart(Read(u"Install." + item, u"CopyToSys", u"", 259));
    // A language counts as installed when its own file is present in the system folder; the first
    // match in list order wins.
    if (file.empty() || !FileExists(system + u"\\" + file)) continue;
    unsigned value = 0;
    const std::string text = AnsiText(item, 0);
    // The item is read as hexadecimal, so "0409" gives 0x409. Text that is no number gives 0,
    // which callers cannot tell from no language found.
    if (std::sscanf(text.c_str(), "%04x", &value) != 1 && std::sscanf(text.c_str(), "%04X", &value) != 1) value = 0;
    if (installed_lang) *installed_lang = static_cast<WORD>(value);
    break;
  }
  std::u16string media_dir = TheSetupMang().GetPortMonDir();
  while (!media_dir.empty() && media_dir.back() == u'\\') media_dir.pop_back();
  WORD media[4], installed[4];
  if (!GetFileVersionWords((media_dir + u"\\" + Read(u"Install", u"MonitorFile", u"VQP-P2P.DLL", 259)).c_str(), media))
    return 0;
  if (!GetFileVersionWords((system + u"\\" + Read(u"Install", u"CopyToSys", u"VQP-P2P.DLL", 259)).c_str(), installed))
    return 1;
  bool newer = false;
  for (int i = 0; i < 4; ++i) {
    if (media[i] < installed[i]) return 0;
    if (media[i] > installed[i]) newer = true;
  }
  return newer ? 1 : 0;
}

int GetP2PFileLists(LPSTR system_list, LPSTR windows_list) {
  system_list[0] = windows_list[0] = 0;
  const std::u16string monitor = Read(u"Install", u"CopyToSys", u"VQP-P2P.DLL", 259);
  if (!FileExists(SystemDir() + u"\\" + monitor)) return 0;
  WORD lang = 0;
  // Only the language is wanted here; the version answer is dropped.
  LoadP2PSetupInfo(&lang);
  std::u16string windows, system = Read(u"Install", u"CopyToSys", u"VQP-P2P.DLL", 1000), help;
  AppendIniList(windows, u"Install", u"CopyToWin");
  // The help files come from one section only, the general one when no language was found and
  // otherwise the language's, while the other two lists add the language's files to the general
  // ones.
  if (lang == 0) {
    AppendIniList(help, u"Install", u"CopyHelp");
  } else {
    char section[16];
    std::snprintf(section, sizeof section, "Install.%04x", lang);
    const std::u16string named = WideText(section);
    AppendIniList(windows, named, u"CopyToWin");
    AppendIniList(system, named, u"CopyToSys");
    AppendIniList(help, named, u"CopyHelp");
  }
  const std::string sys = Ansi500(system), hlp = Ansi500(help), win = Ansi500(windows);
  // Each part is under 500 bytes, so at most 499 + 1 + 499 characters and the terminator are
  // written, within the 1024. The comma is written even when a part is empty.
  std::snprintf(system_list, 1024, "%s,%s", sys.c_str(), hlp.c_str());
  std::snprintf(windows_list, 1024, "%s", win.c_str());
  return 1;
}

// Null text yields an empty string, so a null result can only mean that memory ran out;
// LTgetMonitorNames depends on that.
WCHAR *AnsiToWideAlloc(LPCSTR text) {
  const std::u16string wide = WideText(text ? text : "");
  auto *out = new (std::nothrow) WCHAR[wide.size() + 1];
  if (out) std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
  return out;
}

int LTgetMonitorNames(WCHAR ***names) {
  *names = nullptr;
  DWORD needed = 0, count = 0;
  // This call passes no buffer and is expected to fail with the needed size; success means there
  // is nothing to list.
  if (EnumMonitorsA(nullptr, 1, nullptr, 0, &needed, &count) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) return 0;
  std::vector<BYTE> buffer(needed);
  if (!EnumMonitorsA(nullptr, 1, buffer.data(), needed, &needed, &count) || count == 0) return 0;
  // The parentheses zero all count + 1 slots, so the array is null-ended even while half filled
  // and LTfreeMonitorNames can release it after a failed copy.
  auto *list = new (std::nothrow) WCHAR *[count + 1]();
  if (!list) return 0;
  const auto *monitors = reinterpret_cast<const MONITOR_INFO_1A *>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    list[i] = AnsiToWideAlloc(monitors[i].pName);
    if (!list[i]) {
      LTfreeMonitorNames(list);
      return 0;
    }
  }
  *names = list;
  return static_cast<int>(count);
}

void LTfreeMonitorNames(WCHAR **names) {
  if (!names) return;
  for (WCHAR **p = names; *p; ++p) delete[] *p;
  delete[] names;
}

bool IsMonitorInstalled(LPCWSTR name) {
  WCHAR **names = nullptr;
  LTgetMonitorNames(&names);
  bool found = false;
  // The comparison is case-sensitive. A failed listing leaves the pointer null, which the loop and
  // the release both accept.
  for (WCHAR **p = names; p && *p && !found; ++p) found = std::u16string_view(*p) == std::u16string_view(name);
  LTfreeMonitorNames(names);
  return found;
}
