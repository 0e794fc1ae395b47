// CreateFileW/A: the five dispositions, sharing between the layer's handles, read-only files, delete on close.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files/files.h"
#include "handles/ansi.h"
#include "win/errors.h"

namespace qv::files {
namespace {

// Turns a CreateFileW request into a host descriptor wrapped in a FileObject and returns a handle
// for it. The request is checked, its name mapped to a host path, and directories and files then
// take separate routes. Both routes open first, take the file's identity from the descriptor and
// register it for sharing before the handle is made. Contents and attributes of an existing file
// change only after that registration succeeds. The last error is set on success too, because
// callers read it to learn whether the file was already there.
constexpr DWORD kAttributeMask = 0x0000FFFFu;

struct Request {
  DWORD access, share, disposition, flags;
};

HANDLE fail_handle(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

bool valid(const Request &r) {
  // Relies on the five dispositions being consecutive, from CREATE_NEW as 1 to TRUNCATE_EXISTING
  // as 5.
  if (r.disposition < CREATE_NEW || r.disposition > TRUNCATE_EXISTING) return false;
  if (r.share & ~(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) return false;
  // Truncation needs write access.
  if (r.disposition == TRUNCATE_EXISTING && !(normalised_access(r.access, false) & FILE_WRITE_DATA)) return false;
  return true;
}

// Opens a directory (allowed only with FILE_FLAG_BACKUP_SEMANTICS, as Windows does).
HANDLE open_directory(const std::string &host, const Request &r) {
  if (!(r.flags & FILE_FLAG_BACKUP_SEMANTICS)) return fail_handle(ERROR_ACCESS_DENIED);
  if (r.disposition == CREATE_NEW) return fail_handle(ERROR_FILE_EXISTS);
  int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail_handle(error_from_errno(errno, host));
  auto f = std::make_shared<FileObject>();
  f->fd = fd;
  f->path = host;
  f->directory = true;
  // The descriptor is read-only, so write access is dropped from the sharing record. A directory
  // opened with GENERIC_WRITE does not clash with one opened without FILE_SHARE_WRITE.
  f->access = normalised_access(r.access, r.flags & FILE_FLAG_DELETE_ON_CLOSE) & ~FILE_WRITE_DATA;
  f->share = r.share;
  f->delete_on_close = r.flags & FILE_FLAG_DELETE_ON_CLOSE;
  struct stat st;
  fstat(fd, &st);
  f->key = {st.st_dev, st.st_ino};
  if (!register_open(*f)) return fail_handle(ERROR_SHARING_VIOLATION);
  SetLastError(r.disposition == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return kernel::insert(std::move(f));
}

HANDLE create_file(const std::string &host, const Request &r) {
  struct stat st;
  bool exists = stat(host.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return open_directory(host, r);
  if (!exists && (r.disposition == OPEN_EXISTING || r.disposition == TRUNCATE_EXISTING))
    return fail_handle(error_from_errno(ENOENT, host));
  if (exists && r.disposition == CREATE_NEW) return fail_handle(ERROR_FILE_EXISTS);

  const bool delete_on_close = r.flags & FILE_FLAG_DELETE_ON_CLOSE;
  const DWORD access = normalised_access(r.access, delete_on_close);
  const bool truncates = exists && (r.disposition == CREATE_ALWAYS || r.disposition == TRUNCATE_EXISTING);
  // Applies to existing files only, so a new file may be created read-only and written through the
  // same handle. Truncating counts as writing even when the caller asked just to read.
  if (exists && is_read_only(host, st) && ((access & FILE_WRITE_DATA) || truncates || delete_on_close))
    return fail_handle(ERROR_ACCESS_DENIED);

  int oflags = O_CLOEXEC | O_NOCTTY;
  if ((access & FILE_READ_DATA) && (access & FILE_WRITE_DATA)) oflags |= O_RDWR;
  else if (access & FILE_WRITE_DATA) oflags |= O_WRONLY;
  else oflags |= O_RDONLY;
  // ftruncate needs a writable descriptor. GENERIC_READ with CREATE_ALWAYS on an existing file
  // therefore opens write-only here and is swapped for a read-only descriptor further down.
  if (truncates && !(access & FILE_WRITE_DATA)) oflags = (oflags & ~O_ACCMODE) | O_WRONLY;
  // Append-only access writes at the end whatever the file pointer says.
  if ((r.access & FILE_APPEND_DATA) && !(r.access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA))) oflags |= O_APPEND;
  mode_t mode = (r.flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
  bool created = false;
  int fd = -1;
  if (!exists) {
    // O_EXCL makes success proof that this call created the file, and created decides below
    // whether it gets the requested attributes.
    fd = open(host.c_str(), oflags | O_CREAT | O_EXCL, mode);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) {
      if (r.disposition == CREATE_NEW) return fail_handle(ERROR_FILE_EXISTS);
      fd = open(host.c_str(), oflags);  // lost a race with another creator: open what is there
    }
  } else {
    fd = open(host.c_str(), oflags);
  }
  if (fd < 0) return fail_handle(error_from_errno(errno, host));

  auto f = std::make_shared<FileObject>();
  // From here the FileObject owns the descriptor, and its destructor closes it on every early
  // return.
  f->fd = fd;
  f->path = host;
  f->access = access;
  f->share = r.share;
  f->delete_on_close = delete_on_close;
  // The identity comes from the descriptor, since the name may have come to mean another file
  // after the first stat.
  fstat(fd, &st);
  f->key = {st.st_dev, st.st_ino};
  if (!register_open(*f)) {
    // The destructor would otherwise mark the node for deletion, and the file would vanish when
    // the handles that blocked this open are closed.
    f->delete_on_close = false;
    return fail_handle(ERROR_SHARING_VIOLATION);
  }
  // Truncation waits until sharing has been granted, which is why O_TRUNC is not among the open
  // flags: a refused open leaves the contents intact.
  if (truncates && ftruncate(fd, 0) != 0) return fail_handle(error_from_errno(errno, host));
  if (created || (exists && r.disposition == CREATE_ALWAYS)) {
    // The low 16 bits of flags carry attributes and the rest are FILE_FLAG options. HIDDEN with
    // FILE_FLAG_DELETE_ON_CLOSE is stored as HIDDEN and ARCHIVE; NORMAL is dropped because it
    // means that no other attribute is set.
    DWORD attrs = r.flags & kAttributeMask & ~FILE_ATTRIBUTE_NORMAL;
    store_attributes(host, attrs | FILE_ATTRIBUTE_ARCHIVE);
  }
  // Access was checked at open; a file created read-only still opens for writing by its creator.
  if (!(access & FILE_WRITE_DATA) && truncates) {
    // The FileObject stays the same, so its place in the sharing table is kept while the
    // descriptor changes.
    close(f->fd);
    f->fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  }
  bool existed = exists && !created;
  SetLastError(existed && (r.disposition == OPEN_ALWAYS || r.disposition == CREATE_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                           : ERROR_SUCCESS);
  return kernel::insert(std::move(f));
}

}  // namespace
}  // namespace qv::files

using namespace qv::files;

// The security attributes and the template handle are accepted but ignored. When the name cannot
// be mapped, map_path has already set the last error.
QVAPI HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                                DWORD flags, HANDLE) {
  Request r{access, share, disposition, flags};
  if (!valid(r)) return fail_handle(ERROR_INVALID_PARAMETER);
  auto host = map_path(name);
  if (!host) return INVALID_HANDLE_VALUE;
  return create_file(*host, r);
}

QVAPI HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                                DWORD flags, HANDLE tmpl) {
  auto wide = qv::kernel::from_ansi(name);
  // A name that did not convert goes on as null, which CreateFileW answers with
  // ERROR_INVALID_PARAMETER.
  return CreateFileW(wide ? wide->c_str() : nullptr, access, share, sa, disposition, flags, tmpl);
}
