// The system libraries the platform loads at their first use rather than at process start, for tests that
// play a machine without one.
#pragma once

#include <string_view>

#include "win/types.h"

namespace qv::platform {

// Makes this process load the library `key` ("curl": the internet transfers, "crypto": code signatures) from
// `soname` instead. A library is loaded at its first use; after that its name no longer changes and this
// returns false.
QV_PLATFORM_API bool replace_host_library(std::string_view key, std::string_view soname);

}  // namespace qv::platform
