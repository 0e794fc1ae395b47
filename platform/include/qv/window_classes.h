// Built-in window classes: the standard controls register themselves here, and so can a later area's controls
// (list views, property sheets). A system class is seen from every module, whatever hInstance a caller gives.
#pragma once

#include "win/user.h"

namespace qv::user {

QV_PLATFORM_API ATOM register_system_class(const WNDCLASSEXW &wc);

}  // namespace qv::user
