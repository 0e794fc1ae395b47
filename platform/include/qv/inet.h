// The internet functions' transfer library for tests: the name it is loaded by, so that a machine without
// it can be played.
#pragma once

#include <string_view>

#include "win/types.h"

namespace qv::inet {

// Makes this process look for the transfer library (libcurl) under `soname` instead. The library is looked
// for once, at the process's first InternetOpenW; after that the name no longer changes and this returns false.
QV_PLATFORM_API bool load_transfers_from(std::string_view soname);

}  // namespace qv::inet
