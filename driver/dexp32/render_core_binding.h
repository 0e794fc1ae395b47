// The render core's handlers as the stub holds them: one slot per DDI function the stub knows, filled from
// the table the render core copies out through its export "QueryFunctionTblPtr".
#pragma once

#include <windows.h>
#include <winddi.h>

#include <array>
#include <cstddef>

namespace qv::stub {

// The DDI indices that have a slot, in slot order. 70, 71 and 74 are bound when offered but never forwarded.
inline constexpr std::array<ULONG, 33> kSlotIndices = {
    0, 1, 2, 3, 4, 7, 12, 14, 15, 16, 17, 18, 19, 20, 23, 24, 26,
    27, 28, 31, 32, 33, 34, 35, 37, 43, 57, 58, 68, 69, 70, 71, 74,
};
static_assert(kSlotIndices.size() == 33);

// The slot of a DDI index, or -1 when the stub keeps none for it (8 DrvDisableDriver, 49 the TrueType
// outline and every index it does not know).
constexpr int SlotOf(ULONG index) {
  for (size_t i = 0; i < kSlotIndices.size(); ++i) {
    if (kSlotIndices[i] == index) return static_cast<int>(i);
  }
  return -1;
}

// Most entries the render core may copy: the binding buffer holds 64.
inline constexpr ULONG kBindingBufferEntries = 64;

using HandlerSlots = std::array<PFN, kSlotIndices.size()>;

// The process's slots, empty until a render core is bound.
HandlerSlots &Slots();

// Stores each entry's handler in the slot of its index, in order (a later entry for the same index wins);
// entries without a slot are skipped.
void StoreHandlers(HandlerSlots &slots, const DRVFN *entries, ULONG count);

// The render core's path: `own_path` cut behind its last backslash, then "QVPDRJ1X.DLL". False when there is
// no backslash or the result does not fit `capacity` characters with its terminator.
bool RenderCorePath(const WCHAR *own_path, WCHAR *out, size_t capacity);

// Loads the render core beside `own_module` and binds its handlers into Slots(). 1 when bound; 0 when the file
// does not load or its table cannot be had (the library is freed again). A bound render core stays loaded.
int LoadRenderCore(HMODULE own_module);

}  // namespace qv::stub
