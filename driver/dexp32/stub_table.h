// The table the stub hands the graphics engine: its own DrvDisableDriver and 30 forwarders, in the order of
// the render core's table without its TrueType-outline entry.
#pragma once

#include <windows.h>
#include <winddi.h>

#include <array>

namespace qv::stub {

inline constexpr ULONG kStubTableEntries = 31;

const std::array<DRVFN, kStubTableEntries> &StubDrvFnTable();

}  // namespace qv::stub

QV_EXPORT VOID WINAPI DrvDisableDriver();
