// A lock that the processes of one platform root share: a lock file in the root, held with flock for the
// object's life (shared or alone). It serialises work the way Windows' services do machine-wide.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "qv/platform.h"

namespace qv::files {

class RootLock {
 public:
  RootLock(const char *file, bool exclusive) {
    std::error_code ec;
    std::filesystem::create_directories(platform::root(), ec);
    fd_ = ::open((platform::root() / file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
  }
  ~RootLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  RootLock(const RootLock &) = delete;
  RootLock &operator=(const RootLock &) = delete;

 private:
  int fd_ = -1;
};

}  // namespace qv::files
