/*
 * Builds a sheet's lists of papers and output papers once, keeps them in the sheet's UI state and
 * makes the process-wide constraint entries use them. Since all sheets share those entries, each
 * later InitSheetPaperTables call points them at its own sheet's lists again. FreeSheetPaperTables
 * undoes this, handing the entries back to the model's lists before it releases the memory.
 */
#include "paper_tables.h"

#include <string>

#include "constraint_table.h"
#include "custom_paper.h"
#include "custom_paper_lists.h"
#include "devmode.h"
#include "page_frame.h"

using qv::stores::CustomPaperData;
using qv::stores::PaperListRow;
using qv::stores::ReadCustomPaperData;

namespace {

const ModelInfo *Model() {
  if (const ModelInfo *info = GetDevModeModel().info) return info;
  return ProcessConstraintTable().pModel;
}

// Null for a missing table or an index out of range, so callers need not check whether the model
// has the entry.
ConstraintEntry *Entry(LONG index) {
  ConstraintTableState &t = ProcessConstraintTable();
  return t.pEntries && index >= 0 && index < t.nEntries ? &t.pEntries[index] : nullptr;
}

// A list that is missing or has no papers leaves its entry as it was.
void PointEntries(const SheetUiState *ui) {
  ConstraintTableState &t = ProcessConstraintTable();
  if (ConstraintEntry *e = Entry(t.iPaperSize); e && ui->customPaperList && ui->nCustomPapers)
    e->pOptions = static_cast<OptionItemHead *>(ui->customPaperList);
  if (ConstraintEntry *e = Entry(t.iOutPaperSize); e && ui->outCustomPaperList && ui->nOutCustomPapers)
    e->pOptions = static_cast<OptionItemHead *>(ui->outCustomPaperList);
}

// The first GetPrinterW call only asks for the size. The name lies inside the buffer, so it is
// copied out before the buffer goes; any failure gives an empty name.
std::u16string PrinterName(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (!needed) return {};
  std::string buffer(needed, '\0');
  if (!GetPrinterW(printer, 2, reinterpret_cast<BYTE *>(buffer.data()), needed, &needed)) return {};
  const auto *info = reinterpret_cast<const PRINTER_INFO_2W *>(buffer.data());
  std::u16string name = info->pPrinterName ? reinterpret_cast<const char16_t *>(info->pPrinterName) : u"";
  if (name.size() > 260) name.resize(260);
  return name;
}

}  // namespace

int InitSheetPaperTables(HWND page, UINT message, WPARAM wParam, SheetContext *ctx) {
  (void)page, (void)message, (void)wParam;
  SheetUiState *ui = ctx ? GetSheetUiState(ctx) : nullptr;
  if (!ui) return 0;
  if (ui->bPaperTablesBuilt) {
    PointEntries(ui);
    return 0;
  }
  const ModelInfo *model = Model();
  HANDLE printer = GetSheetPrinter(ctx);
  CustomPaperData custom{};
  // In a plug-in host, without a printer or when reading fails, the builders get null instead of
  // custom paper data.
  const bool haveCustom = !IsPluginHost(ctx) && printer && ReadCustomPaperData(printer, &custom);
  const DeviceOptionBlock *options = GetSheetDeviceOptions(ctx);
  const BOOL serverForms = GetSheetPageIndex(ctx) == 0 && options && options->UseServerForm;
  const std::u16string name = printer ? PrinterName(printer) : std::u16string();
  if (model && !ui->customPaperList) {
    PaperListRow *rows = nullptr;
    ui->nCustomPapers = LONG(qv::stores::BuildCustomPaperLists(model, reinterpret_cast<const WCHAR *>(name.c_str()),
                                                               haveCustom ? &custom : nullptr, serverForms, &rows,
                                                               GetPrintableWidth(GetDevModeModel(), options)));
    ui->customPaperList = rows;
  }
  // The output papers are derived from the finished paper list, so this step has to come second.
  if (model && ui->customPaperList && !ui->outCustomPaperList) {
    PaperListRow *rows = nullptr;
    ui->nOutCustomPapers = LONG(qv::stores::BuildOutCustomPaperList(
        model, haveCustom ? &custom : nullptr, static_cast<const PaperListRow *>(ui->customPaperList), &rows));
    ui->outCustomPaperList = rows;
  }
  PointEntries(ui);
  ui->bPaperTablesBuilt = 1;
  return 1;
}

void FreeSheetPaperTables(HWND page, LPARAM lParam) {
  (void)lParam;
  const SheetContext *ctx = GetSheetContext(page);
  SheetUiState *ui = ctx ? GetSheetUiState(ctx) : nullptr;
  ConstraintTableState &t = ProcessConstraintTable();
  const ModelInfo *model = Model();
  auto restore = [&](LONG index, void *list, void *own) {
    ConstraintEntry *e = Entry(index);
    // An entry that points at another sheet's list is left alone. Without a UI state there is
    // nothing to compare with, and the entry goes back to the model's list regardless.
    if (e && (!ui || !e->pOptions || e->pOptions == list)) e->pOptions = static_cast<OptionItemHead *>(own);
  };
  // Both entries are restored before LocalFree, or they would point at freed memory.
  restore(t.iPaperSize, ui ? ui->customPaperList : nullptr, model ? model->pPaperSize : nullptr);
  restore(t.iOutPaperSize, ui ? ui->outCustomPaperList : nullptr, model ? model->pOutPaperSize : nullptr);
  if (!ui) return;
  if (ui->customPaperList) LocalFree(ui->customPaperList);
  if (ui->outCustomPaperList) LocalFree(ui->outCustomPaperList);
  ui->customPaperList = ui->outCustomPaperList = nullptr;
  ui->nCustomPapers = ui->nOutCustomPapers = 0;
  // With the flag cleared, a later InitSheetPaperTables builds the lists anew.
  ui->bPaperTablesBuilt = 0;
}
