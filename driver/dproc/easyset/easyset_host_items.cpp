#include "easyset_host_items.h"

#include <prsht.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <compstui.h>
#include "constraint_hints.h"
#include "custom_paper_lists.h"
#include "easyset_selector.h"
#include "layout_geometry.h"
#include "page_availability.h"
#include "page_frame.h"
#include "settings_helpers.h"
#include "transfer_printer.h"

namespace {

constexpr ULONG_PTR kPortraitTextId = 64753, kLandscapeTextId = 64754, kNupOffTextId = 64865;
constexpr LONG kUserPaperCode = 256;

// A row's text: the characters its size holds, up to the first NUL.
std::u16string RowText(const OptionItemHead &head, const BYTE *row) {
  if (head.dwSize <= sizeof head) return {};
  const size_t chars = (head.dwSize - sizeof head) / sizeof(WCHAR);
  std::u16string text(chars, u'\0');
  std::memcpy(text.data(), row + sizeof head, chars * sizeof(WCHAR));
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

// The text of the first row of a model list whose value is `code`; empty when none is.
std::u16string ModelRowName(const void *list, LONG code, size_t textChars) {
  std::u16string name;
  bool found = false;
  ForEachOptionHead(list, [&](const OptionItemHead &head, const BYTE *row) {
    if (found || head.nValue != code) return;
    found = true;
    name = RowText(head, row).substr(0, textChars);
  });
  return name;
}

// The paper's name as the sheet lists it: its papers with the custom papers and server forms once built, else
// the model's.
std::u16string SheetPaperName(const SheetContext *ctx, const ModelInfo *m, LONG code) {
  const SheetUiState *ui = GetSheetUiState(ctx);
  if (ui && ui->customPaperList && ui->nCustomPapers > 0) {
    for (const auto *row = static_cast<const qv::stores::PaperListRow *>(ui->customPaperList); row->size && row->key[0];
         ++row)
      if (row->value == code) {
        WCHAR name[49] = {};
        std::memcpy(name, row->name, sizeof row->name);
        return name;
      }
    return {};
  }
  return ModelRowName(m ? m->pPaperSize : nullptr, code, 48);
}

void SelectByName(const SheetContext *ctx, BYTE item, const std::u16string &name) {
  // A name the host lists nowhere selects nothing: its first option would not be the block's.
  if (!name.empty()) SetHostItemSelByValue(ctx, item, reinterpret_cast<ULONG_PTR>(name.c_str()));
}

// The N-up item's string for the block's kind: the sheet's summary row of that kind.
ULONG_PTR NupTextId(const SheetContext *ctx, const OEMDEV &b) {
  if (!b.bNup) return kNupOffTextId;
  for (const NupSummaryRow *row = GetSummaryTable(ctx); row && row->szKey[0]; ++row)
    if (row->nKind == b.nNup) return row->dwStringId;
  return 0;
}

bool ExcelJobControlOn(const SheetContext *ctx) {
  const SheetUiState *ui = GetSheetUiState(ctx);
  LONG on = 0;
  if (ui) std::memcpy(&on, reinterpret_cast<const BYTE *>(ui) + offsetof(SheetUiState, excelJobCtrl), sizeof on);
  return on != 0;
}

}  // namespace

void SelectHostDuplexItem(const SheetContext *ctx, BYTE duplex, bool bindingOnSide) {
  if (!IsPluginHost(ctx)) return;
  // The image library's texts of the core driver's duplex options.
  constexpr UINT kNone = 9015, kNoTumble = 9016, kTumble = 9017;
  WCHAR text[64] = {};
  const UINT id = duplex == 1 ? kNone : bindingOnSide ? kNoTumble : kTumble;
  if (LoadStringW(GetImgResInst(), id, text, 64) > 0)
    SetHostItemSelByValue(ctx, DMPUB_DUPLEX, reinterpret_cast<ULONG_PTR>(text));
}

BOOL FixOhpWithCopies(HWND page, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b || !IsPluginHost(ctx) || b->nCopies < 2 || b->bCollate || !b->bOHP) return FALSE;
  b->bOHP = 0;
  if (HWND frame = GetParent(page)) SendMessageW(frame, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
  MarkEasySetUntitled(page, ctx);
  return TRUE;
}

void SyncHostCommonItems(HWND page, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b || !IsPluginHost(ctx)) return;
  const ModelInfo *m = qv::settingsio::ProcessModel();
  DEVMODEW *dm = GetSheetDevMode(ctx);
  if (b->nPaperSize == kUserPaperCode) SelectLastFormNameItem(ctx);
  else SelectByName(ctx, DMPUB_FORMNAME, SheetPaperName(ctx, m, b->nPaperSize));
  SetHostItemSelByValue(ctx, DMPUB_ORIENTATION, b->nOrientation == 1 ? kPortraitTextId : kLandscapeTextId);
  SelectByName(ctx, DMPUB_MEDIATYPE, ModelRowName(m ? m->pMediaType : nullptr, b->nMediaType, 32));
  SelectByName(ctx, DMPUB_DEFSOURCE, ModelRowName(m ? m->pInTray : nullptr, b->nDefaultSource, 32));
  if (dm) {
    dm->dmMediaType = DWORD(b->nMediaType);
    dm->dmPaperSize = b->nPaperSize;
    dm->dmOrientation = b->nOrientation;
    dm->dmDefaultSource = b->nDefaultSource;
  }
  FixOhpWithCopies(page, ctx);
  SetHostItemSel(ctx, DMPUB_COPIES_COLLATE, LONG(b->nCopies));
  SetHostCollateChecked(ctx, 0, b->bCollate);
  FixOhpWithCopies(page, ctx);
  SetHostItemSelByValue(ctx, DMPUB_NUP, NupTextId(ctx, *b));
  // Windows NT 4's item names the N-up kind (posters count as none), later ones the copies.
  const LONG kind = b->bNup && b->nNup >= 1 && b->nNup <= 5 ? b->nNup : 0;
  SetHostItemSelByNameId(ctx, 0, GetOsVersionClass() == 0 ? kind : LONG(b->nCopies));
  const bool side = IsBindingOnSide(m, b->nOrientation, *b) != FALSE;
  if (!(IsHostExcel() && ExcelJobControlOn(ctx))) SelectHostDuplexItem(ctx, b->nDuplex, side);
  if (dm && (dm->dmFields & DM_DUPLEX))
    dm->dmDuplex = b->nDuplex == 1 ? DMDUP_SIMPLEX : side ? DMDUP_VERTICAL : DMDUP_HORIZONTAL;
  SetHostItemSel(ctx, DMPUB_ICMMETHOD, 0);
  SetHostItemSel(ctx, DMPUB_ICMINTENT, LONG(b->ColorICM.nIntent) - 1);
  SetHostItemSel(ctx, DMPUB_TTOPTION, b->nTTFont != 0 ? 1 : 0);
  SetHostItemSel(ctx, DMPUB_PRINTQUALITY, b->byResolution);
}

namespace {
// After a constraint pass of a plug-in host's sheet the host's items follow what the pass forced.
void SyncAfterConstraintPass(HWND dialog, const void *ctx) {
  SyncHostCommonItems(dialog, static_cast<const SheetContext *>(ctx));
}
[[maybe_unused]] const bool kSummaryRefresherSet = (SetSummaryPanelRefresher(SyncAfterConstraintPass), true);
}  // namespace
