// Binding the render core: its table is copied into a fixed buffer and spread over the slots. A render core
// that wants a bigger buffer than the stub has is refused rather than let write past it.
#include "render_core_binding.h"

#include "ddi_handlers.h"

#include <cstring>

namespace qv::stub {

namespace {

constexpr WCHAR kRenderCoreName[] = u"QVPDRJ1X.DLL";
constexpr size_t kPathChars = 256;

using PFN_QueryFunctionTblPtr = int(WINAPI *)(DRVFN *buffer, ULONG count);

DRVFN g_binding[kBindingBufferEntries];

// The entries the render core copied into the binding buffer; 0 when it gives none.
ULONG CopyRenderCoreTable(PFN_QueryFunctionTblPtr query) {
  int wanted = query(nullptr, 0);
  if (wanted <= 0 || static_cast<ULONG>(wanted) > kBindingBufferEntries) return 0;
  std::memset(g_binding, 0, sizeof g_binding);
  int copied = query(g_binding, static_cast<ULONG>(wanted));
  if (copied <= 0) return 0;
  return copied > wanted ? static_cast<ULONG>(wanted) : static_cast<ULONG>(copied);
}

}  // namespace

HandlerSlots &Slots() {
  static HandlerSlots slots{};
  return slots;
}

void StoreHandlers(HandlerSlots &slots, const DRVFN *entries, ULONG count) {
  for (ULONG i = 0; i < count; ++i) {
    int slot = SlotOf(entries[i].iFunc);
    if (slot >= 0) slots[static_cast<size_t>(slot)] = entries[i].pfn;
  }
}

bool RenderCorePath(const WCHAR *own_path, WCHAR *out, size_t capacity) {
  size_t length = 0, folder = 0;
  for (; own_path[length] != u'\0'; ++length) {
    if (own_path[length] == u'\\') folder = length + 1;
  }
  constexpr size_t kNameChars = sizeof kRenderCoreName / sizeof(WCHAR);  // with the terminator
  if (folder == 0 || folder + kNameChars > capacity) return false;
  std::memcpy(out, own_path, folder * sizeof(WCHAR));
  std::memcpy(out + folder, kRenderCoreName, sizeof kRenderCoreName);
  return true;
}

int LoadRenderCore(HMODULE own_module) {
  WCHAR own[kPathChars] = {};
  DWORD length = GetModuleFileNameW(own_module, own, kPathChars);
  if (length == 0 || length >= kPathChars) return 0;  // a cut path names no sibling
  WCHAR path[kPathChars] = {};
  if (!RenderCorePath(own, path, kPathChars)) return 0;
  HMODULE core = LoadLibraryW(path);
  if (core == nullptr) return 0;
  auto query = FromPfn<PFN_QueryFunctionTblPtr>(GetProcAddress(core, "QueryFunctionTblPtr"));
  ULONG copied = query != nullptr ? CopyRenderCoreTable(query) : 0;
  if (copied == 0) {
    FreeLibrary(core);
    return 0;
  }
  StoreHandlers(Slots(), g_binding, copied);
  return 1;
}

}  // namespace qv::stub
