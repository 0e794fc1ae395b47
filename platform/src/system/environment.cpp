// The process environment as Windows code sees it: the host's variables, with the Windows ones set to
// folders under drive C: (and those folders made, as a Windows machine has them). Names match without
// regard to case. The table is rebuilt after a platform reset.
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "win/codepage.h"
#include "win/system.h"

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace {

using Vars = std::vector<std::pair<std::u16string, std::u16string>>;

// Guards g_vars. It is not recursive, so code holding it must not call lookup or the exported
// functions that lock it.
std::mutex g_lock;
// Empty until first use and again after a reset. Entries keep the order they were added in, and a
// name occurs once, whatever its case.
std::optional<Vars> g_vars;

std::u16string architecture_name(WORD arch) {
  switch (arch) {
    case PROCESSOR_ARCHITECTURE_INTEL: return u"x86";
    case PROCESSOR_ARCHITECTURE_ARM64: return u"ARM64";
    default: return u"AMD64";
  }
}

// Builds the Windows variables from the current settings. User and computer names are read here
// only, so a later change to them shows up once the table is rebuilt.
Vars windows_defaults() {
  const auto s = qv::platform::settings();
  const std::u16string profile = u"C:\\Users\\" + s.user_name;
  // sysconf answers -1 on failure; the entry below then reports one processor.
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  return {
      {u"ALLUSERSPROFILE", u"C:\\ProgramData"},
      {u"APPDATA", profile + u"\\AppData\\Roaming"},
      {u"CommonProgramFiles", u"C:\\Program Files\\Common Files"},
      {u"CommonProgramFiles(x86)", u"C:\\Program Files (x86)\\Common Files"},
      {u"COMPUTERNAME", s.computer_name},
      {u"HOMEDRIVE", u"C:"},
      {u"HOMEPATH", u"\\Users\\" + s.user_name},
      {u"LOCALAPPDATA", profile + u"\\AppData\\Local"},
      {u"NUMBER_OF_PROCESSORS", qv::to_utf16(std::to_string(cpus > 0 ? cpus : 1))},
      {u"OS", u"Windows_NT"},
      {u"Path", u"C:\\Windows\\system32;C:\\Windows;C:\\Windows\\System32\\Wbem"},
      {u"PATHEXT", u".COM;.EXE;.BAT;.CMD"},
      {u"PROCESSOR_ARCHITECTURE", architecture_name(s.processor_architecture)},
      {u"ProgramData", u"C:\\ProgramData"},
      {u"ProgramFiles", u"C:\\Program Files"},
      {u"ProgramFiles(x86)", u"C:\\Program Files (x86)"},
      {u"ProgramW6432", u"C:\\Program Files"},
      {u"PUBLIC", u"C:\\Users\\Public"},
      {u"SystemDrive", u"C:"},
      {u"SystemRoot", u"C:\\Windows"},
      {u"TEMP", profile + u"\\AppData\\Local\\Temp"},
      {u"TMP", profile + u"\\AppData\\Local\\Temp"},
      {u"USERDOMAIN", s.computer_name},
      {u"USERNAME", s.user_name},
      {u"USERPROFILE", profile},
      {u"windir", u"C:\\Windows"},
  };
}

// Creates the host folder behind each listed variable. A path with no host counterpart is skipped
// and a creation error is dropped, so the table is still built on a host where the folders cannot
// be made. TMP needs no entry because it names the same folder as TEMP.
void make_folders(const Vars &vars) {
  for (const auto *name : {u"APPDATA", u"LOCALAPPDATA", u"TEMP", u"SystemRoot", u"ProgramFiles", u"ProgramData",
                           u"PUBLIC"}) {
    for (const auto &[k, v] : vars) {
      if (!qv::iequals(k, name)) continue;
      if (auto host = qv::host_path(v)) {
        std::error_code ec;
        std::filesystem::create_directories(*host, ec);
      }
    }
  }
}

// Linear search without regard to case; returns end() when the name is absent. On the shared table
// the caller must hold g_lock for as long as it uses the iterator.
Vars::iterator find(Vars &vars, std::u16string_view name) {
  for (auto it = vars.begin(); it != vars.end(); ++it)
    if (qv::iequals(it->first, name)) return it;
  return vars.end();
}

// Returns the table, building it on first use. The caller must hold g_lock and keep it while using
// the reference, since a reset destroys the table.
Vars &vars_locked() {
  if (!g_vars) {
    static std::once_flag hooked;
    // The reset hook is registered once per process, however often the table is rebuilt. It takes
    // g_lock itself, so a platform reset must not be started by a thread that holds the lock.
    std::call_once(hooked, [] {
      qv::platform::on_reset([] {
        std::lock_guard g(g_lock);
        g_vars.reset();
      });
    });
    Vars v = windows_defaults();
    make_folders(v);
    // Host variables come after the Windows ones and are added only when the name is new. The
    // host's PATH therefore does not replace Path, and of two host names differing only in case
    // the first wins.
    for (char **e = environ; e && *e; ++e) {
      std::u16string entry = qv::to_utf16(*e);
      const size_t eq = entry.find(u'=');
      // Skips entries without '=' and those with nothing before it.
      if (eq == 0 || eq == std::u16string::npos) continue;
      std::u16string name = entry.substr(0, eq);
      if (find(v, name) == v.end()) v.emplace_back(name, entry.substr(eq + 1));
    }
    g_vars = std::move(v);
  }
  return *g_vars;
}

// Returns a copy, so the value stays valid after the lock is released.
std::optional<std::u16string> lookup(std::u16string_view name) {
  std::lock_guard g(g_lock);
  Vars &v = vars_locked();
  auto it = find(v, name);
  if (it == v.end()) return std::nullopt;
  return it->second;
}

// %NAME% for each known name; unknown names and a lone '%' stay as they are.
std::u16string expand(std::u16string_view src) {
  std::u16string out;
  size_t i = 0;
  while (i < src.size()) {
    const size_t open = src.find(u'%', i);
    if (open == std::u16string_view::npos) break;
    const size_t close = src.find(u'%', open + 1);
    if (close == std::u16string_view::npos) break;
    out.append(src.substr(i, open - i));
    const auto name = src.substr(open + 1, close - open - 1);
    // An empty name, as in "%%", is never looked up and stays in the text. Values go in as they
    // are: a %NAME% inside a value is not expanded again.
    auto value = name.empty() ? std::nullopt : lookup(name);
    if (value) {
      out += *value;
      i = close + 1;
    } else {
      out += u'%';
      out.append(name);
      // With FOO unknown, "%FOO%TEMP%" first yields "%FOO"; the second '%' is then read again as
      // an opener and %TEMP% is expanded.
      i = close;  // the closing '%' may open the next name
    }
  }
  // Appends what follows the last complete pair, including a '%' that was never closed.
  out.append(src.substr(std::min(i, src.size())));
  return out;
}

// The answer has two meanings: characters written without the terminator on success, or the size
// needed with it when the buffer is missing or too small. "C:" gives 2 with a size of 3, but 3
// with a size of 2, and then nothing is written.
template <class C>
DWORD copy_out(const std::basic_string<C> &value, C *buffer, DWORD size) {
  if (!buffer || size < value.size() + 1) return static_cast<DWORD>(value.size() + 1);
  value.copy(buffer, value.size());
  buffer[value.size()] = 0;
  return static_cast<DWORD>(value.size());
}

}  // namespace

QVAPI DWORD WINAPI GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  auto value = name ? lookup(qv::wview(name)) : std::nullopt;
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  // Zero is also the answer for a missing variable, so the last error is cleared to let the caller
  // tell an empty value from an unknown name.
  if (value->empty()) {
    if (buffer && size) buffer[0] = 0;
    SetLastError(ERROR_SUCCESS);
    return 0;
  }
  return copy_out(*value, buffer, size);
}

QVAPI DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  auto value = name ? lookup(qv::ansi_to_utf16(name)) : std::nullopt;
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  // Converted before measuring, so the sizes count bytes of the ANSI page and not UTF-16 units.
  return copy_out(qv::utf16_to_ansi(*value), buffer, size);
}

QVAPI BOOL WINAPI SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  const auto n = qv::wview(name);
  // The search for '=' starts at the second character, so a name may begin with '=' but not
  // contain it later.
  if (n.empty() || n.find(u'=', 1) != std::u16string_view::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard g(g_lock);
  Vars &v = vars_locked();
  auto it = find(v, n);
  // A null value deletes the variable; deleting one that does not exist also succeeds. An empty
  // string is stored as a value.
  if (!value) {
    if (it != v.end()) v.erase(it);
    return TRUE;
  }
  if (it != v.end()) it->second = qv::wview(value);
  else v.emplace_back(std::u16string(n), std::u16string(qv::wview(value)));
  return TRUE;
}

QVAPI BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string n = qv::ansi_to_utf16(name);
  // Null has to be passed on as null, since it means delete.
  if (!value) return SetEnvironmentVariableW(n.c_str(), nullptr);
  const std::u16string v = qv::ansi_to_utf16(value);
  return SetEnvironmentVariableW(n.c_str(), v.c_str());
}

// Both forms answer the size with the terminator, whether or not it fit.
QVAPI DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR src, LPWSTR dst, DWORD size) {
  if (!src) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string out = expand(qv::wview(src));
  if (dst && size >= out.size() + 1) {
    out.copy(dst, out.size());
    dst[out.size()] = 0;
  }
  return static_cast<DWORD>(out.size() + 1);
}

QVAPI DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR src, LPSTR dst, DWORD size) {
  if (!src) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string out = qv::utf16_to_ansi(expand(qv::ansi_to_utf16(src)));
  if (dst && size >= out.size() + 1) {
    out.copy(dst, out.size());
    dst[out.size()] = 0;
  }
  return static_cast<DWORD>(out.size() + 1);
}

// Builds a snapshot of NAME=value strings, each ended by a zero, with one more zero closing the
// block. Later changes to the table do not reach it. The caller owns the block and releases it
// with FreeEnvironmentStringsW.
QVAPI LPWSTR WINAPI GetEnvironmentStringsW(void) {
  std::u16string block;
  {
    std::lock_guard g(g_lock);
    for (const auto &[k, v] : vars_locked()) block += k + u"=" + v + u'\0';
  }
  block += u'\0';
  // Allocated with new[] to match the delete[] in FreeEnvironmentStringsW.
  auto *out = new WCHAR[block.size()];
  block.copy(out, block.size());
  return out;
}

QVAPI BOOL WINAPI FreeEnvironmentStringsW(LPWSTR penv) {
  delete[] penv;
  return TRUE;
}
