// Reading, writing, the file pointer, size and times of an open file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files/files.h"
#include "win/errors.h"

using namespace qv::files;

namespace {

// The high half is widened before the shift, which would otherwise lose it: OffsetHigh 1 with
// Offset 0x10 gives 0x100000010.
off_t overlapped_offset(const OVERLAPPED *ov) {
  return static_cast<off_t>((static_cast<uint64_t>(ov->OffsetHigh) << 32) | ov->Offset);
}

// Reads or writes the whole request (short counts only at the end of the file).
template <class Op>
ssize_t transfer(Op op, char *buf, size_t n, const OVERLAPPED *ov) {
  // done counts the bytes moved so far; it sets the place in the buffer and, with an OVERLAPPED,
  // the place in the file.
  size_t done = 0;
  off_t at = ov ? overlapped_offset(ov) : 0;
  while (done < n) {
    // An offset of -1 tells op to use the file pointer, which the host moves on by itself. With an
    // OVERLAPPED each round passes its own offset, and pread and pwrite leave the file pointer
    // alone.
    ssize_t r = op(buf + done, n - done, ov ? at + static_cast<off_t>(done) : -1);
    if (r < 0 && errno == EINTR) continue;
    // When an error comes after some bytes were moved, their count is returned instead, since the
    // caller must learn of them. -1 therefore means that nothing was transferred.
    if (r < 0) return done ? static_cast<ssize_t>(done) : -1;
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

// The transfer is already complete when this runs, so the result is stored before the event is
// signalled; a thread woken by the event then finds the final count.
void finish_overlapped(OVERLAPPED *ov, size_t n) {
  if (!ov) return;
  ov->Internal = 0;
  ov->InternalHigh = n;
  if (ov->hEvent) SetEvent(ov->hEvent);
}

}  // namespace

QVAPI BOOL WINAPI ReadFile(HANDLE h, LPVOID buffer, DWORD n, LPDWORD read_count, LPOVERLAPPED ov) {
  // Cleared first, so each early failure below leaves a count of 0.
  if (read_count) *read_count = 0;
  auto f = file_from_handle(h);
  if (!f) return FALSE;
  if (!(f->access & FILE_READ_DATA) || f->directory) return fail(ERROR_ACCESS_DENIED);
  // A null buffer is accepted for a request of zero bytes.
  if (!buffer && n) return fail(ERROR_NOACCESS);
  int fd = f->fd;
  ssize_t r = transfer(
      [fd](char *b, size_t len, off_t at) { return at < 0 ? read(fd, b, len) : pread(fd, b, len, at); },
      static_cast<char *>(buffer), n, ov);
  // A read at the end of the file is no error: transfer returns 0 and the call succeeds with a
  // count of 0.
  if (r < 0) return fail(ERROR_READ_FAULT);
  if (read_count) *read_count = static_cast<DWORD>(r);
  finish_overlapped(ov, static_cast<size_t>(r));
  return TRUE;
}

QVAPI BOOL WINAPI WriteFile(HANDLE h, LPCVOID buffer, DWORD n, LPDWORD written, LPOVERLAPPED ov) {
  if (written) *written = 0;
  auto f = file_from_handle(h);
  if (!f) return FALSE;
  if (!(f->access & FILE_WRITE_DATA) || f->directory) return fail(ERROR_ACCESS_DENIED);
  if (!buffer && n) return fail(ERROR_NOACCESS);
  int fd = f->fd;
  // The const is cast away so that reads and writes can share transfer; write and pwrite do not
  // change the buffer.
  ssize_t r = transfer(
      [fd](char *b, size_t len, off_t at) { return at < 0 ? write(fd, b, len) : pwrite(fd, b, len, at); },
      const_cast<char *>(static_cast<const char *>(buffer)), n, ov);
  // Unlike a read, a write that falls short is a failure, though the count of bytes written is
  // still reported. r < 0 needs its own test: -1 cast to DWORD is 0xFFFFFFFF, which is not less
  // than n.
  if (r < 0 || static_cast<DWORD>(r) < n) {
    if (written && r > 0) *written = static_cast<DWORD>(r);
    return fail(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
  }
  if (written) *written = static_cast<DWORD>(r);
  finish_overlapped(ov, static_cast<size_t>(r));
  return TRUE;
}

QVAPI BOOL WINAPI FlushFileBuffers(HANDLE h) {
  auto f = file_from_handle(h);
  if (!f) return FALSE;
  if (!(f->access & FILE_WRITE_DATA)) return fail(ERROR_ACCESS_DENIED);
  // fsync gives EINVAL for descriptors that can't be synchronised, such as pipes; there is nothing
  // to flush there, so it counts as success.
  if (fsync(f->fd) != 0 && errno != EINVAL) return fail_errno(errno);
  return TRUE;
}

QVAPI BOOL WINAPI SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER new_pointer, DWORD method) {
  auto f = file_from_handle(h);
  if (!f) return FALSE;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) return fail(ERROR_INVALID_PARAMETER);
  // The base is found first so that a target before the start of the file can be told from other
  // seek errors. In a file of 100 bytes, FILE_END with -30 gives 70, and with -101 it gives
  // ERROR_NEGATIVE_SEEK.
  off_t base = whence == SEEK_SET ? 0 : lseek(f->fd, 0, whence);
  if (base < 0) return fail_errno(errno);
  if (distance.QuadPart < 0 && base + distance.QuadPart < 0) return fail(ERROR_NEGATIVE_SEEK);
  off_t pos = lseek(f->fd, base + distance.QuadPart, SEEK_SET);
  if (pos < 0) return fail_errno(errno);
  if (new_pointer) new_pointer->QuadPart = pos;
  return TRUE;
}

QVAPI DWORD WINAPI SetFilePointer(HANDLE h, LONG distance, PLONG distance_high, DWORD method) {
  // The high part changes what a distance of -1 means: without it the move is one byte back, with
  // a high part of 0 it is 4294967295 bytes forward.
  LARGE_INTEGER d, result;
  // Without a high part the distance is a signed 32-bit value; with one, the two form a 64-bit value.
  d.QuadPart = distance_high ? static_cast<LONGLONG>((static_cast<uint64_t>(static_cast<uint32_t>(*distance_high)) << 32) |
                                                     static_cast<uint32_t>(distance))
                             : distance;
  if (!SetFilePointerEx(h, d, &result, method)) return INVALID_SET_FILE_POINTER;
  // distance_high is also an output: a new position of 0x100000005 stores 1 there and returns 5.
  if (distance_high) {
    *distance_high = result.HighPart;
  } else if (result.QuadPart > 0xFFFFFFFFLL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  SetLastError(ERROR_SUCCESS);  // a pointer of 0xFFFFFFFF is told from failure by the last error
  return result.LowPart;
}

QVAPI BOOL WINAPI SetEndOfFile(HANDLE h) {
  auto f = file_from_handle(h);
  if (!f) return FALSE;
  if (!(f->access & FILE_WRITE_DATA)) return fail(ERROR_ACCESS_DENIED);
  // The file is cut or extended to the current file pointer, so callers set the pointer first.
  // ftruncate leaves the pointer where it is, and added bytes read as zeros.
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(f->fd, pos) != 0) return fail_errno(errno);
  return TRUE;
}

QVAPI BOOL WINAPI GetFileSizeEx(HANDLE h, PLARGE_INTEGER size) {
  auto f = file_from_handle(h);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return fail_errno(errno);
  if (size) size->QuadPart = st.st_size;
  return TRUE;
}

QVAPI DWORD WINAPI GetFileSize(HANDLE h, LPDWORD high) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) return INVALID_FILE_SIZE;
  if (high) *high = static_cast<DWORD>(size.HighPart);
  // A file of 4294967295 bytes has a low part equal to INVALID_FILE_SIZE; the cleared last error
  // tells that size from a failure.
  SetLastError(ERROR_SUCCESS);
  return size.LowPart;
}

QVAPI BOOL WINAPI GetFileTime(HANDLE h, LPFILETIME created, LPFILETIME accessed, LPFILETIME written) {
  auto f = file_from_handle(h);
  if (!f) return FALSE;
  file_times(f->fd, f->path, created, accessed, written);
  return TRUE;
}

QVAPI BOOL WINAPI SetFileTime(HANDLE h, const FILETIME *, const FILETIME *accessed, const FILETIME *written) {
  auto f = file_from_handle(h);
  if (!f) return FALSE;
  // Zero or all-ones leaves a time as it is; the host keeps no settable creation time.
  auto pick = [](const FILETIME *ft) {
    // UTIME_OMIT makes futimens leave that time unchanged, so a null pointer needs no separate
    // call.
    struct timespec ts{0, UTIME_OMIT};
    if (ft && !(ft->dwLowDateTime == 0 && ft->dwHighDateTime == 0) &&
        !(ft->dwLowDateTime == 0xFFFFFFFFu && ft->dwHighDateTime == 0xFFFFFFFFu))
      ts = to_timespec(*ft);
    return ts;
  };
  // futimens expects the access time first and the modification time second.
  struct timespec times[2] = {pick(accessed), pick(written)};
  if (futimens(f->fd, times) != 0) return fail_errno(errno);
  return TRUE;
}
