// The repairs that need the sheet: its host (the plug-in's poster and booklet rules), its printer, its working
// block and its watermark lists. The model is the process's (the DEVMODE code's model record).
#include <cstring>
#include <string_view>

#include "qv/text.h"
#include "layout_geometry.h"
#include "settings_fixups.h"
#include "settings_helpers.h"
#include "sheet_context.h"

namespace {

// The pointer may be null, so the repairs below that read model fields test it first.
const ModelInfo *Model() { return GetDevModeModel().info; }
const OEMDEV *DefaultBlock() { return GetDevModeModel().defaultBlock; }

// The size field has to be filled in before the call, or GetVersionExW fails; a failed call counts
// as an older system.
bool IsNt5OrLater() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExW(&info) && info.dwMajorVersion >= 5;
}

// Item 419 is looked up only on major version 5 or later; a raw-only printer forbids the layout on
// its own, whatever the system version.
bool HostForbidsLayout(const SheetContext *ctx) {
  return (IsNt5OrLater() && IsHostItem419On(ctx)) || IsRawOnlyPrinter(GetSheetPrinter(ctx));
}

// The test is case-sensitive and looks only at the last four characters: "ABC Mono" passes, "ABC
// Mono 2" and "ABC MONO" do not. A missing handle or an unreadable name counts as not mono.
bool DriverNameEndsWithMono(HANDLE printer) {
  if (!printer || printer == INVALID_HANDLE_VALUE) return false;
  WCHAR name[MAX_PATH] = {};
  if (!GetDriverName(printer, name)) return false;
  std::u16string_view text = qv::wview(name);
  return text.size() >= 4 && text.substr(text.size() - 4) == u"Mono";
}

// Compares the full arrays, so characters behind the terminator count as well.
template <std::size_t N>
bool SameChars(const WCHAR (&a)[N], const WCHAR (&b)[N]) {
  return std::memcmp(a, b, sizeof a) == 0;
}

// The font name and size take part in the comparison, so both sides should have gone through the
// same font repair first; FixListPositions passes both through FontFixed.
bool SameWatermark(const WatermarkRecord &a, const WatermarkRecord &b) {
  return std::strncmp(a.szKey, b.szKey, sizeof a.szKey) == 0 && SameChars(a.szWmkTitle, b.szWmkTitle) &&
         SameChars(a.szWmkStr, b.szWmkStr) && SameChars(a.szFontName, b.szFontName) && a.nStyle == b.nStyle &&
         a.wSize == b.wSize && a.crColor == b.crColor && a.nAngle == b.nAngle &&
         a.ptWmkPos.x == b.ptWmkPos.x && a.ptWmkPos.y == b.ptWmkPos.y && a.ptStrPOS.x == b.ptStrPOS.x &&
         a.ptStrPOS.y == b.ptStrPOS.y && a.wFrame == b.wFrame;
}

// A row with a key is matched by that key alone. A row without one is matched by title, and only
// against records that have no key either, so a keyed record is not picked up because its title
// happens to be equal.
bool RowMatches(const WatermarkOrderRow &row, const WatermarkRecord &wm) {
  if (row.szKey[0]) return std::strncmp(row.szKey, wm.szKey, sizeof row.szKey) == 0;
  return !wm.szKey[0] && std::memcmp(row.szName, wm.szWmkTitle, sizeof row.szName) == 0;
}

// A count of the packed UI state, taken by value, within 0 to `most`.
LONG Bounded(LONG count, LONG most) { return count < 0 ? 0 : count > most ? most : count; }

// A borrowed view into the sheet's UI state; it owns nothing.
struct WatermarkList {
  const WatermarkRecord *records;
  LONG count;
};

// The stored counts are clamped to the array sizes, 30 and 20, so a loop over the view stays
// inside the array: a stored private count of 25 gives 20, a negative one gives an empty list.
WatermarkList ListOf(const SheetUiState &ui, const WatermarkOrderRow &row) {
  if (row.bPublic) return {ui.PublicWatermarks, Bounded(ui.nPublicWatermarks, kPublicWatermarkMax)};
  return {ui.PrivateWatermarks, Bounded(ui.nPrivateWatermarks, kPrivateWatermarkMax)};
}

// Works on a copy because the sheet's own list record must stay as it is.
WatermarkRecord FontFixed(const WatermarkRecord &record) {
  WatermarkRecord copy = record;
  FixWatermarkFont(&copy);
  return copy;
}

}  // namespace

int FixBindingEdgeOfSheet(const SheetContext *ctx) {
  const ModelInfo *model = Model();
  OEMDEV *work = GetWorkOEMDev(ctx);
  if (!model || !model->BindingEdge || !work) return 0;
  return FixBindingEdge(model, work);
}

int FixStapleSetting(const SheetContext *ctx) {
  OEMDEV *work = GetWorkOEMDev(ctx);
  return work ? FixStapleMode(Model(), work) : 0;
}

int FixPosterSettingFor(const SheetContext *ctx, const ModelInfo *model, const OEMDEV *defaults) {
  if (!IsPluginHost(ctx)) return 0;
  OEMDEV *work = GetWorkOEMDev(ctx);
  if (!work || !model || !defaults || work->nNup < 7 || work->nNup > 9) return 0;
  // A poster stays only if the model has posters and the host allows them. Otherwise, with nNup 8
  // and a default of 1, the block goes to 1 and the result is 1.
  if (model->Poster && !HostForbidsLayout(ctx)) return 0;
  if (work->nNup == defaults->nNup) return 0;
  work->nNup = defaults->nNup;
  return 1;
}

int FixBookletKindFor(const SheetContext *ctx, const ModelInfo *model, const OEMDEV *defaults) {
  if (!IsPluginHost(ctx)) return 0;
  OEMDEV *work = GetWorkOEMDev(ctx);
  if (!work || !model || !defaults || !model->BookletPrint || !IsBookletDuplex(*work)) return 0;
  if (!HostForbidsLayout(ctx) || work->nDuplex == defaults->nDuplex) return 0;
  work->nDuplex = defaults->nDuplex;
  // The public DEVMODE field is brought in line only when the default is 1, one-sided; other
  // defaults leave dmDuplex alone.
  if (defaults->nDuplex == 1)
    if (DEVMODEW *devmode = GetSheetDevMode(ctx)) devmode->dmDuplex = DMDUP_SIMPLEX;
  return 1;
}

int FixPosterSettingOfSheet(const SheetContext *ctx) { return FixPosterSettingFor(ctx, Model(), DefaultBlock()); }

int FixBookletKindOfSheet(const SheetContext *ctx) { return FixBookletKindFor(ctx, Model(), DefaultBlock()); }

// The repairs reach their block through the sheet, so a candidate that is a separate block is lent
// the working block's place: the working block is saved, overwritten, repaired, copied back to the
// candidate and then restored.
int FixOEMDevAfterLoad(const SheetContext *ctx, OEMDEV *candidate) {
  OEMDEV *work = GetWorkOEMDev(ctx);
  if (!candidate || !work) return 0;
  const bool other = candidate != work;
  OEMDEV kept;
  std::memcpy(&kept, work, sizeof kept);
  if (other) std::memcpy(work, candidate, sizeof(OEMDEV));
  const ModelInfo *model = Model();
  // The results are joined with |= rather than ||, so a later repair still runs after an earlier
  // one has changed something.
  int changed = FixPosterSettingOfSheet(ctx);
  changed |= FixBookletKindOfSheet(ctx);
  changed |= FixBindingEdgeOfSheet(ctx);
  changed |= FixPageLayout(work);
  changed |= FixStapleSetting(ctx);
  changed |= FixBookletDirection(work);
  changed |= FixLayoutMode(model, work);
  // Runs after the layout repairs, and its effect is not part of the return value.
  if (DriverNameEndsWithMono(GetSheetPrinter(ctx))) ForceMonoSettings(work);
  if (other) {
    std::memcpy(candidate, work, sizeof(OEMDEV));
    std::memcpy(work, &kept, sizeof kept);
  }
  return changed;
}

void FixListPositions(const SheetContext *ctx, OEMDEV *block) {
  const SheetUiState *ui = GetSheetUiState(ctx);
  if (!ui || !block) return;
  LONG rows = Bounded(ui->nWatermarkOrder, kWatermarkOrderMax);
  // Without an order list there is nothing to line the block up with.
  if (rows == 0) return;
  // First looks for the row whose record equals the block's own watermark in content, not just in
  // name, because the stored position may come from a list with another order.
  if (block->bWmk) {
    WatermarkRecord own = FontFixed(block->WmkInfo);
    for (LONG r = 0; r < rows; ++r) {
      const WatermarkOrderRow &row = ui->WatermarkOrder[r];
      WatermarkList list = ListOf(*ui, row);
      for (LONG i = 0; i < list.count; ++i) {
        if (!RowMatches(row, list.records[i]) || !SameWatermark(own, FontFixed(list.records[i]))) continue;
        block->wWmkListPos = static_cast<WORD>(r);
        block->WmkInfo = own;
        return;
      }
    }
  }
  // Without an equal record the stored position decides, or row 0 when it is past the list:
  // position 12 with 5 rows becomes 0. The block then takes over that row's record, and stays
  // unchanged if the row has none.
  LONG r = block->wWmkListPos < rows ? block->wWmkListPos : 0;
  if (const WatermarkRecord *record = GetOrderRowWatermark(ctx, r)) {
    block->WmkInfo = *record;
    FixWatermarkFont(&block->WmkInfo);
    block->wWmkListPos = static_cast<WORD>(r);
  }
}

const WatermarkRecord *GetOrderRowWatermark(const SheetContext *ctx, LONG row) {
  const SheetUiState *ui = GetSheetUiState(ctx);
  if (!ui || row < 0 || row >= Bounded(ui->nWatermarkOrder, kWatermarkOrderMax)) return nullptr;
  const WatermarkOrderRow &entry = ui->WatermarkOrder[row];
  WatermarkList list = ListOf(*ui, entry);
  // The result points into the sheet's UI state, so it is good only as long as that list is
  // unchanged.
  for (LONG i = 0; i < list.count; ++i)
    if (RowMatches(entry, list.records[i])) return &list.records[i];
  return nullptr;
}
