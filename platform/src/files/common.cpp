// Sharing table, error mapping, attributes and file times for the file calls.
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "files/files.h"
#include "qv/paths.h"
#include "qv/text.h"
#include "win/errors.h"

namespace qv::files {
namespace {

// Holds what the file calls share: the table of open files that enforces Windows sharing, and the
// translation of errors, attributes, times and contents between Windows and the host. The table is
// keyed by device and inode, so two paths to one file meet in one Node. An open enters it through
// register_open and leaves in the FileObject destructor, which also carries out a pending delete.
// One mutex guards the table. Attributes without a host counterpart live in an extended attribute,
// which copying carries along.
struct KeyLess {
  bool operator()(const FileKey &a, const FileKey &b) const {
    return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
  }
};

struct Node {
  std::vector<FileObject *> opens;
  // Set when a delete-on-close handle closes and never cleared, so the file goes when the last
  // open of it ends, whichever handle that is.
  bool delete_pending = false;
  std::string path;
};

// The mutex and the map below are allocated once and never destroyed, so a FileObject released
// during process exit can still use them.
std::mutex &share_mutex() {
  static auto *m = new std::mutex;
  return *m;
}
std::map<FileKey, Node, KeyLess> &nodes() {
  static auto *n = new std::map<FileKey, Node, KeyLess>;
  return *n;
}

constexpr DWORD kRead = FILE_READ_DATA, kWrite = FILE_WRITE_DATA, kDelete = DELETE;

// The test runs both ways: each side's access must be permitted by the other's share mode. A
// reader that shares only reading conflicts with an existing writer even if that writer shares
// everything.
bool conflicts(DWORD access, DWORD share, DWORD other_access, DWORD other_share) {
  // An open for attributes only takes no part in sharing.
  if (!(access & (kRead | kWrite | kDelete)) || !(other_access & (kRead | kWrite | kDelete))) return false;
  auto denied = [](DWORD acc, DWORD sh) {
    return ((acc & kRead) && !(sh & FILE_SHARE_READ)) || ((acc & kWrite) && !(sh & FILE_SHARE_WRITE)) ||
           ((acc & kDelete) && !(sh & FILE_SHARE_DELETE));
  };
  return denied(access, other_share) || denied(other_access, share);
}

constexpr const char *kAttrName = "user.qv.attributes";
constexpr DWORD kStoredAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A missing attribute and one of the wrong size both count as nothing stored, which callers treat
// differently from a stored 0.
std::optional<DWORD> stored_attributes(const std::string &host) {
  DWORD v = 0;
  if (getxattr(host.c_str(), kAttrName, &v, sizeof v) != sizeof v) return std::nullopt;
  return v;
}

}  // namespace

FileObject::~FileObject() {
  // The path is copied out under the lock, so that closing and deleting happen after the mutex is
  // released.
  std::string doomed;
  {
    std::lock_guard lock(share_mutex());
    auto it = nodes().find(key);
    if (it != nodes().end()) {
      auto &opens = it->second.opens;
      std::erase(opens, this);
      if (delete_on_close) it->second.delete_pending = true;
      if (opens.empty()) {
        if (it->second.delete_pending) doomed = it->second.path;
        nodes().erase(it);
      }
    }
  }
  if (fd >= 0) close(fd);
  if (!doomed.empty()) {
    if (directory) rmdir(doomed.c_str());
    else unlink(doomed.c_str());
  }
}

// Reduces a Windows access mask to the three bits that sharing compares. Execute counts as read
// and append as write, while a mask asking for attributes only becomes 0 and so conflicts with
// nothing.
DWORD normalised_access(DWORD desired, bool delete_on_close) {
  DWORD a = 0;
  if (desired & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA | FILE_EXECUTE | GENERIC_EXECUTE)) a |= kRead;
  if (desired & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) a |= kWrite;
  if ((desired & (DELETE | GENERIC_ALL)) || delete_on_close) a |= kDelete;
  return a;
}

// Checking and adding happen under one lock, so two conflicting opens cannot both pass. The table
// keeps a bare pointer, which the destructor takes out again. The node remembers the path of the
// latest open, and that is the name a pending delete removes.
bool register_open(FileObject &f) {
  std::lock_guard lock(share_mutex());
  Node &n = nodes()[f.key];
  for (FileObject *o : n.opens)
    if (conflicts(f.access, f.share, o->access, o->share)) return false;
  n.opens.push_back(&f);
  n.path = f.path;
  return true;
}

// Only asks and registers nothing, so another open may change the answer as soon as the lock is
// released.
bool sharing_allows(const FileKey &key, DWORD access, DWORD share) {
  std::lock_guard lock(share_mutex());
  auto it = nodes().find(key);
  if (it == nodes().end()) return true;
  for (FileObject *o : it->second.opens)
    if (conflicts(access, share, o->access, o->share)) return false;
  return true;
}

std::optional<FileKey> key_of(const std::string &host) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return std::nullopt;
  return FileKey{st.st_dev, st.st_ino};
}

DWORD error_from_errno(int err, const std::string &host) {
  switch (err) {
    // Windows tells a missing file from a missing directory, while ENOENT covers both, so the
    // parent is looked up. For /a/b/c.txt the result is ERROR_FILE_NOT_FOUND if /a/b is a
    // directory and ERROR_PATH_NOT_FOUND otherwise.
    case ENOENT: {
      if (host.empty()) return ERROR_FILE_NOT_FOUND;
      auto slash = host.find_last_of('/');
      std::string parent = slash == 0 ? "/" : host.substr(0, slash);
      struct stat st;
      return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EBUSY: return ERROR_BUSY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
  }
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL fail_errno(int err, const std::string &host) { return fail(error_from_errno(err, host)); }

// Sets the last error whenever it returns nothing, so callers can return their failure value
// directly.
std::optional<std::string> map_path(LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  if (!*name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  auto host = host_path(wview(name));
  if (!host) SetLastError(ERROR_INVALID_NAME);
  return host;
}

// For files the owner's write bit decides. On a directory that bit governs creating entries in it,
// so the stored attribute is used instead.
bool is_read_only(const std::string &host, const struct stat &st) {
  if (!S_ISDIR(st.st_mode)) return !(st.st_mode & S_IWUSR);
  auto v = stored_attributes(host);
  return v && (*v & FILE_ATTRIBUTE_READONLY);
}

DWORD attributes_of(const std::string &host, const struct stat &st) {
  DWORD a = 0;
  auto stored = stored_attributes(host);
  if (S_ISDIR(st.st_mode)) {
    a = FILE_ATTRIBUTE_DIRECTORY | (stored ? *stored & (kStoredAttributes | FILE_ATTRIBUTE_READONLY) : 0);
  } else {
    // A file with nothing stored reports ARCHIVE, while a stored 0 on a writable regular file ends
    // up as NORMAL, since Windows never reports an empty set.
    a = stored ? *stored & kStoredAttributes : FILE_ATTRIBUTE_ARCHIVE;
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    if (!S_ISREG(st.st_mode)) a |= FILE_ATTRIBUTE_DEVICE;
  }
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

bool store_attributes(const std::string &host, DWORD attrs) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    DWORD v = attrs & (kStoredAttributes | FILE_ATTRIBUTE_READONLY);
    setxattr(host.c_str(), kAttrName, &v, sizeof v, 0);
    return true;
  }
  mode_t mode = st.st_mode & 07777;
  // Read-only removes all write bits, but clearing it gives back the owner's alone: 0664 becomes
  // 0444 and then 0644.
  mode = (attrs & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
  if (chmod(host.c_str(), mode) != 0) return false;
  DWORD v = attrs & kStoredAttributes;
  // Where the file system keeps no extended attributes only read-only survives.
  setxattr(host.c_str(), kAttrName, &v, sizeof v, 0);
  return true;
}

// FILETIME counts 100 ns units from 1601-01-01.
constexpr int64_t kEpochDelta = 11644473600LL;

FILETIME to_filetime(const struct timespec &ts) {
  // Unix time 0 becomes 116444736000000000. Anything finer than 100 ns is cut off.
  uint64_t v = static_cast<uint64_t>((ts.tv_sec + kEpochDelta) * 10000000LL + ts.tv_nsec / 100);
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

struct timespec to_timespec(const FILETIME &ft) {
  int64_t v = static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  struct timespec ts;
  ts.tv_sec = v / 10000000LL - kEpochDelta;
  // The remainder is taken while the value still counts from 1601, so tv_nsec is not negative for
  // dates before 1970 either.
  ts.tv_nsec = (v % 10000000LL) * 100;
  return ts;
}

// Uses the descriptor when there is one and the path otherwise. If statx fails the outputs stay as
// they were, so callers should set them beforehand.
void file_times(int fd, const std::string &host, FILETIME *created, FILETIME *accessed, FILETIME *written) {
  struct statx sx;
  int r = fd >= 0 ? statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx)
                  : statx(AT_FDCWD, host.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx);
  if (r != 0) return;
  auto conv = [](const struct statx_timestamp &t) {
    struct timespec ts{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)};
    return to_filetime(ts);
  };
  // Not every file system records a birth time; the last write time stands in for it.
  if (created) *created = conv((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime);
  if (accessed) *accessed = conv(sx.stx_atime);
  if (written) *written = conv(sx.stx_mtime);
}

std::shared_ptr<FileObject> file_from_handle(HANDLE h) {
  auto f = kernel::lookup_as<FileObject>(h, kernel::Kind::File);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

bool kernel_copy(int in, int out) {
  bool copied = false;
  for (;;) {
    // Null offsets make the kernel use and advance both file positions. If a later call fails
    // after some data has gone across, the read loop in copy_contents therefore carries on from
    // there instead of starting again.
    ssize_t n = copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
    if (n > 0) {
      copied = true;
      continue;
    }
    // Nothing at all is an empty file or one whose size the kernel does not know (/proc): the loop reads it.
    if (n == 0) return copied;
    if (errno != EINTR) return false;
  }
}

bool copy_contents(const std::string &from, const std::string &to, bool fail_if_exists) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail_errno(errno, from);
  struct stat st;
  fstat(in, &st);
  if (S_ISDIR(st.st_mode)) {
    close(in);
    return fail(ERROR_ACCESS_DENIED);
  }
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (fail_if_exists ? O_EXCL : O_TRUNC);
  int out = open(to.c_str(), flags, st.st_mode & 0777);
  if (out < 0) {
    // close may change errno, so it is saved first.
    int e = errno;
    close(in);
    return fail(e == EEXIST ? ERROR_FILE_EXISTS : error_from_errno(e, to));
  }
  bool ok = true;
  if (!kernel_copy(in, out)) {
    std::vector<char> buf(1 << 16);
    for (;;) {
      ssize_t n = read(in, buf.data(), buf.size());
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        ok = fail(ERROR_READ_FAULT);
        break;
      }
      // write may take less than it was given: if 40000 of 65536 bytes go out, the next turn
      // writes the remaining 25536.
      for (ssize_t done = 0; done < n;) {
        ssize_t w = write(out, buf.data() + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          ok = fail(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
          break;
        }
        done += w;
      }
      if (!ok) break;
    }
  }
  // Times come after the data because each write would move the modification time again. fchmod is
  // needed because the umask trims the mode given to open, and an existing destination keeps its
  // old mode.
  if (ok) {
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
    fchmod(out, st.st_mode & 07777);
    DWORD v = 0;
    if (getxattr(from.c_str(), kAttrName, &v, sizeof v) == sizeof v) fsetxattr(out, kAttrName, &v, sizeof v, 0);
  }
  close(in);
  close(out);
  if (!ok) unlink(to.c_str());
  return ok;
}

}  // namespace qv::files
