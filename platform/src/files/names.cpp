// Operations on names: delete, copy, move, folders and attributes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <mutex>

#include "files/files.h"
#include "handles/ansi.h"
#include "qv/files.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "win/errors.h"

using namespace qv::files;
using qv::kernel::from_ansi;

namespace {

// Deleting or renaming a file needs every open of it to share delete.
bool delete_allowed(const std::string &host) {
  // Without a key there is no file identity to look up in the sharing table, so nothing can
  // conflict; the operation that follows reports its own error. The request itself shares
  // everything, which leaves the existing opens to decide.
  auto key = key_of(host);
  return !key || sharing_allows(*key, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

// Held while the list of pending renames is appended to or read, so a reader in this process does
// not meet a half-written line.
std::mutex g_pending_mutex;

// Appends one line: the source, a tab, the target. A null target leaves the second field empty; in
// Windows a delayed move without a target means deletion.
BOOL record_pending_rename(LPCWSTR from, LPCWSTR to) {
  std::lock_guard lock(g_pending_mutex);
  std::ofstream out(qv::pending_renames_file(), std::ios::app);
  out << qv::to_utf8(qv::wview(from)) << '\t' << (to ? qv::to_utf8(qv::wview(to)) : std::string()) << '\n';
  if (!out) return fail(ERROR_WRITE_FAULT);
  return TRUE;
}

// The pointer belongs to the optional. In the A calls below that is a temporary, which lives until
// the full expression ends, so it outlasts the wide call; the pointer must not be stored for later
// use.
const WCHAR *wide_or_null(const std::optional<std::u16string> &s) { return s ? s->c_str() : nullptr; }

}  // namespace

namespace qv {

std::filesystem::path pending_renames_file() { return platform::root() / "pending-renames.txt"; }

std::vector<PendingRename> pending_renames() {
  std::lock_guard lock(g_pending_mutex);
  std::vector<PendingRename> out;
  std::ifstream in(pending_renames_file());
  std::string line;
  while (std::getline(in, line)) {
    auto tab = line.find('\t');
    // Lines without a tab are skipped. A file that doesn't exist yet gives no lines, and so an
    // empty list.
    if (tab == std::string::npos) continue;
    out.push_back({to_utf16(line.substr(0, tab)), to_utf16(line.substr(tab + 1))});
  }
  return out;
}

}  // namespace qv

QVAPI BOOL WINAPI DeleteFileW(LPCWSTR name) {
  auto host = map_path(name);
  if (!host) return FALSE;
  struct stat st;
  // lstat looks at a symbolic link itself, which matches unlink: the link is removed, not its
  // target.
  if (lstat(host->c_str(), &st) != 0) return fail_errno(errno, *host);
  // Folders are refused here and have to go through RemoveDirectoryW.
  if (S_ISDIR(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
  if (is_read_only(*host, st)) return fail(ERROR_ACCESS_DENIED);
  if (!delete_allowed(*host)) return fail(ERROR_SHARING_VIOLATION);
  if (unlink(host->c_str()) != 0) return fail_errno(errno, *host);
  return TRUE;
}

QVAPI BOOL WINAPI DeleteFileA(LPCSTR name) { return DeleteFileW(wide_or_null(from_ansi(name))); }

QVAPI BOOL WINAPI CopyFileW(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists) {
  auto src = map_path(from);
  if (!src) return FALSE;
  auto dst = map_path(to);
  if (!dst) return FALSE;
  struct stat st;
  if (stat(src->c_str(), &st) != 0) return fail_errno(errno, *src);
  auto skey = key_of(*src);
  // The source is read with read sharing; the target is replaced whole.
  if (skey && !sharing_allows(*skey, FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE))
    return fail(ERROR_SHARING_VIOLATION);
  struct stat dst_st;
  if (stat(dst->c_str(), &dst_st) == 0) {
    if (fail_if_exists) return fail(ERROR_FILE_EXISTS);
    if (S_ISDIR(dst_st.st_mode)) return fail(ERROR_ACCESS_DENIED);
    // Source and target may be one file under two names, through a link for example. Device and
    // inode reveal that, and the copy is refused before the target is opened and its contents,
    // which are also the source, are lost.
    if (skey && skey->dev == dst_st.st_dev && skey->ino == dst_st.st_ino) return fail(ERROR_SHARING_VIOLATION);
    if (is_read_only(*dst, dst_st)) return fail(ERROR_ACCESS_DENIED);
    auto dkey = key_of(*dst);
    // The target is asked for with write access and no sharing, since its contents are about to be
    // replaced under anyone who has it open.
    if (dkey && !sharing_allows(*dkey, FILE_WRITE_DATA, 0)) return fail(ERROR_SHARING_VIOLATION);
  }
  // fail_if_exists is passed on because the target may have appeared since the stat above.
  return copy_contents(*src, *dst, fail_if_exists);
}

QVAPI BOOL WINAPI CopyFileA(LPCSTR from, LPCSTR to, BOOL fail_if_exists) {
  return CopyFileW(wide_or_null(from_ansi(from)), wide_or_null(from_ansi(to)), fail_if_exists);
}

QVAPI BOOL WINAPI MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  // A delayed move is just recorded: neither name is mapped or checked, and no file is touched
  // now.
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
    if (!from) return fail(ERROR_INVALID_PARAMETER);
    return record_pending_rename(from, to);
  }
  auto src = map_path(from);
  if (!src) return FALSE;
  if (!to) return fail(ERROR_INVALID_PARAMETER);
  auto dst = map_path(to);
  if (!dst) return FALSE;
  struct stat st, dst_st;
  if (lstat(src->c_str(), &st) != 0) return fail_errno(errno, *src);
  if (!delete_allowed(*src)) return fail(ERROR_SHARING_VIOLATION);
  bool same = false;
  if (lstat(dst->c_str(), &dst_st) == 0) {
    // When both names lead to the same file there is nothing to replace, so the checks below are
    // skipped and the move is not refused because its target exists.
    same = st.st_dev == dst_st.st_dev && st.st_ino == dst_st.st_ino;
    if (!same) {
      if (!(flags & MOVEFILE_REPLACE_EXISTING)) return fail(ERROR_ALREADY_EXISTS);
      // Replacement is for files: it is refused when either side is a folder, even with
      // MOVEFILE_REPLACE_EXISTING.
      if (S_ISDIR(dst_st.st_mode) || S_ISDIR(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
      if (is_read_only(*dst, dst_st)) return fail(ERROR_ACCESS_DENIED);
      // The old target disappears in the rename, so its opens must allow deletion just as those of
      // the source must.
      if (!delete_allowed(*dst)) return fail(ERROR_SHARING_VIOLATION);
    }
  }
  if (rename(src->c_str(), dst->c_str()) == 0) return TRUE;
  // EXDEV is the one error with a fallback: the host can't rename from one file system to another.
  if (errno != EXDEV) return fail_errno(errno, *dst);
  // Across file systems a file is copied and the source removed, as MOVEFILE_COPY_ALLOWED asks.
  if (!(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(st.st_mode)) return fail(ERROR_NOT_SAME_DEVICE);
  // The source is removed after the copy has succeeded; a failed copy returns first and leaves it
  // in place.
  if (!copy_contents(*src, *dst, false)) return FALSE;
  unlink(src->c_str());
  return TRUE;
}

// No MOVEFILE_REPLACE_EXISTING is passed, so a different file at the target makes the call fail
// with ERROR_ALREADY_EXISTS.
QVAPI BOOL WINAPI MoveFileW(LPCWSTR from, LPCWSTR to) { return MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED); }

QVAPI BOOL WINAPI MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  return MoveFileExW(wide_or_null(from_ansi(from)), wide_or_null(from_ansi(to)), flags);
}

QVAPI BOOL WINAPI MoveFileA(LPCSTR from, LPCSTR to) { return MoveFileExA(from, to, MOVEFILE_COPY_ALLOWED); }

QVAPI BOOL WINAPI CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES) {
  auto host = map_path(name);
  if (!host) return FALSE;
  // Makes one level: with a missing parent mkdir gives ENOENT, reported as ERROR_PATH_NOT_FOUND.
  // The host's umask can take bits from the mode 0755.
  if (mkdir(host->c_str(), 0755) == 0) return TRUE;
  if (errno == EEXIST) return fail(ERROR_ALREADY_EXISTS);
  return fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : error_from_errno(errno, *host));
}

QVAPI BOOL WINAPI CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES sa) {
  return CreateDirectoryW(wide_or_null(from_ansi(name)), sa);
}

QVAPI BOOL WINAPI RemoveDirectoryW(LPCWSTR name) {
  auto host = map_path(name);
  if (!host) return FALSE;
  struct stat st;
  if (lstat(host->c_str(), &st) != 0) return fail_errno(errno, *host);
  if (!S_ISDIR(st.st_mode)) return fail(ERROR_DIRECTORY);
  if (is_read_only(*host, st)) return fail(ERROR_ACCESS_DENIED);
  if (!delete_allowed(*host)) return fail(ERROR_SHARING_VIOLATION);
  if (rmdir(host->c_str()) == 0) return TRUE;
  // rmdir removes empty folders, and POSIX lets a host report a full one with either ENOTEMPTY or
  // EEXIST.
  return fail(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY : error_from_errno(errno, *host));
}

QVAPI BOOL WINAPI RemoveDirectoryA(LPCSTR name) { return RemoveDirectoryW(wide_or_null(from_ansi(name))); }

QVAPI DWORD WINAPI GetFileAttributesW(LPCWSTR name) {
  auto host = map_path(name);
  if (!host) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (stat(host->c_str(), &st) != 0) {
    // fail_errno is called to set the last error; its FALSE can't be returned, since 0 would read
    // as a set of attributes rather than as a failure.
    fail_errno(errno, *host);
    return INVALID_FILE_ATTRIBUTES;
  }
  return attributes_of(*host, st);
}

QVAPI DWORD WINAPI GetFileAttributesA(LPCSTR name) { return GetFileAttributesW(wide_or_null(from_ansi(name))); }

QVAPI BOOL WINAPI SetFileAttributesW(LPCWSTR name, DWORD attrs) {
  auto host = map_path(name);
  if (!host) return FALSE;
  struct stat st;
  // stat comes first so that a missing file is reported before any attribute is stored.
  if (stat(host->c_str(), &st) != 0) return fail_errno(errno, *host);
  // The error is taken from errno, so store_attributes must leave errno set when it returns false.
  if (!store_attributes(*host, attrs)) return fail_errno(errno, *host);
  return TRUE;
}

QVAPI BOOL WINAPI SetFileAttributesA(LPCSTR name, DWORD attrs) {
  return SetFileAttributesW(wide_or_null(from_ansi(name)), attrs);
}

QVAPI BOOL WINAPI GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  if (level != GetFileExInfoStandard || !info) return fail(ERROR_INVALID_PARAMETER);
  auto host = map_path(name);
  if (!host) return FALSE;
  struct stat st;
  if (stat(host->c_str(), &st) != 0) return fail_errno(errno, *host);
  auto *out = static_cast<WIN32_FILE_ATTRIBUTE_DATA *>(info);
  out->dwFileAttributes = attributes_of(*host, st);
  // No file is open here, so -1 stands in for the descriptor and the path identifies the file.
  file_times(-1, *host, &out->ftCreationTime, &out->ftLastAccessTime, &out->ftLastWriteTime);
  // Folders report a size of 0, whatever the host gives for them. For files the size is split in
  // two: 4294967301 bytes become a high part of 1 and a low part of 5.
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  out->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  out->nFileSizeLow = static_cast<DWORD>(size);
  return TRUE;
}
