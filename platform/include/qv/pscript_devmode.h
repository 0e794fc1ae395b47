// The platform's PostScript driver's own part of the DEVMODE, between the public part and the plug-ins' blocks:
// what an application that knows the driver, or the driver's own sheet, sets for the driver itself. Plug-ins
// find their blocks after it by its size, 114 bytes in.
#pragma once

#include <cstddef>

#include "win/types.h"

namespace qv::pscript {

#pragma pack(push, 1)
struct HostDevMode {
  DWORD signature;      // kHostSignature
  DWORD version;
  DWORD plugins;        // how many plug-in blocks follow
  WORD layout;          // kLayoutOneUp or kLayoutBooklet
  WORD booklet_edge;    // where a booklet is bound: kEdgeLeft ...
  BYTE reserved[98];
  WORD size;            // this part's size: plug-ins find their blocks after it
  BYTE reserved2[4];
};
#pragma pack(pop)
static_assert(sizeof(HostDevMode) == 120 && offsetof(HostDevMode, size) == 114 &&
              offsetof(HostDevMode, layout) == 12 && offsetof(HostDevMode, booklet_edge) == 14);
constexpr DWORD kHostSignature = 0x53505651;  // "QVPS"

// The driver lays the pages out one on each side, or imposes them as a booklet: two reduced pages on each side
// of a sheet folded along the binding edge, the sides in booklet order, printed on both sides.
constexpr WORD kLayoutOneUp = 0, kLayoutBooklet = 1;
// The booklet's binding: left and right put the two pages side by side on a wide sheet, top and bottom one
// above the other on a tall one.
constexpr WORD kEdgeLeft = 0, kEdgeRight = 1, kEdgeTop = 2, kEdgeBottom = 3;

}  // namespace qv::pscript
