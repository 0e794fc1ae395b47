// Staged replacement of a set of files: copies beside their targets, then renames. The old file of each
// target stays reachable through a hard link until the change is final, so a failed rename or a failed later
// step can put every target back.
#include "files/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "files/files.h"
#include "qv/files.h"
#include "win/errors.h"

namespace qv::files {
namespace {

namespace fs = std::filesystem;

// "<dir>/.<name>.<tag>-" : hidden beside the target, so the rename stays on one file system.
std::string side_prefix(const fs::path &target, const char *tag) {
  return (target.parent_path() / ("." + target.filename().string() + "." + tag + "-")).string();
}

DWORD read_error(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    default: return ERROR_READ_FAULT;
  }
}

DWORD copy_bytes(int in, int out) {
  if (kernel_copy(in, out)) return 0;
  char buf[65536];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return read_error(errno);
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? write_error(errno) : ERROR_WRITE_FAULT;
      done += w;
    }
  }
}

// A second name for `target`'s current file, so it can be put back after the target is replaced.
fs::path link_old(const fs::path &target) {
  static std::atomic<unsigned> counter{0};
  std::string prefix = side_prefix(target, "qvold");
  for (int attempt = 0; attempt < 100; ++attempt) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    std::string name = prefix + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
                       std::to_string(ts.tv_nsec);
    if (link(target.c_str(), name.c_str()) == 0) return name;
    if (errno != EEXIST) break;
  }
  return {};
}

}  // namespace

DWORD write_error(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOENT: return ERROR_PATH_NOT_FOUND;
    default: return ERROR_WRITE_FAULT;
  }
}

Replacement::~Replacement() {
  for (const Entry &e : entries_) {
    if (!e.committed) unlink(e.staged.c_str());
    if (!e.old.empty()) unlink(e.old.c_str());
  }
}

DWORD Replacement::stage(const fs::path &source, const fs::path &target, int mode) {
  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return read_error(errno);
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return ERROR_FILE_NOT_FOUND;
  }
  std::string staged = side_prefix(target, "qvnew") + "XXXXXX";
  int out = mkostemp(staged.data(), O_CLOEXEC);  // O_EXCL: never an existing file
  if (out < 0) {
    DWORD err = write_error(errno);
    close(in);
    return err;
  }
  DWORD err = copy_bytes(in, out);
  close(in);
  if (!err) {
    timespec times[2] = {st.st_atim, st.st_mtim};
    fchmod(out, mode >= 0 ? static_cast<mode_t>(mode) : st.st_mode & 0777);
    futimens(out, times);
    if (fsync(out) != 0) err = write_error(errno);
  }
  if (close(out) != 0 && !err) err = write_error(errno);
  if (err) {
    unlink(staged.c_str());
    return err;
  }
  entries_.push_back({staged, target, {}, false, false});
  return 0;
}

DWORD Replacement::commit() {
  for (Entry &e : entries_) {
    struct stat st;
    e.existed = lstat(e.target.c_str(), &st) == 0;
    if (e.existed) e.old = link_old(e.target);
    if (rename(e.staged.c_str(), e.target.c_str()) != 0) {
      DWORD err = write_error(errno);
      if (!e.old.empty()) unlink(e.old.c_str());
      e.old.clear();
      roll_back();
      return err;
    }
    e.committed = true;
  }
  return 0;
}

void Replacement::roll_back() {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (!it->committed) continue;
    // A target that was new goes again; one that had a file gets that file back.
    if (!it->existed)
      unlink(it->target.c_str());
    else if (!it->old.empty() && rename(it->old.c_str(), it->target.c_str()) == 0)
      it->old.clear();
    it->committed = false;
  }
}

}  // namespace qv::files

namespace qv {

bool same_file_contents(const std::filesystem::path &a, const std::filesystem::path &b) {
  int fa = open(a.c_str(), O_RDONLY | O_CLOEXEC);
  int fb = fa < 0 ? -1 : open(b.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat sa, sb;
  bool same = fb >= 0 && fstat(fa, &sa) == 0 && fstat(fb, &sb) == 0 && S_ISREG(sa.st_mode) &&
              S_ISREG(sb.st_mode) && sa.st_size == sb.st_size;
  if (same && (sa.st_dev != sb.st_dev || sa.st_ino != sb.st_ino)) {
    char ba[65536], bb[65536];
    for (;;) {
      ssize_t na = read(fa, ba, sizeof ba);
      ssize_t nb = na <= 0 ? na : read(fb, bb, static_cast<size_t>(na));
      if (na < 0 || nb != na || std::memcmp(ba, bb, static_cast<size_t>(na)) != 0) {
        same = false;
        break;
      }
      if (na == 0) break;
    }
  }
  if (fa >= 0) close(fa);
  if (fb >= 0) close(fb);
  return same;
}

}  // namespace qv
