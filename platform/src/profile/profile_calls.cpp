// The profile calls: the buffer and return-value rules are Windows' own. A single value that does not fit
// is cut and terminated (answer nSize - 1); a list of names that does not fit has its last name cut and ends
// in two NULs (answer nSize - 2).
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "files/root_lock.h"
#include "profile/ini_file.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "win/codepage.h"
#include "win/profile.h"
#include "win/strings.h"

namespace {

using qv::profile::IniFile;

// Reads and writes named settings in INI files for callers that pass wide or ANSI strings. A read
// goes through lookup or section_lines, which turn what the file holds into one string, and then
// through copy_value or copy_list, which fit that string to the caller's buffer. A write goes
// through modify, which loads, changes and saves while holding both locks. Both paths take g_lock
// first and the lock between processes second, an order any new path has to keep. The ANSI calls
// convert their arguments and share the same core, and the calls without a file argument use
// win.ini.
std::mutex g_lock;  // one load-change-save at a time within the process

// Between processes, as Windows serialises profile access machine-wide: readers share a lock file under the
// platform root, a writer holds it alone from its read to its rename.
struct ProcessesLock : qv::files::RootLock {
  // Passing false shares the lock with other readers. The callers below already hold g_lock, and
  // leaving their scope lets go of this lock before g_lock.
  explicit ProcessesLock(bool exclusive) : RootLock("profile.lock", exclusive) {}
};

// Its data() is passed on as a NUL-terminated string, which holds because the view covers a whole
// literal.
constexpr std::u16string_view kWinIni = u"win.ini";

// A list as "a\0b\0" (each item with its NUL); the final NUL is added when copied out.
std::u16string join_list(const std::vector<std::u16string> &items) {
  std::u16string out;
  for (const auto &i : items) out += i + u'\0';
  return out;
}

// The strict comparison keeps one place for the NUL. A value that just fits and one that was cut
// can give the same answer: with size 4, "abc" and "abcdef" both leave "abc" and return 3.
template <class C>
DWORD copy_value(const std::basic_string<C> &v, C *buf, DWORD size) {
  if (!buf || size == 0) return 0;
  if (v.size() < size) {
    v.copy(buf, v.size());
    buf[v.size()] = 0;
    return static_cast<DWORD>(v.size());
  }
  v.copy(buf, size - 1);
  buf[size - 1] = 0;
  return size - 1;
}

// The list "a\0b\0" is 4 characters and needs a size of 5, answering 4. With size 4 it is cut to
// its first 2 characters, two NULs follow, and the answer is 2.
template <class C>
DWORD copy_list(const std::basic_string<C> &list, C *buf, DWORD size) {
  if (!buf || size == 0) return 0;
  // Handled apart because the unsigned size - 2 further down would wrap round for a size of 1.
  if (size == 1) {
    buf[0] = 0;
    return 0;
  }
  if (list.size() + 1 <= size) {
    list.copy(buf, list.size());
    buf[list.size()] = 0;
    // An empty list brings no item NUL of its own, so the second NUL is written here; size is at
    // least 2 by now.
    if (list.empty()) buf[1] = 0;
    return static_cast<DWORD>(list.empty() ? 0 : list.size());
  }
  list.copy(buf, size - 2);
  buf[size - 2] = 0;
  buf[size - 1] = 0;
  return size - 2;
}

std::u16string default_text(LPCWSTR def) {
  std::u16string d(qv::wview(def));
  while (!d.empty() && (d.back() == u' ' || d.back() == u'\t')) d.pop_back();  // Windows drops trailing blanks
  return d;
}

// What GetPrivateProfileString finds, before the caller's buffer: a value or a list.
struct Lookup {
  std::u16string text;
  // Picks copy_list over copy_value in the callers, and with it the rule for text that does not
  // fit.
  bool is_list = false;
};

// A null app asks for the section names and wins over key; a null key asks for the key names of
// app. A file that cannot be read acts like an empty one: lists come back empty and a value falls
// back to def. The load error itself is not passed on.
Lookup lookup(LPCWSTR app, LPCWSTR key, LPCWSTR def, LPCWSTR file) {
  DWORD error = 0;
  std::lock_guard g(g_lock);
  ProcessesLock shared(false);
  auto ini = IniFile::load(qv::wview(file ? file : kWinIni.data()), error);
  if (!app) {
    return {ini ? join_list(ini->section_names()) : std::u16string(), true};
  }
  if (!key) {
    std::vector<std::u16string> keys;
    if (ini) {
      if (auto entries = ini->section(qv::wview(app)))
        for (const auto &e : *entries) keys.push_back(e.key);
    }
    return {join_list(keys), true};
  }
  if (ini) {
    if (auto v = ini->value(qv::wview(app), qv::wview(key))) return {*v, false};
  }
  // Set whenever the default is used, so also when the file exists but lacks the section or key.
  SetLastError(ERROR_FILE_NOT_FOUND);
  return {default_text(def), false};
}

// Builds "key=value" items afresh from the parsed entries, so the text shows the trimmed and
// unquoted form, not the file's own line. An unreadable file, a null app or an absent section
// gives an empty list.
std::u16string section_lines(LPCWSTR app, LPCWSTR file) {
  DWORD error = 0;
  std::lock_guard g(g_lock);
  ProcessesLock shared(false);
  auto ini = IniFile::load(qv::wview(file), error);
  std::vector<std::u16string> lines;
  if (ini && app) {
    if (auto entries = ini->section(qv::wview(app)))
      for (const auto &e : *entries) lines.push_back(e.key + u"=" + e.value);
  }
  return join_list(lines);
}

// Reads, changes and writes the file; a change that leaves nothing to do still succeeds.
template <class Change>
BOOL modify(LPCWSTR file, Change change) {
  // The exclusive lock is held from the load to the end of the save, so that a change made by
  // another process between the two cannot be overwritten. A failed load returns before change
  // runs, leaving the file as it was.
  DWORD error = 0;
  std::lock_guard g(g_lock);
  ProcessesLock exclusive(true);
  auto ini = IniFile::load(qv::wview(file), error);
  if (!ini) {
    SetLastError(error);
    return FALSE;
  }
  change(*ini);
  if (!ini->save(error)) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

// Empty text gives def, but text without digits gives 0: "abc" is 0 and "12abc" is 12. A leading
// 0x selects hexadecimal, so "0x10" is 16, while "010" stays decimal 10. The result keeps the low
// 32 bits, and "-5" comes back as 0xFFFFFFFB, which a caller reads as -5 through INT.
UINT parse_int(const std::u16string &v, INT def) {
  if (v.empty()) return static_cast<UINT>(def);
  const WCHAR *s = v.c_str();
  bool negative = false;
  if (*s == u'-' || *s == u'+') negative = *s++ == u'-';
  int base = 10;
  if (s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
    base = 16;
    s += 2;
  }
  const ULONGLONG magnitude = _wcstoui64(s, nullptr, base);
  const auto value = static_cast<UINT>(magnitude);
  return negative ? 0u - value : value;
}

// The narrow forms convert through the ANSI page and apply the same rules to the bytes.
std::u16string widen(LPCSTR s) { return qv::ansi_to_utf16(s); }
// Restores the difference between null and an empty string that the conversion loses; lookup and
// the write calls choose what to do by null.
const WCHAR *or_null(const char *given, const std::u16string &wide) { return given ? wide.c_str() : nullptr; }

}  // namespace

QVAPI DWORD WINAPI GetPrivateProfileStringW(LPCWSTR app, LPCWSTR key, LPCWSTR def, LPWSTR buf, DWORD size,
                                            LPCWSTR file) {
  const Lookup r = lookup(app, key, def, file);
  return r.is_list ? copy_list(r.text, buf, size) : copy_value(r.text, buf, size);
}

// The text is converted before it is cut, so size and the answer count bytes here, not UTF-16
// units.
QVAPI DWORD WINAPI GetPrivateProfileStringA(LPCSTR app, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size, LPCSTR file) {
  const auto wa = widen(app), wk = widen(key), wd = widen(def), wf = widen(file);
  const Lookup r = lookup(or_null(app, wa), or_null(key, wk), or_null(def, wd), or_null(file, wf));
  const std::string text = qv::utf16_to_ansi(r.text);
  return r.is_list ? copy_list(text, buf, size) : copy_value(text, buf, size);
}

QVAPI UINT WINAPI GetPrivateProfileIntW(LPCWSTR app, LPCWSTR key, INT def, LPCWSTR file) {
  if (!app || !key) return static_cast<UINT>(def);
  // The empty default makes a missing key and an empty value look alike, and parse_int turns both
  // into def.
  const Lookup r = lookup(app, key, u"", file);
  return parse_int(r.text, def);
}

QVAPI UINT WINAPI GetPrivateProfileIntA(LPCSTR app, LPCSTR key, INT def, LPCSTR file) {
  if (!app || !key) return static_cast<UINT>(def);
  const auto wa = widen(app), wk = widen(key), wf = widen(file);
  return GetPrivateProfileIntW(wa.c_str(), wk.c_str(), def, or_null(file, wf));
}

QVAPI DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR app, LPWSTR buf, DWORD size, LPCWSTR file) {
  return copy_list(section_lines(app, file), buf, size);
}

QVAPI DWORD WINAPI GetPrivateProfileSectionA(LPCSTR app, LPSTR buf, DWORD size, LPCSTR file) {
  const auto wa = widen(app), wf = widen(file);
  return copy_list(qv::utf16_to_ansi(section_lines(or_null(app, wa), or_null(file, wf))), buf, size);
}

QVAPI DWORD WINAPI GetPrivateProfileSectionNamesW(LPWSTR buf, DWORD size, LPCWSTR file) {
  // A null app makes lookup return the list of section names.
  return GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, size, file);
}

QVAPI DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR buf, DWORD size, LPCSTR file) {
  return GetPrivateProfileStringA(nullptr, nullptr, nullptr, buf, size, file);
}

// A null key removes the whole section and a null value removes one key. Unlike the read calls
// through lookup, a null file is refused here instead of meaning win.ini.
QVAPI BOOL WINAPI WritePrivateProfileStringW(LPCWSTR app, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  if (!app || !file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return modify(file, [&](IniFile &ini) {
    if (!key) ini.erase_section(qv::wview(app));
    else if (!value) ini.erase_key(qv::wview(app), qv::wview(key));
    else ini.set(qv::wview(app), qv::wview(key), qv::wview(value));
  });
}

QVAPI BOOL WINAPI WritePrivateProfileStringA(LPCSTR app, LPCSTR key, LPCSTR value, LPCSTR file) {
  const auto wa = widen(app), wk = widen(key), wv = widen(value), wf = widen(file);
  return WritePrivateProfileStringW(or_null(app, wa), or_null(key, wk), or_null(value, wv), or_null(file, wf));
}

QVAPI BOOL WINAPI WritePrivateProfileSectionW(LPCWSTR app, LPCWSTR lines, LPCWSTR file) {
  if (!app || !file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::u16string> body;
  // Items follow one another, each with its NUL, and an empty item ends the list: "a=1\0b=2\0\0"
  // gives two lines. The list is taken apart before modify takes the locks.
  for (const WCHAR *p = lines; p && *p; p += qv::wlen(p) + 1) body.emplace_back(p);
  return modify(file, [&](IniFile &ini) {
    // Null lines remove the section, while an empty list goes to replace_section with no lines.
    if (!lines) ini.erase_section(qv::wview(app));
    else ini.replace_section(qv::wview(app), body);
  });
}

QVAPI BOOL WINAPI WritePrivateProfileSectionA(LPCSTR app, LPCSTR lines, LPCSTR file) {
  // Rebuilds the list item by item, since converting it as one string would stop at the first NUL.
  // The last NUL added forms the empty item that ends the wide list. Null lines also leave a NUL
  // here, so the call below tests lines itself to keep removal apart from an empty list.
  std::u16string wide_lines;
  for (const char *p = lines; p && *p; p += std::char_traits<char>::length(p) + 1) wide_lines += widen(p) + u'\0';
  wide_lines += u'\0';
  const auto wa = widen(app), wf = widen(file);
  return WritePrivateProfileSectionW(or_null(app, wa), lines ? wide_lines.c_str() : nullptr, or_null(file, wf));
}

QVAPI DWORD WINAPI GetProfileStringW(LPCWSTR app, LPCWSTR key, LPCWSTR def, LPWSTR buf, DWORD size) {
  return GetPrivateProfileStringW(app, key, def, buf, size, kWinIni.data());
}
QVAPI DWORD WINAPI GetProfileStringA(LPCSTR app, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size) {
  return GetPrivateProfileStringA(app, key, def, buf, size, "win.ini");
}
QVAPI UINT WINAPI GetProfileIntW(LPCWSTR app, LPCWSTR key, INT def) {
  return GetPrivateProfileIntW(app, key, def, kWinIni.data());
}
QVAPI UINT WINAPI GetProfileIntA(LPCSTR app, LPCSTR key, INT def) { return GetPrivateProfileIntA(app, key, def, "win.ini"); }
QVAPI BOOL WINAPI WriteProfileStringW(LPCWSTR app, LPCWSTR key, LPCWSTR value) {
  // The file has to be named, because the write call refuses null.
  return WritePrivateProfileStringW(app, key, value, kWinIni.data());
}
QVAPI BOOL WINAPI WriteProfileStringA(LPCSTR app, LPCSTR key, LPCSTR value) {
  return WritePrivateProfileStringA(app, key, value, "win.ini");
}
