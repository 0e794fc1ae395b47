// Internals shared by the file calls: open-file objects and the sharing table, errno mapping, attributes
// and file times.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "handles/kernel.h"
#include "win/files.h"

namespace qv::files {

// Who has a file open: handles of the layer share or exclude each other by FILE_SHARE_* as Windows does.
struct FileKey {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileKey &) const = default;
};

struct FileObject : kernel::Object {
  FileObject() : kernel::Object(kernel::Kind::File) {}
  ~FileObject() override;
  int fd = -1;
  std::string path;  // host path at open time
  DWORD access = 0;  // normalised to FILE_READ_DATA / FILE_WRITE_DATA / DELETE bits
  DWORD share = 0;
  bool delete_on_close = false;
  bool directory = false;
  FileKey key{};
};

// Access bits a request implies (generic rights expanded).
DWORD normalised_access(DWORD desired, bool delete_on_close);
// Registers an open; false (ERROR_SHARING_VIOLATION) when it conflicts with an existing open of the file.
bool register_open(FileObject &f);
// Whether an operation needing `access` with `share` could open the file now (for delete, rename, copy).
bool sharing_allows(const FileKey &key, DWORD access, DWORD share);
std::optional<FileKey> key_of(const std::string &host);

// The Windows error for an errno from an operation on `host` (tells a missing file from a missing folder).
DWORD error_from_errno(int err, const std::string &host = {});
// Sets the last error and returns FALSE / the given failure value.
BOOL fail(DWORD error);
BOOL fail_errno(int err, const std::string &host = {});

// Host path of a Windows-form name, or nullopt with ERROR_PATH_NOT_FOUND (or ERROR_INVALID_NAME) set.
std::optional<std::string> map_path(LPCWSTR name);

// Attributes as Windows reports them: read-only from the host mode (for files), the rest from an
// extended attribute of the file.
DWORD attributes_of(const std::string &host, const struct stat &st);
bool store_attributes(const std::string &host, DWORD attrs);
bool is_read_only(const std::string &host, const struct stat &st);

FILETIME to_filetime(const struct timespec &ts);
struct timespec to_timespec(const FILETIME &ft);
// Creation, last access and last write times of a file.
void file_times(int fd, const std::string &host, FILETIME *created, FILETIME *accessed, FILETIME *written);

std::shared_ptr<FileObject> file_from_handle(HANDLE h);

// Copies one file to another by host path (both checked by the caller); keeps mode and times.
bool copy_contents(const std::string &from, const std::string &to, bool fail_if_exists);
// Copies the rest of `in` to `out` inside the kernel (no trip of the bytes through the process); false when
// the file systems do not allow it, it copied nothing, or an error stops it, the offsets left where the copy
// stopped, so the caller's own read and write loop carries on from there (and meets the error itself).
bool kernel_copy(int in, int out);

}  // namespace qv::files
