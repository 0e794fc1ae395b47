// The accessors. A context's lParam names the host record: first byte 0 the UI driver's sheet state, else a
// plug-in record whose second byte says which (1 page record, 2 nested record). Every accessor tolerates a
// null context and null host members.
#include "sheet_context.h"

#include <algorithm>
#include <cstring>

namespace {

// The UI driver keeps the sheet's changed flag in the reserved dword before the page value.
constexpr std::size_t kSheetChangedAt = 49504;

// Bits of a plug-in context's modeFlags. 0x20 and 0x01 each take away a right on their own, while
// 0x10 gives back the one that 0x40 takes away.
constexpr DWORD kModeNoPermission = 0x20;
constexpr DWORD kModeNoDeviceChanges = 0x01;
constexpr DWORD kModeEasySetAllowed = 0x10;
constexpr DWORD kModeUserDefault = 0x40;

// Room for whichever host record is largest, so a cast of the fallback buffer to any of the three
// stays inside it.
constexpr std::size_t kLargestHost =
    std::max({sizeof(SheetState), sizeof(PluginPageRecord), sizeof(PluginNestedRecord)});

struct Fallback {
  SheetContext context;
  alignas(16) BYTE host[kLargestHost];
};

// A plain static: it goes with the library when a host unloads it, where a new'd one leaked each load.
Fallback &TheFallback() {
  static Fallback fallback{};
  return fallback;
}

enum class Host { None, Sheet, Page, Nested };

struct HostRef {
  Host kind = Host::None;
  SheetState *sheet = nullptr;
  PluginPageRecord *page = nullptr;      // the page record, or a nested record's parent (may be null)
  PluginNestedRecord *nested = nullptr;
};

// The one place that tells the hosts apart. The first byte is tested before the second, since the
// second has a meaning only in plug-in records: 01 02 is a nested record, 01 03 is None. The
// pointer that belongs to the returned kind is never null, so the accessors use it unchecked; only
// a nested record's page may be null.
HostRef Resolve(const SheetContext *ctx) {
  if (!ctx || !ctx->lParam) return {};
  auto *bytes = reinterpret_cast<BYTE *>(ctx->lParam);
  if (bytes[0] == 0) return {Host::Sheet, reinterpret_cast<SheetState *>(bytes)};
  if (bytes[1] == kPluginPageRecordKind) {
    auto *page = reinterpret_cast<PluginPageRecord *>(bytes);
    return {Host::Page, nullptr, page, nullptr};
  }
  if (bytes[1] == kPluginNestedRecordKind) {
    auto *nested = reinterpret_cast<PluginNestedRecord *>(bytes);
    return {Host::Nested, nullptr, nested->parent, nested};
  }
  return {};
}

LONG *ChangedFlag(SheetState *sheet) {
  return reinterpret_cast<LONG *>(reinterpret_cast<BYTE *>(sheet) + kSheetChangedAt);
}

// The second column is not the row's position: it skips 6, so the sixth row, "2x2", carries 7.
const NupSummaryRow kSummaryTable[] = {
    {"2up", 1, u"2up", 64866}, {"4up", 2, u"4up", 64867},     {"6up", 3, u"6up", 64868},
    {"9up", 4, u"9up", 64869}, {"16up", 5, u"16up", 64870},   {"2x2", 7, u"2 x 2", 0},
    {"3x3", 8, u"3 x 3", 0},   {"4x4", 9, u"4 x 4", 0},       {"", 0, u"", 0},
};

}  // namespace

// Never returns null. Without a window, or before its context is stored, the caller gets one
// shared static context whose host is all zero. Its first byte 0 makes it resolve as a UI driver
// sheet with no working record and no permission. Each such call wipes it again, so nothing
// written there lasts and pointers into it must not be kept.
SheetContext *GetSheetContext(HWND window) {
  if (window)
    if (auto *ctx = reinterpret_cast<SheetContext *>(GetWindowLongPtrW(window, DWLP_USER))) return ctx;
  Fallback &fallback = TheFallback();
  std::memset(&fallback.context, 0, sizeof fallback.context);
  std::memset(fallback.host, 0, sizeof fallback.host);
  fallback.context.dwSize = PROPSHEETPAGEW_V3_SIZE;
  fallback.context.lParam = reinterpret_cast<LPARAM>(fallback.host);
  return &fallback.context;
}

// For a nested record this is the parent, which may be null, so a null result does not prove that
// IsPluginHost is false.
PluginPageRecord *GetPluginPageRecord(const SheetContext *ctx) {
  HostRef host = Resolve(ctx);
  return host.kind == Host::Page || host.kind == Host::Nested ? host.page : nullptr;
}

BOOL IsPluginHost(const SheetContext *ctx) {
  Host kind = Resolve(ctx).kind;
  return kind == Host::Page || kind == Host::Nested;
}

OEMDEV *GetWorkOEMDev(const SheetContext *ctx) {
  HostRef h = Resolve(ctx);
  switch (h.kind) {
    case Host::Sheet: return h.sheet->working ? &h.sheet->working->devmode.block : nullptr;
    case Host::Page: return h.page->context ? h.page->context->block : nullptr;
    case Host::Nested: return &h.nested->block;
    default: return nullptr;
  }
}

DEVMODEW *GetSheetDevMode(const SheetContext *ctx) {
  HostRef h = Resolve(ctx);
  switch (h.kind) {
    case Host::Sheet: return h.sheet->working ? &h.sheet->working->devmode.dm : nullptr;
    case Host::Page:
    // A nested record has its own private block but no public DEVMODE; that comes from the parent,
    // so both records see the same one.
    case Host::Nested: return h.page && h.page->oemParam ? h.page->oemParam->pPublicDM : nullptr;
    default: return nullptr;
  }
}

DeviceOptionBlock *GetSheetDeviceOptions(const SheetContext *ctx) {
  HostRef h = Resolve(ctx);
  switch (h.kind) {
    case Host::Sheet: return h.sheet->working ? &h.sheet->working->settings.Options : nullptr;
    case Host::Page: return &h.page->options;
    case Host::Nested: return &h.nested->options;
    default: return nullptr;
  }
}

DeviceOptionBlock *GetSheetDefaultDeviceOptions(const SheetContext *ctx) {
  HostRef h = Resolve(ctx);
  switch (h.kind) {
    case Host::Sheet: return &h.sheet->defaultOptions;
    case Host::Page: return &h.page->defaultOptions;
    case Host::Nested: return h.nested->parent ? &h.nested->parent->defaultOptions : nullptr;
    default: return nullptr;
  }
}

HANDLE GetSheetPrinter(const SheetContext *ctx) {
  HostRef h = Resolve(ctx);
  switch (h.kind) {
    case Host::Sheet: return h.sheet->printer;
    // A missing context gives INVALID_HANDLE_VALUE, but a nested record's handle starts as null,
    // so callers have to test for both.
    case Host::Page: return h.page->context ? h.page->context->printer : INVALID_HANDLE_VALUE;
    case Host::Nested: return h.nested->printer;
    default: return INVALID_HANDLE_VALUE;
  }
}

// Returns 0 for the UI driver's sheet and for a plug-in record without a context. With no bits
// set, the permission checks below allow the change, so a nested record without a parent counts as
// editable.
DWORD GetSheetModeFlags(const SheetContext *ctx) {
  HostRef h = Resolve(ctx);
  if ((h.kind == Host::Page || h.kind == Host::Nested) && h.page && h.page->context) return h.page->context->modeFlags;
  return 0;
}

BOOL IsSettingsEditable(const SheetContext *ctx) {
  HostRef h = Resolve(ctx);
  if (h.kind == Host::None) return TRUE;
  if (h.kind == Host::Sheet) return h.sheet->permission != 0;
  return !(GetSheetModeFlags(ctx) & kModeNoPermission);
}

BOOL CanChangeDeviceSettings(const SheetContext *ctx) {
  HostRef h = Resolve(ctx);
  if (h.kind == Host::None) return TRUE;
  if (h.kind == Host::Sheet) return h.sheet->permission != 0;
  return !(GetSheetModeFlags(ctx) & kModeNoDeviceChanges);
}

// For plug-in hosts, flags 0x00 allow editing, 0x40 alone forbids it, and 0x50 allows it again
// because 0x10 wins.
BOOL CanEditEasySet(const SheetContext *ctx) {
  HostRef h = Resolve(ctx);
  if (h.kind == Host::None) return TRUE;
  if (h.kind == Host::Sheet) return h.sheet->sheetMode == kSheetModeDocument || h.sheet->sheetMode == kSheetModeAdvanced;
  DWORD flags = GetSheetModeFlags(ctx);
  return (flags & kModeEasySetAllowed) || !(flags & kModeUserDefault);
}

OEMDEV *GetSavedOEMDev(const SheetContext *ctx) {
  HostRef h = Resolve(ctx);
  switch (h.kind) {
    case Host::Sheet: return &h.sheet->savedRecord.devmode.block;
    case Host::Page:
    // The saved block is shared with the parent, while the snapshot below is the nested record's
    // own.
    case Host::Nested: return h.page ? &h.page->saved : nullptr;
    default: return nullptr;
  }
}

OEMDEV *GetSnapshotOEMDev(const SheetContext *ctx) {
  HostRef h = Resolve(ctx);
  switch (h.kind) {
    // pageBlockB is used as a whole OEMDEV: SetSheetChanged copies sizeof(OEMDEV) bytes into it,
    // so it must not become smaller than that.
    case Host::Sheet: return reinterpret_cast<OEMDEV *>(h.sheet->pageBlockB);
    case Host::Page: return &h.page->snapshot;
    case Host::Nested: return &h.nested->snapshot;
    default: return nullptr;
  }
}

void SetSheetChanged(const SheetContext *ctx, LONG value) {
  HostRef h = Resolve(ctx);
  switch (h.kind) {
    case Host::Sheet: *ChangedFlag(h.sheet) = value; break;
    case Host::Page: h.page->changed = value; break;
    case Host::Nested: h.nested->changed = value; break;
    default: return;
  }
  // Clearing the flag leaves the snapshot alone. Any non-zero value copies the work block into it,
  // even if the flag was already set, so edit the block first and call this afterwards; otherwise
  // the snapshot holds the old values.
  if (!value) return;
  OEMDEV *work = GetWorkOEMDev(ctx), *snapshot = GetSnapshotOEMDev(ctx);
  // The two pointers are compared because memcpy must not be given overlapping memory.
  if (work && snapshot && work != snapshot) std::memcpy(snapshot, work, sizeof(OEMDEV));
}

LONG GetSheetChanged(const SheetContext *ctx) {
  HostRef h = Resolve(ctx);
  switch (h.kind) {
    case Host::Sheet: return *ChangedFlag(h.sheet);
    case Host::Page: return h.page->changed;
    case Host::Nested: return h.nested->changed;
    default: return 0;
  }
}

LONG GetSheetPageIndex(const SheetContext *ctx) {
  HostRef h = Resolve(ctx);
  switch (h.kind) {
    case Host::Sheet: return h.sheet->pageValue;
    case Host::Page: return h.page->pageIndex;
    case Host::Nested: return h.nested->pageIndex;
    default: return 0;
  }
}

SheetUiState *GetSheetUiState(const SheetContext *ctx) {
  HostRef h = Resolve(ctx);
  switch (h.kind) {
    case Host::Sheet: return reinterpret_cast<SheetUiState *>(SheetPageDataPart(h.sheet));
    case Host::Page: return &h.page->uiState.common;
    case Host::Nested: return &h.nested->uiState.common;
    default: return nullptr;
  }
}

SheetPaperSettings *GetSheetPaperSettings(const SheetContext *ctx) {
  HostRef h = Resolve(ctx);
  switch (h.kind) {
    case Host::Sheet: return reinterpret_cast<SheetPaperSettings *>(&h.sheet->pageData);
    case Host::Page:
    // Paper settings exist only in the page record, so a nested record reads and changes its
    // parent's.
    case Host::Nested: return h.page ? &h.page->paper : nullptr;
    default: return nullptr;
  }
}

const NupSummaryRow *GetSummaryTable(const SheetContext *ctx) {
  return Resolve(ctx).kind == Host::None ? nullptr : kSummaryTable;
}
