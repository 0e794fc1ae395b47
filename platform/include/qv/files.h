// The layer's own file services that are not Win32 calls.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "win/types.h"

namespace qv {

// Renames and deletions that MoveFileExW was asked to do at the next restart (MOVEFILE_DELAY_UNTIL_REBOOT),
// in the order asked; an empty `to` means delete. Kept in <root>/pending-renames.txt.
struct PendingRename {
  std::u16string from, to;
};
QV_PLATFORM_API std::vector<PendingRename> pending_renames();
QV_PLATFORM_API std::filesystem::path pending_renames_file();

// Whether two host files hold the same bytes; false when either cannot be read.
QV_PLATFORM_API bool same_file_contents(const std::filesystem::path &a, const std::filesystem::path &b);

// Whether a Windows file name matches a FindFirstFile pattern (* and ?, without regard to case).
QV_PLATFORM_API bool wildcard_match(std::u16string_view pattern, std::u16string_view name);

}  // namespace qv
