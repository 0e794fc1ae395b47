// The core driver's own items on the plug-in's hosts: a change goes into the first matching item, is reported
// through DrvUpdateUISetting, and the item stays hidden from the user.
#include <cstring>

#include "qv/text.h"
#include "host_named_items.h"
#include "sheet_context.h"

namespace {

// Changes the core driver's option items through the plug-in's page record, or tells the host to
// apply the sheet. Each setter gets the record from the context, searches the item array by public
// id or name id, and passes the hit with a small change function to UpdateItem. On the UI driver's
// own sheet there is no page record, so the search finds nothing and the setters do nothing.
constexpr ULONG_PTR kNumberLimit = 0x10000;
constexpr ULONG_PTR kItemNameId464 = 464;
constexpr ULONG_PTR kItemNameId419 = 419;

// Returns a pointer into the host's own array, so a change reaches the host's item. A missing
// page, oemParam or array gives null, which UpdateItem accepts.
template <class Match>
OPTITEM *FindItem(PluginPageRecord *page, Match match) {
  if (!page || !page->oemParam || !page->oemParam->pDrvOptItems) return nullptr;
  for (DWORD i = 0; i < page->oemParam->cDrvOptItems; ++i)
    if (match(page->oemParam->pDrvOptItems[i])) return &page->oemParam->pDrvOptItems[i];
  return nullptr;
}

OPTITEM *FindByPubId(PluginPageRecord *page, BYTE id) {
  return FindItem(page, [id](const OPTITEM &item) { return item.DMPubID == id; });
}

OPTITEM *FindByNameId(PluginPageRecord *page, ULONG_PTR id) {
  return FindItem(page, [id](const OPTITEM &item) { return reinterpret_cast<ULONG_PTR>(item.pName) == id; });
}

// Steps 4 to 6 of every change: show the item for the update, report it, hide it again.
template <class Change>
void UpdateItem(PluginPageRecord *page, OPTITEM *item, Change change) {
  // This must come before page is used: a null page yields a null item, so past this point page is
  // valid.
  if (!item) return;
  item->Flags &= ~OPTIF_HIDE;
  item->Flags |= OPTIF_CHANGED;
  change(*item);
  if (page->driverUI)
    page->driverUI->DrvUpdateUISetting(page->context ? page->context->driverContext : nullptr, item, 0,
                                       OEMCUIP_DOCPROP);
  item->Flags |= OPTIF_HIDE;
}

bool OptionMatches(const OPTPARAM &option, ULONG_PTR value) {
  auto data = reinterpret_cast<ULONG_PTR>(option.pData);
  if (value < kNumberLimit) return data == value;  // a number: never dereferenced
  // Here value points to a string. An option holding a small number, say 9, has no text to
  // compare, and reading it as a pointer would fault.
  if (data < kNumberLimit) return false;
  return qv::wview(option.pData) == qv::wview(reinterpret_cast<const WCHAR *>(value));
}

}  // namespace

void SetHostItemSel(const SheetContext *ctx, BYTE dmPubId, LONG selection) {
  PluginPageRecord *page = GetPluginPageRecord(ctx);
  UpdateItem(page, FindByPubId(page, dmPubId), [&](OPTITEM &item) { item.Sel = selection; });
}

void SetHostItemSelByValue(const SheetContext *ctx, BYTE dmPubId, ULONG_PTR value) {
  PluginPageRecord *page = GetPluginPageRecord(ctx);
  UpdateItem(page, FindByPubId(page, dmPubId), [&](OPTITEM &item) {
    // Without a match or an option list the item goes to entry 0; it does not keep its old
    // selection.
    LONG found = 0;
    if (item.pOptType && item.pOptType->pOptParam)
      for (WORD i = 0; i < item.pOptType->Count; ++i)
        if (OptionMatches(item.pOptType->pOptParam[i], value)) {
          found = i;
          break;
        }
    item.Sel = found;
  });
}

void SetHostItemSelByNameId(const SheetContext *ctx, ULONG_PTR, LONG selection) {
  PluginPageRecord *page = GetPluginPageRecord(ctx);
  UpdateItem(page, FindByNameId(page, kItemNameId464), [&](OPTITEM &item) { item.Sel = selection; });
}

void SetHostNamedItemSel(const SheetContext *ctx, ULONG_PTR nameId, LONG selection) {
  PluginPageRecord *page = GetPluginPageRecord(ctx);
  UpdateItem(page, FindByNameId(page, nameId), [&](OPTITEM &item) { item.Sel = selection; });
}

void SelectLastFormNameItem(const SheetContext *ctx) {
  PluginPageRecord *page = GetPluginPageRecord(ctx);
  UpdateItem(page, FindByPubId(page, DMPUB_FORMNAME), [](OPTITEM &item) {
    // Sel counts from zero, so 3 options give 2; the Count test keeps an empty list from giving
    // -1.
    item.Sel = item.pOptType && item.pOptType->Count ? item.pOptType->Count - 1 : 0;
  });
}

void SetHostCollateChecked(const SheetContext *ctx, ULONG_PTR, BOOL checked) {
  PluginPageRecord *page = GetPluginPageRecord(ctx);
  UpdateItem(page, FindByPubId(page, DMPUB_COPIES_COLLATE), [&](OPTITEM &item) {
    if (checked)
      item.Flags |= OPTIF_ECB_CHECKED;
    else
      item.Flags &= ~OPTIF_ECB_CHECKED;
  });
}

BOOL IsHostItem419On(const SheetContext *ctx) {
  const OPTITEM *item = FindByNameId(GetPluginPageRecord(ctx), kItemNameId419);
  return item && item->Sel == 1;
}

void NotifyHostApplyNow(const SheetContext *ctx) {
  PluginPageRecord *page = GetPluginPageRecord(ctx);
  if (!page) return;
  // A non-null page proves that ctx and lParam are non-null and that the record is a plug-in kind,
  // so its second byte can be read directly.
  auto *nested = reinterpret_cast<BYTE *>(ctx->lParam)[1] == kPluginNestedRecordKind
                     ? reinterpret_cast<PluginNestedRecord *>(ctx->lParam)
                     : nullptr;
  ApplyNowRecord record{page->window, 0, page->context, page->callbackData, nested ? &nested->options : nullptr,
                        nested ? nested->secondState : nullptr};
  if (page->oemParam && page->oemParam->OEMCUIPCallback) {
    CPSUICBPARAM param{};
    param.Reason = CPSUICB_REASON_APPLYNOW;
    param.UserData = reinterpret_cast<ULONG_PTR>(&record);
    page->oemParam->OEMCUIPCallback(&param, page->oemParam);
  }
  // The mark goes to the record the context names, not to a nested record's parent, and is set
  // even when there is no callback.
  if (GetSheetPageIndex(ctx) != 0) (nested ? nested->applyPending : page->applyPending) = 1;
}
