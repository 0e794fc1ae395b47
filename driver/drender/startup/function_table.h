// The table of graphics-driver entry points the stub binds by DDI index.
#pragma once

#include <windows.h>
#include <winddi.h>

#include <array>

namespace qv::render {

inline constexpr ULONG kRenderFunctionCount = 32;
extern const std::array<DRVFN, kRenderFunctionCount> RenderDrvFnTable;

// Null table: the count. A count below 32: ERROR_BAD_DRIVER_LEVEL and 0. Else the 32 records are copied.
ULONG QueryRenderFunctionTable(DRVFN *table, ULONG count);

}  // namespace qv::render
