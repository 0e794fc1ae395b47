// Replacing files that other processes may have open or mapped (driver files, a file port's output): the new
// bytes go to a fresh file beside the target, are flushed, and are renamed over the target only once every file
// of the set is staged. A process that has the old file mapped keeps its inode; one that opens the name gets a
// whole file, old or new, never a torn one; a failure leaves every target as it was.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "win/types.h"

namespace qv::files {

class Replacement {
 public:
  Replacement() = default;
  Replacement(const Replacement &) = delete;
  Replacement &operator=(const Replacement &) = delete;
  // Removes what was staged and never committed, and the old files of a commit that was not rolled back.
  ~Replacement();

  // Stages a copy of `source` (its bytes and modification time; its mode unless `mode` is given) for
  // `target`; the Win32 error or 0.
  DWORD stage(const std::filesystem::path &source, const std::filesystem::path &target, int mode = -1);
  // Renames every staged file over its target, in the order staged; a rename that fails puts back the targets
  // already replaced. The Win32 error or 0.
  DWORD commit();
  // After a commit: puts the old files back (a later step of the same change failed).
  void roll_back();
  bool empty() const { return entries_.empty(); }

 private:
  struct Entry {
    std::filesystem::path staged, target, old;  // `old`: a second name of the replaced file while undoable
    bool existed = false, committed = false;
  };
  std::vector<Entry> entries_;
};

// The Win32 error for an errno met while writing or renaming files.
DWORD write_error(int err);

}  // namespace qv::files
