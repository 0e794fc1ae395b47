// Pictures for the system icons (IDI_*), which no module carries.
#pragma once

#include <cstddef>
#include <span>

#include "win/types.h"

namespace qv::user {

// The icon's RT_ICON image (a 32x32 32-bit DIB with its AND mask), or empty for an id without a picture.
std::span<const std::byte> system_icon_image(WORD id);

}  // namespace qv::user
