// Folder names: temporary files, full path names, the current, system and Windows folders, free space.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "files/files.h"
#include "handles/ansi.h"
#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "win/errors.h"

using namespace qv::files;
using qv::kernel::copy_out;
using qv::kernel::from_ansi;
using qv::kernel::to_ansi;

namespace {

bool is_sep(char16_t c) { return c == u'\\' || c == u'/'; }

// The process's working folder in Windows form. If the host can't tell it, for example because the
// folder was removed, the host root is used instead.
std::u16string current_directory() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return qv::windows_path(ec ? std::string("/") : cwd.string());
}

// Makes a folder named in Windows form exist; returns it.
std::u16string ensure_folder(const std::u16string &win) {
  // Creation errors are dropped on purpose of the signature: the name is returned whether or not
  // the folder could be made, and a later use of it meets the error.
  if (auto host = qv::host_path(win)) {
    std::error_code ec;
    std::filesystem::create_directories(*host, ec);
  }
  return win;
}

std::u16string windows_folder() { return ensure_folder(u"C:\\Windows"); }
std::u16string system_folder() { return ensure_folder(u"C:\\Windows\\System32"); }

// The separator is added after ensure_folder, so the result can be joined directly with a file
// name.
std::u16string temp_folder() {
  return ensure_folder(u"C:\\Users\\" + qv::platform::settings().user_name + u"\\AppData\\Local\\Temp") + u"\\";
}

// Windows' full-path rules: relative names join the current folder (or the current folder of their drive),
// "." and ".." are folded, trailing dots and spaces of a component are dropped, separators become '\'.
std::u16string full_path(std::u16string_view in) {
  std::u16string s(in);
  for (auto &c : s)
    if (c == u'/') c = u'\\';
  // A name with the "\\?\" prefix goes back without folding or trimming; just its slashes have
  // been changed.
  if (s.rfind(u"\\\\?\\", 0) == 0) return s;
  std::u16string prefix;  // "C:" or "\\server\share"
  std::u16string rest;
  std::u16string cwd = current_directory();
  if (s.rfind(u"\\\\", 0) == 0) {
    // For "\\srv\share\dir\f" the prefix becomes "\\srv\share" and the rest "\dir\f", so ".."
    // can't climb above the share. Without a share, or with nothing after it, the prefix takes the
    // whole name and the rest is empty.
    size_t server_end = s.find(u'\\', 2);
    size_t share_end = server_end == std::u16string::npos ? std::u16string::npos : s.find(u'\\', server_end + 1);
    prefix = s.substr(0, share_end);
    rest = share_end == std::u16string::npos ? u"" : s.substr(share_end);
  } else if (s.size() >= 2 && s[1] == u':') {
    prefix = s.substr(0, 2);
    prefix[0] = static_cast<char16_t>(qv::fold_case(prefix[0]));
    rest = s.substr(2);
    // With the current folder "C:\work", "C:f" becomes "\work\f" on drive C:, while "D:f" becomes
    // "\f" on D:.
    if (rest.empty() || !is_sep(rest[0])) {
      // Drive-relative: the current folder when it is on that drive, else the drive's root.
      std::u16string base = qv::iequals(cwd.substr(0, 2), prefix) ? cwd.substr(2) : u"";
      rest = base + u"\\" + rest;
    }
  } else if (!s.empty() && s[0] == u'\\') {
    // A name that starts with one separator is rooted on the current drive, so just the drive is
    // taken from the current folder.
    prefix = cwd.substr(0, 2);
    rest = s;
  } else {
    prefix = cwd.substr(0, 2);
    // In a drive root this yields a doubled separator, as in "\\f"; the loop below drops the empty
    // component.
    rest = cwd.substr(2) + u"\\" + s;
  }
  // Noted before the split, which loses it: "C:\a\" keeps its final separator and "C:\a" gets
  // none.
  bool trailing = !rest.empty() && rest.back() == u'\\';
  std::vector<std::u16string> parts;
  size_t i = 0;
  // The test is <= so that a last component ending at rest.size() is handled; after it i is size +
  // 1 and the loop ends. An empty rest makes one pass with an empty component.
  while (i <= rest.size()) {
    size_t j = rest.find(u'\\', i);
    if (j == std::u16string::npos) j = rest.size();
    std::u16string c = rest.substr(i, j - i);
    i = j + 1;
    // This must come before the trimming of dots, which would turn ".." into nothing. At the root
    // there is no part to remove, so "C:\..\a" gives "C:\a".
    if (c == u".." ) {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    while (!c.empty() && (c.back() == u'.' || c.back() == u' ')) c.pop_back();
    // A "." has been trimmed to nothing by now and drops out here, as do doubled separators.
    // "C:\a\.\b\..\c." therefore leaves the parts "a" and "c" and returns "C:\a\c".
    if (!c.empty()) parts.push_back(c);
  }
  std::u16string out = prefix;
  for (auto &p : parts) out += u"\\" + p;
  // With no parts left the separator is needed: "C:" alone would mean the current folder of the
  // drive, not its root.
  if (parts.empty() || trailing) out += u"\\";
  return out;
}

// The two overloads let existing_name and the W and A calls share code: the type of the buffer
// decides whether the name is converted before copy_out.
UINT folder_out(const std::u16string &folder, WCHAR *buf, UINT size) { return copy_out(folder, buf, size); }
UINT folder_out(const std::u16string &folder, char *buf, UINT size) { return copy_out(to_ansi(folder), buf, size); }

// Checks that a name exists and hands it back unchanged (the layer keeps no short names).
template <class C>
DWORD existing_name(const std::optional<std::u16string> &name, C *buf, DWORD size) {
  // fail returns FALSE, which is 0, the value these calls use for failure.
  if (!name) return fail(ERROR_INVALID_PARAMETER);
  auto host = qv::host_path(*name);
  if (!host) return fail(ERROR_INVALID_NAME);
  struct stat st;
  if (stat(host->c_str(), &st) != 0) return fail_errno(errno, *host);
  return folder_out(*name, buf, size);
}

// Takes the lowest digit first and inserts it at the front: 0x2F puts down "F", then "2" before
// it. The do loop runs at least once, so 0 gives "0".
std::u16string hex(UINT v) {
  static constexpr char16_t digits[] = u"0123456789ABCDEF";
  std::u16string s;
  do {
    s.insert(s.begin(), digits[v & 0xF]);
    v >>= 4;
  } while (v);
  return s;
}

UINT random_start() {
  uint16_t r = 0;
  if (getrandom(&r, sizeof r, 0) != sizeof r) r = static_cast<uint16_t>(getpid() ^ gettid());
  // Zero is replaced by 1 because GetTempFileNameW returns the number, and a return of 0 means
  // failure.
  return r ? r : 1;
}

}  // namespace

QVAPI DWORD WINAPI GetTempPathW(DWORD size, LPWSTR buf) { return folder_out(temp_folder(), buf, size); }
QVAPI DWORD WINAPI GetTempPathA(DWORD size, LPSTR buf) { return folder_out(temp_folder(), buf, size); }

QVAPI UINT WINAPI GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR out) {
  if (!path || !out) return fail(ERROR_INVALID_PARAMETER);
  std::u16string folder(qv::wview(path));
  auto host = qv::host_path(folder);
  struct stat st;
  // The folder must exist already; a missing folder and a name that is not a folder get the same
  // error.
  if (!host || stat(host->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(ERROR_DIRECTORY);
  if (folder.empty() || !is_sep(folder.back())) folder += u'\\';
  std::u16string pre(qv::wview(prefix).substr(0, 3));
  // Folder, up to three characters of prefix, hex number and extension: "C:\t\" with "abc" and 31
  // gives "C:\t\abc1F.tmp".
  auto name_for = [&](UINT n) { return folder + pre + hex(n) + u".tmp"; };
  // A number given by the caller just forms a name: no file is made and no check is done for an
  // existing one.
  if (unique) {
    unique &= 0xFFFF;
    std::u16string name = name_for(unique);
    // out is taken to hold MAX_PATH units, so a name may have at most MAX_PATH - 1 besides its
    // terminator.
    if (name.size() >= MAX_PATH) return fail(ERROR_BUFFER_OVERFLOW);
    std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    return unique;
  }
  // Numbers start at a random point and the file is made with O_EXCL, so two callers never get one name.
  UINT n = random_start();
  // The number wraps from 0xFFFF to 1, skipping 0, so 0xFFFF tries cover each value from 1 to
  // 0xFFFF once.
  for (int tries = 0; tries < 0xFFFF; ++tries, n = n == 0xFFFF ? 1 : n + 1) {
    std::u16string name = name_for(n);
    if (name.size() >= MAX_PATH) return fail(ERROR_BUFFER_OVERFLOW);
    auto file = qv::host_path(name);
    if (!file) return fail(ERROR_INVALID_NAME);
    int fd = open(file->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // A taken name leads to the next number; other errors, such as a folder without write
    // permission, would repeat for each number and end the search.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return fail_errno(errno, *file);
    // The empty file stays behind and keeps the name reserved for the caller.
    close(fd);
    std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    return n;
  }
  return fail(ERROR_FILE_EXISTS);
}

QVAPI UINT WINAPI GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR out) {
  auto wpath = from_ansi(path);
  auto wprefix = from_ansi(prefix);
  if (!wpath || !out) return fail(ERROR_INVALID_PARAMETER);
  WCHAR wide[MAX_PATH];
  UINT r = GetTempFileNameW(wpath->c_str(), wprefix ? wprefix->c_str() : nullptr, unique, wide);
  if (r) {
    std::string a = to_ansi(qv::wview(wide));
    // The narrow name may be longer than the wide one, so the copy is limited to MAX_PATH bytes
    // and the last byte set to zero. out must have room for MAX_PATH bytes, however short the name
    // is.
    std::memcpy(out, a.c_str(), std::min<size_t>(a.size() + 1, MAX_PATH));
    out[MAX_PATH - 1] = 0;
  }
  return r;
}

QVAPI DWORD WINAPI GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buf, LPWSTR *file_part) {
  if (!name || !*name) return fail(ERROR_INVALID_NAME);
  std::u16string full = full_path(qv::wview(name));
  DWORD r = copy_out(full, buf, size);
  // file_part points into the caller's buffer, so it is set when the path fitted, which r < size
  // shows. For a path ending in a separator there is no file part and it becomes null.
  if (file_part && r < size && buf) {
    size_t cut = full.find_last_of(u'\\');
    *file_part = cut + 1 < full.size() ? buf + cut + 1 : nullptr;
  }
  return r;
}

QVAPI DWORD WINAPI GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buf, LPSTR *file_part) {
  auto wide = from_ansi(name);
  if (!wide || wide->empty()) return fail(ERROR_INVALID_NAME);
  // The path is converted before the last separator is sought, because offsets in the wide text
  // need not hold in the narrow one.
  std::string full = to_ansi(full_path(*wide));
  DWORD r = copy_out(full, buf, size);
  if (file_part && r < size && buf) {
    size_t cut = full.find_last_of('\\');
    *file_part = cut + 1 < full.size() ? buf + cut + 1 : nullptr;
  }
  return r;
}

QVAPI DWORD WINAPI GetCurrentDirectoryW(DWORD size, LPWSTR buf) { return copy_out(current_directory(), buf, size); }
QVAPI DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buf) {
  return copy_out(to_ansi(current_directory()), buf, size);
}

QVAPI BOOL WINAPI SetCurrentDirectoryW(LPCWSTR name) {
  auto host = map_path(name);
  if (!host) return FALSE;
  struct stat st;
  if (stat(host->c_str(), &st) != 0) return fail_errno(errno, *host);
  if (!S_ISDIR(st.st_mode)) return fail(ERROR_DIRECTORY);
  // The working folder belongs to the whole process: this changes how relative names resolve in
  // every thread, and what current_directory returns.
  if (chdir(host->c_str()) != 0) return fail_errno(errno, *host);
  return TRUE;
}

QVAPI BOOL WINAPI SetCurrentDirectoryA(LPCSTR name) {
  auto wide = from_ansi(name);
  return SetCurrentDirectoryW(wide ? wide->c_str() : nullptr);
}

QVAPI UINT WINAPI GetSystemDirectoryW(LPWSTR buf, UINT size) { return folder_out(system_folder(), buf, size); }
QVAPI UINT WINAPI GetSystemDirectoryA(LPSTR buf, UINT size) { return folder_out(system_folder(), buf, size); }
QVAPI UINT WINAPI GetWindowsDirectoryW(LPWSTR buf, UINT size) { return folder_out(windows_folder(), buf, size); }
QVAPI UINT WINAPI GetWindowsDirectoryA(LPSTR buf, UINT size) { return folder_out(windows_folder(), buf, size); }
QVAPI UINT WINAPI GetSystemWindowsDirectoryW(LPWSTR buf, UINT size) { return folder_out(windows_folder(), buf, size); }

QVAPI DWORD WINAPI GetShortPathNameW(LPCWSTR long_path, LPWSTR buf, DWORD size) {
  // A null pointer becomes an empty optional, the same form from_ansi gives the A call, so
  // existing_name checks for it in one place.
  return existing_name(long_path ? std::optional<std::u16string>(qv::wview(long_path)) : std::nullopt, buf, size);
}
QVAPI DWORD WINAPI GetShortPathNameA(LPCSTR long_path, LPSTR buf, DWORD size) {
  return existing_name(from_ansi(long_path), buf, size);
}
QVAPI DWORD WINAPI GetLongPathNameW(LPCWSTR short_path, LPWSTR buf, DWORD size) {
  return existing_name(short_path ? std::optional<std::u16string>(qv::wview(short_path)) : std::nullopt, buf, size);
}

QVAPI BOOL WINAPI GetDiskFreeSpaceExW(LPCWSTR dir, PULARGE_INTEGER avail, PULARGE_INTEGER total,
                                      PULARGE_INTEGER free_bytes) {
  // A null name asks about the file system that holds the current folder.
  std::u16string name = dir ? std::u16string(qv::wview(dir)) : current_directory();
  auto host = qv::host_path(name);
  if (!host) return fail(ERROR_INVALID_NAME);
  struct statvfs vfs;
  if (statvfs(host->c_str(), &vfs) != 0) return fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : error_from_errno(errno));
  // f_bavail counts the blocks open to ordinary users, f_bfree also those reserved for root, so
  // avail can be less than free_bytes. Counts are in units of f_frsize: 1000 blocks of 4096 bytes
  // are 4096000. The cast makes the product 64 bits wide.
  if (avail) avail->QuadPart = static_cast<ULONGLONG>(vfs.f_bavail) * vfs.f_frsize;
  if (total) total->QuadPart = static_cast<ULONGLONG>(vfs.f_blocks) * vfs.f_frsize;
  if (free_bytes) free_bytes->QuadPart = static_cast<ULONGLONG>(vfs.f_bfree) * vfs.f_frsize;
  return TRUE;
}
