// Points for the engine's path and clip calls, given in whole pixels.
#pragma once

#include "winddi.h"

namespace dditest {

inline POINTFIX fx(LONG x, LONG y) { return POINTFIX{LTOFX(x), LTOFX(y)}; }

}  // namespace dditest
