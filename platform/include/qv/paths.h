// Windows-form paths on the host. Drive Z: is the host's "/", every other drive letter X: is the folder
// <root>/drive_x; backslashes and forward slashes both separate, and a component that does not exist with
// the caller's case is matched case-insensitively against what is on disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "win/types.h"

namespace qv {

// The host path for a Windows path (absolute, drive-relative or relative to the current directory).
// nullopt for names the layer cannot map (UNC shares, device names, embedded NUL).
QV_PLATFORM_API std::optional<std::string> host_path(std::u16string_view win_path);
// The Windows form of a host path: under a drive folder of the root it is that drive, otherwise Z:.
QV_PLATFORM_API std::u16string windows_path(std::string_view host_path);
// The host folder that backs drive C:, created on first use.
QV_PLATFORM_API std::string system_drive_folder();

}  // namespace qv
